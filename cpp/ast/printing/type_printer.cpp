// Types in bracket syntax: Array[N, M; float!], TotalDict[N; int], natural -> float.
#include <string_view>

#include "ast/deep_recursion.h"
#include "ast/printing/notation.h"
#include "ast/printing/printers.h"
#include "support/debug_writer.h"

namespace bq::ast {
namespace {

// Names and labels inside a type are quoted by the support library's debug form, which supplies
// the surrounding quotes itself.
void write_quoted(std::string& out, std::string_view text) { out += support::debug_string(text); }

// Float leaves the switch by break and shares the final return, so every path yields a text. The
// names are those of the type syntax, where an integer is "int"; fmt_scalar_kind spells it
// differently.
std::string_view type_syntax_kind(ScalarKind kind) {
  switch (kind) {
    case ScalarKind::Binary:
      return "binary";
    case ScalarKind::Natural:
      return "natural";
    case ScalarKind::Integer:
      return "int";
    case ScalarKind::Float:
      break;
  }
  return "float";
}

// Prints a child type under the caller's settings with the precedence replaced by `prec`. The
// level passed here is what later decides whether an arrow in the child gets parentheses.
template <class P>
void print_at(const TypeRef<P>& type, const PrintEnv& env, std::uint64_t prec, std::string& out) {
  print_type(type->inner, print_env_with_precedence(env, prec), out);
}

// "Name[" dims "; " element "]", the element at the receiver level so that an arrow is
// enclosed.
template <class P, class Spec>
void print_array(std::string_view name, const Spec& spec, const PrintEnv& env, std::string& out) {
  out += name;
  out += '[';
  // Commas and the semicolon already delimit a dimension, so it is printed at the loosest level
  // whatever surrounds the array.
  const PrintEnv dim_env = print_env_with_precedence(env, precedence::kLoosest);
  bool first = true;
  for (const DimSpec<P>& dim : spec.shape) {
    if (!first) out += ", ";
    first = false;
    print_dim(dim, dim_env, out);
  }
  // The semicolon is written even after an empty shape, so an array without dimensions reads
  // Array[; float] and stays distinct from a list of dimensions.
  out += "; ";
  print_at(spec.element, env, precedence::kReceiver, out);
  out += ']';
}

// Both sides are printed at the loosest level because the bracket and the separator enclose them:
// an arrow as a value stays bare, as in TotalDict[N; natural -> float].
template <class P>
void print_pair(std::string_view name, std::string_view separator, const TypeRef<P>& a,
                const TypeRef<P>& b, const PrintEnv& env, std::string& out) {
  out += name;
  out += '[';
  print_at(a, env, precedence::kLoosest, out);
  out += separator;
  print_at(b, env, precedence::kLoosest, out);
  out += ']';
}

}  // namespace

void fmt_scalar_kind(std::string& out, ScalarKind kind) {
  // Only Integer differs from the type syntax: this gives "integer" where a printed type says
  // "int". The two spellings must not be swapped.
  out += kind == ScalarKind::Integer ? std::string_view("integer") : type_syntax_kind(kind);
}

template <class P>
void print_dim(const DimSpec<P>& dim, const PrintEnv& env, std::string& out) {
  // An inferred dimension has no type to print, so this test must come before `specified` is
  // dereferenced.
  if (dim.is_inferred()) {
    out += ':';
    return;
  }
  print_at(*dim.specified, env, precedence::kLoosest, out);
}

template <class P>
void print_type(const Type<P>& type, const PrintEnv& env, std::string& out) {
  using T = Type<P>;
  RecursionStep step;  // callers run the printer guarded (display.cpp)
  std::visit(
      [&](const auto& node) {
        using N = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<N, typename T::Bool>) {
          out += "bool";
        } else if constexpr (std::is_same_v<N, typename T::String>) {
          out += "str";
        } else if constexpr (std::is_same_v<N, typename T::LiteralString>) {
          out += "Literal[";
          // The separator goes before every member but the first, so an empty list prints
          // Literal[] with no stray comma.
          bool first = true;
          for (support::Symbol member : node.variants.inner) {
            if (!first) out += ", ";
            first = false;
            write_quoted(out, member.text());
          }
          out += ']';
        } else if constexpr (std::is_same_v<N, typename T::CategoryLabel>) {
          out += "CategoryLabel(";
          write_quoted(out, node.name.inner.text());
          out += ')';
        } else if constexpr (std::is_same_v<N, typename T::Scalar>) {
          out += type_syntax_kind(node.kind);
          // The mark follows the kind directly: a dynamic float is float!, a static one is float.
          if (node.mode == Stage::Dynamic) out += '!';
        } else if constexpr (std::is_same_v<N, typename T::Tensor>) {
          print_array<P>("Array", node.spec, env, out);
        } else if constexpr (std::is_same_v<N, typename T::Jagged>) {
          print_array<P>("JaggedArray", node.spec, env, out);
        } else if constexpr (std::is_same_v<N, typename T::Tuple>) {
          out += "Tuple[";
          bool first = true;
          for (const TypeRef<P>& component : node.components) {
            if (!first) out += ", ";
            first = false;
            print_at(component, env, precedence::kLoosest, out);
          }
          out += ']';
        } else if constexpr (std::is_same_v<N, typename T::Stream>) {
          out += "Stream[";
          // At the receiver level an arrow is enclosed, giving Stream[(natural -> float)].
          print_at(node.element, env, precedence::kReceiver, out);
          out += ']';
        } else if constexpr (std::is_same_v<N, typename T::Arrow>) {
          // Parentheses appear at any level but the loosest. The codomain is printed at the
          // loosest, so arrows chain to the right without them: natural -> natural -> float. The
          // object must live until the codomain is written.
          Parens parens(env.precedence != precedence::kLoosest, out);
          print_at(node.domain, env, precedence::kAnnotation, out);
          out += " -> ";
          print_at(node.codomain, env, precedence::kLoosest, out);
        } else if constexpr (std::is_same_v<N, typename T::Comparison>) {
          print_pair<P>("Comparison", ", ", node.lhs, node.rhs, env, out);
        } else if constexpr (std::is_same_v<N, typename T::RangeNat>) {
          // A range is shown by its upper bound alone, which is how a dictionary key reads N in
          // TotalDict[N; int].
          print_expr(node.upper_bound->inner, print_env_with_precedence(env, precedence::kLoosest),
                     out);
        } else if constexpr (std::is_same_v<N, typename T::ElementOf>) {
          out += "ElementOf[";
          print_expr(node.set->inner, print_env_with_precedence(env, precedence::kLoosest), out);
          out += ']';
        } else if constexpr (std::is_same_v<N, typename T::Slice>) {
          out += "Slice";
        } else if constexpr (std::is_same_v<N, typename T::Bottom>) {
          out += "Never";
        } else if constexpr (std::is_same_v<N, typename T::PartialDict>) {
          print_pair<P>("PartialDict", "; ", node.key, node.value, env, out);
        } else {
          // The last branch checks its type, so an alternative added to the variant fails to
          // compile here and cannot be printed as a TotalDict by accident.
          static_assert(std::is_same_v<N, typename T::TotalDict>);
          print_pair<P>("TotalDict", "; ", node.key, node.value, env, out);
        }
      },
      type.node);
}

// The templates are defined in this source file, so each phase that other sources print must be
// instantiated here.
#define BQ_INSTANTIATE(Phase)                                                  \
  template void print_type(const Type<Phase>&, const PrintEnv&, std::string&); \
  template void print_dim(const DimSpec<Phase>&, const PrintEnv&, std::string&);
BQ_INSTANTIATE(LatexPhase)
BQ_INSTANTIATE(TypedPhase)
BQ_INSTANTIATE(PlainPhase)
#undef BQ_INSTANTIATE

}  // namespace bq::ast
