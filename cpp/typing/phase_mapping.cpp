/*
 * Rebuilds typed expressions, types, patterns and literals node by node in the LaTeX phase, and
 * swaps the annotation of a single typed node. The public conversions enter `run_guarded` once and
 * hand the tree to a `PhaseMapper`, whose `expr`, `type` and `pattern` recurse through the
 * overloaded `map`, chosen by the kind of field. The mapper holds no state, so a cell reached by
 * two paths is mapped twice. Annotation changes go through `annotation_of` on a node taken by
 * value, which leaves the caller's copy as it was.
 */
#include "typing/phase_mapping.h"

#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/term_sum.h"
#include "ast/text_list.h"

namespace bq::typing {
namespace {

using L = ast::LatexPhase;
using T = Phase;

// Maps every field by its kind; names, operators, axes and bound variables are copied.
struct PhaseMapper {
  LatexExpr expr(const Expr& e) {
    ast::RecursionStep step;
    // These two kinds have no `fields()`, so the positional copy in `map_variant` cannot rebuild
    // them and they must be caught first.
    if (const auto* sum = e.get_if<Expr::TermSum>()) return term_sum(*sum);
    if (const auto* list = e.get_if<Expr::TextList>()) return text_list(*list);
    return map_variant<LatexExpr>(e.node);
  }

  // The texts are shared: the literals of both phases are made from them alike.
  LatexExpr text_list(const Expr::TextList& typed) {
    return LatexExpr::TextList{typed.texts, map(typed.ext)};
  }

  // The records keep the annotated terms they were typed from.
  LatexExpr term_sum(const Expr::TermSum& typed) {
    const ast::TermSumNode<T>& from = *typed.sum;
    // The new sum starts from the records of `from`; the base and the list metadata carry a phase,
    // so they are mapped separately, each only when the typed sum has it.
    auto sum = ast::sum_over_same_records<L>(from);
    if (from.base) sum->base = map(*from.base);
    if (from.list_ext) sum->list_ext = map(*from.list_ext);
    return LatexExpr::TermSum{std::move(sum), map(typed.ext)};
  }

  LatexType type(const Type& t) {
    ast::RecursionStep step;
    return map_variant<LatexType>(t.node);
  }

  ast::Pattern<L> pattern(const ast::Pattern<T>& p) {
    ast::RecursionStep step;
    using Out = ast::Pattern<L>;
    return std::visit(
        [&](const auto& n) -> Out {
          using N = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<N, ast::Pattern<T>::BVar>) {
            return Out::BVar{n.var_offset, n.name_hint, map(n.ext)};
          } else if constexpr (std::is_same_v<N, ast::Pattern<T>::FVar>) {
            return Out::FVar{n.var, map(n.ext)};
          } else {
            return Out::Tuple{map(n.patterns), map(n.ext)};
          }
        },
        p.node);
  }

  ast::LiteralValue<L> literal(const ast::LiteralValue<T>& v) {
    return map_variant<ast::LiteralValue<L>>(v.node);
  }

  // The alternative of the same position, built from the mapped fields.
  template <class Out, class Variant>
  Out map_variant(const Variant& node) {
    // Both phases must list their alternatives in the same order, and a target's members must
    // follow the order of `fields()`: the target is found by position and brace-initialised from
    // the mapped fields in turn.
    return std::visit(
        [&](const auto& n) -> Out {
          if constexpr (requires { n.fields(); }) {
            using Target = std::variant_alternative_t<index_of<std::decay_t<decltype(n)>>(
                                                          static_cast<const Variant*>(nullptr)),
                                                      typename Out::Variant>;
            return std::apply([&](const auto&... fields) { return Out(Target{map(fields)...}); },
                              n.fields());
          } else if constexpr (requires { n.texts; }) {
            return text_list(n);  // mapped by `expr` before it gets here
          } else {
            return term_sum(n);  // mapped by `expr` before it gets here
          }
        },
        node);
  }

