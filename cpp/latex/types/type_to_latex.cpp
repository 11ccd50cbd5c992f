/*
 * Walks an engine-side type and builds the LaTeX node tree that shows it. render_latex_type puts a
 * recursion guard around render_type_step, which picks a form by the type's alternative and goes
 * back through render_latex_type for nested types. Array dimensions branch off through
 * render_latex_array_dim, and the expressions held by range and element types go to
 * expression_to_latex. The level passed down tells a type how tightly its surroundings bind, which
 * decides whether a tuple or an arrow needs parentheses. type_repr_latex starts from a model type
 * instead: it converts it first and then renders it at level 0.
 */
#include "latex/types/type_to_latex.h"

#include <utility>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/latex_print.h"
#include "ast/type.h"
#include "egraph/tree/to_bq_expr.h"

namespace bq::latex {

namespace {

using T = LatexBQType;

// \mathop{\mathrm{word}}
LatexNode mathop_word(std::string_view word) {
  return latex_command_with_arg("mathop", latex_command_with_text("mathrm", word));
}

LatexNode named_brackets(std::string_view word, LatexNode content) {
  return latex_concat_node({mathop_word(word), latex_square_brackets(std::move(content))});
}

// Both parts restart at level 0, since the brackets and the semicolon already set them apart: an
// arrow as element prints without parentheses even when the dictionary itself stands at a higher
// level.
LatexNode keyed(std::string_view word, const T& keys, const T& element,
                const LatexConversionEnv& env) {
  return named_brackets(word,
                        latex_concat_node({render_latex_type(keys, env, 0), latex_raw_from_str(";"),
                                           render_latex_type(element, env, 0)}));
}

LatexNode scalar_set(ast::ScalarKind kind) {
  switch (kind) {
    case ast::ScalarKind::Binary:
      return latex_braces_text("0, 1");
    case ast::ScalarKind::Natural:
      return latex_command_with_text("mathbb", "N");
    case ast::ScalarKind::Integer:
      return latex_command_with_text("mathbb", "Z");
    case ast::ScalarKind::Float:
      return latex_command_with_text("mathbb", "R");
  }
  // Reached only by a value outside the four enumerators, which then prints like Float.
  return latex_command_with_text("mathbb", "R");
}

LatexNode render_type_step(const T& type, const LatexConversionEnv& env, unsigned level) {
  // Held until the visit below returns, so nested types are rendered while it is alive.
  ast::RecursionStep step;
  return std::visit(
      [&](const auto& t) -> LatexNode {
        using V = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<V, T::Bool>) {
          return latex_command_with_text("mathrm", "Bool");
        } else if constexpr (std::is_same_v<V, T::String>) {
          return latex_command_with_text("mathrm", "String");
        } else if constexpr (std::is_same_v<V, T::Slice>) {
          return latex_command_with_text("mathrm", "Slice");
        } else if constexpr (std::is_same_v<V, T::CategoryLabel>) {
          return latex_command_with_display_text("mathrm", t.name);
        } else if constexpr (std::is_same_v<V, T::LiteralString>) {
          std::vector<LatexNode> literals;
          literals.reserve(t.literals.size());
          for (const std::string& literal : t.literals)
            literals.push_back(latex_text_from_str(literal));
          // Two literals a and b print as a set, in braces with a comma between them.
          return latex_braces(latex_join_nodes(std::move(literals), latex_raw_from_str(",")));
        } else if constexpr (std::is_same_v<V, T::Scalar>) {
          return scalar_set(t.kind);
        } else if constexpr (std::is_same_v<V, T::RangeNat>) {
          // A range prints as its bound alone: the naturals below N show as N. No brackets are
          // added here, so the caller's level goes on to the expression, which has to protect
          // itself.
          return expression_to_latex(*t.bound, env, level);
        } else if constexpr (std::is_same_v<V, T::ElementOf>) {
          return expression_to_latex(*t.set, env, level);
        } else if constexpr (std::is_same_v<V, T::ArrayLike>) {
          std::vector<LatexNode> dims;
          dims.reserve(t.shape.size());
          for (const LatexArrayDim& dim : t.shape)
            dims.push_back(render_latex_array_dim(dim, env, 0));
          // A plain array of reals with dimensions N and M gives Array[N \times M; \mathbb{R}];
          // the jagged flag changes only the word in front.
          return named_brackets(
              t.jagged ? "JaggedArray" : "Array",
              latex_concat_node({latex_join_nodes(std::move(dims), latex_command("times")),
                                 latex_raw_from_str(";"), render_latex_type(*t.element, env, 0)}));
        } else if constexpr (std::is_same_v<V, T::TotalDict>) {
          return keyed("TotalDict", *t.keys, *t.element, env);
        } else if constexpr (std::is_same_v<V, T::PartialDict>) {
          return keyed("PartialDict", *t.keys, *t.element, env);
        } else if constexpr (std::is_same_v<V, T::Tuple>) {
          std::vector<LatexNode> items;
          items.reserve(t.items.size());
          for (const T& item : t.items) items.push_back(render_latex_type(item, env, 0));
          // The level 4 used for comparison sides and upper-bounded dimensions is below 8, so a
          // tuple stays bare there, while an arrow in the same place is wrapped.
          return latex_parens_if(level >= 8,
                                 latex_join_nodes(std::move(items), latex_command("times")));
        } else if constexpr (std::is_same_v<V, T::Stream>) {
          return named_brackets("Stream", render_latex_type(*t.element, env, 0));
        } else if constexpr (std::is_same_v<V, T::Arrow>) {
          // Level 1 for the domain and 0 for the codomain make the arrow group to the right: (A to
          // B) to C keeps its parentheses, while A to (B to C) prints as A to B to C.
          return latex_parens_if(
              level != 0,
              latex_concat_node({render_latex_type(*t.domain, env, 1), latex_command("to"),
                                 render_latex_type(*t.codomain, env, 0)}));
        } else if constexpr (std::is_same_v<V, T::Comparison>) {
          return named_brackets(
              "Comparison",
              latex_concat_node({render_latex_type(*t.lhs, env, 4), latex_raw_from_str(","),
                                 render_latex_type(*t.rhs, env, 4)}));
        } else if constexpr (std::is_same_v<V, T::Bottom>) {
          return latex_command("bot");
        } else {
          // A new alternative of the type fails to compile here until it gets a branch of its own.
          static_assert(std::is_same_v<V, T::Other>);
          return latex_raw_from_str(t.text);
        }
      },
      type.node);
}

}  // namespace