  // Position of a type among the alternatives: for the second of three the matches are false,
  // true, false and the answer is 1. The pointer only lets `Ts` be deduced and is never read, so
  // null will do. A type that is not listed gives the size, here 3, which `variant_alternative_t`
  // rejects at compile time.
  template <class V, class... Ts>
  static constexpr std::size_t index_of(const std::variant<Ts...>*) {
    constexpr bool matches[] = {std::is_same_v<V, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
      if (matches[i]) return i;
    return sizeof...(Ts);
  }

  // ---- fields ----

  ast::LaTeXMetadata map(const ast::TypedExt& ext) { return ast::typed_ext_latex(ext); }
  ast::LaTeXMetadata map(const ast::TypedValueExt& ext) { return ext.inner; }

  ast::ExprRef<L> map(const ExprRef& e) {
    return ast::located_expr<L>(expr(e->inner), e->src_span);
  }
  ast::TypeRef<L> map(const TypeRef& t) {
    return ast::located_type<L>(type(t->inner), t->src_span);
  }
  ast::PatternRef<L> map(const ast::PatternRef<T>& p) {
    return ast::PatternRef<L>(ast::Located<ast::Pattern<L>>{pattern(p->inner), p->src_span});
  }
  ast::Located<ast::LiteralValue<L>> map(const ast::Located<ast::LiteralValue<T>>& v) {
    return {literal(v.inner), v.src_span};
  }

  template <class X>
  auto map(const std::vector<X>& items) {
    // `items.front()` stands inside `decltype` and is not evaluated, so an empty vector is fine
    // and maps to an empty one.
    std::vector<std::decay_t<decltype(map(items.front()))>> out;
    out.reserve(items.size());
    for (const X& item : items) out.push_back(map(item));
    return out;
  }
  template <class X>
  auto map(const std::optional<X>& item) -> std::optional<std::decay_t<decltype(map(*item))>> {
    if (!item) return std::nullopt;
    return map(*item);
  }

  ast::SliceSpec<L> map(const ast::SliceSpec<T>& s) {
    return ast::SliceSpec<L>{map(s.start), map(s.stop), map(s.step)};
  }
  ast::Located<ast::SliceSpec<L>> map(const ast::Located<ast::SliceSpec<T>>& s) {
    return {map(s.inner), s.src_span};
  }
  ast::Located<ast::SubscriptItems<L>> map(const ast::Located<ast::SubscriptItems<T>>& l) {
    ast::SubscriptItems<L> out;
    out.reserve(l.inner.size());
    for (const ExprRef& item : l.inner) out.push_back(map(item));
    return {std::move(out), l.src_span};
  }
  ast::RangeSpec<L> map(const ast::RangeSpec<T>& r) {
    return map_variant<ast::RangeSpec<L>>(r.node);
  }
  ast::Comparison<L> map(const ast::Comparison<T>& c) {
    return ast::Comparison<L>{c.operator_, map(c.lhs), map(c.rhs), map(c.ext)};
  }
  ast::DictEntries<L> map(const ast::DictEntries<T>& d) {
    std::vector<ast::DictEntries<L>::Entry> entries;
    entries.reserve(d.size());
    for (const auto& [key, value] : d) entries.emplace_back(map(key), map(value));
    return ast::DictEntries<L>(std::move(entries));
  }

  ast::DimSpec<L> map(const DimSpec& dim) { return ast::DimSpec<L>{map(dim.specified)}; }
  ast::TensorSpec<L> map(const TensorSpec& s) { return {map(s.shape), map(s.element)}; }
  ast::JaggedSpec<L> map(const JaggedSpec& s) { return {map(s.shape), map(s.element)}; }

  // Everything without a phase: copied.
  template <class X>
  const X& map(const X& value) {
    // The specific overloads and the vector and optional templates win over this one when they
    // fit. A field type that carries the phase therefore needs an overload of its own, or it would
    // arrive here and be passed on in the typed phase.
    return value;
  }
};

}  // namespace

LatexExpr expr_to_annotated(const Expr& expr) {
  // The mapper's own recursion calls `expr`, `type` and `pattern` directly, so the guard is
  // entered here and not once per node.
  return ast::run_guarded([&] { return PhaseMapper{}.expr(expr); });
}

ast::ExprRef<ast::LatexPhase> located_expr_to_annotated(const LocatedExpr& expr) {
  return ast::located_expr<ast::LatexPhase>(expr_to_annotated(expr.inner), expr.src_span);
}

LatexType type_to_annotated(const Type& type) {
  return ast::run_guarded([&] { return PhaseMapper{}.type(type); });
}

ast::LiteralValue<ast::LatexPhase> literal_to_annotated(const ast::LiteralValue<Phase>& literal) {
  return ast::run_guarded([&] { return PhaseMapper{}.literal(literal); });
}
ast::Pattern<ast::LatexPhase> lambda_pattern_to_annotated(const ast::Pattern<Phase>& pattern) {
  return ast::run_guarded([&] { return PhaseMapper{}.pattern(pattern); });
}
ast::SliceSpec<ast::LatexPhase> slice_spec_to_annotated(const ast::SliceSpec<Phase>& spec) {
  return ast::run_guarded([&] { return PhaseMapper{}.map(spec); });
}
ast::RangeSpec<ast::LatexPhase> range_spec_to_annotated(const ast::RangeSpec<Phase>& spec) {
  return ast::run_guarded([&] { return PhaseMapper{}.map(spec); });
}

namespace {

// Gives a reference into `node`, valid only while the node stays in place and keeps its variant. A
// kind without an `ext` of its own keeps its annotation in its comparison.
ast::TypedExt& annotation_of(Expr& node) {
  return std::visit(
      [](auto& n) -> ast::TypedExt& {
        if constexpr (requires { n.ext; }) {
          return n.ext;
        } else {
          return n.comparison.ext;
        }
      },
      node.node);
}

}  // namespace

Expr replace_node_type(Expr node, Type type) {
  // The type goes into a new cell, so nodes that share the old one still see the old type.
  std::visit([&](auto& record) { record.type_ = ast::Rc<Type>(std::move(type)); },
             annotation_of(node));
  return node;
}

Expr set_node_type_annotation(Expr node, ast::TypedExt annotation) {
  // The old annotation goes as a whole, evidence and metadata included, unlike in
  // `replace_node_type`.
  annotation_of(node) = std::move(annotation);
  return node;
}

}  // namespace bq::typing