// Component types and array dimensions come back here rather than to render_type_step, so
// run_guarded covers each level of nesting and not just the outermost one. A new branch that
// renders a nested type has to do the same.
LatexNode render_latex_type(const LatexBQType& type, const LatexConversionEnv& env,
                            unsigned level) {
  return ast::run_guarded([&] { return render_type_step(type, env, level); });
}

LatexNode render_latex_array_dim(const LatexArrayDim& dim, const LatexConversionEnv& env,
                                 unsigned level) {
  return std::visit(
      [&](const auto& d) -> LatexNode {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, LatexArrayDim::InferredFromData>) {
          return latex_text_from_str("(-)");
        } else if constexpr (std::is_same_v<D, LatexArrayDim::Fixed>) {
          return render_latex_type(d.type, env, level);
        } else {
          // Any alternative that is neither inferred nor fixed lands here and must carry a type.
          // The bound is rendered at level 4 whatever the caller's level was.
          return latex_group(latex_concat_node(
              {latex_group(latex_text_from_str("<")), render_latex_type(d.type, env, 4)}));
        }
      },
      dim.node);
}

std::string type_repr_latex(const ast::Type<ast::LatexPhase>& type) {
  // One environment serves both the conversion and the rendering, and it is built anew on each
  // call, so nothing carries over from one type to the next.
  const LatexConversionEnv env = egraph::latex_conversion_env_new(egraph::LatexContext{});
  const LatexBQType converted = egraph::convert_type_annotation_5(type, env);
  const LatexNode node = render_latex_type(converted, env, 0);
  return ast::latex_node_text(LatexNode{LatexNode::DisplayMath{LatexRef(node)}});
}

}  // namespace bq::latex
