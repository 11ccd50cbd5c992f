/*
 * Builds expressions, conditions, types and conversion environments from short calls and renders
 * them to LaTeX text, so that a test can state input and expected output compactly. The builders
 * take their parts by value and move them into the new node, which lets calls nest. Rendering goes
 * from a built expression or type through an environment and a level to a node, which text turns
 * into a string.
 */
#include "render_fixtures.h"

#include <utility>

namespace bq::latex::render_testing {

// Suffix and nonce are stored as given, so a test can build variables that share a name but differ
// in either.
E var(std::string_view name, std::uint64_t suffix, std::int64_t nonce) {
  return E{E::Var{egraph::Var{support::Symbol::intern(name), suffix, egraph::Nonce{nonce}}}};
}
E fvar(std::string_view name) { return E{E::FVar{support::Symbol::intern(name)}}; }
E num(double value) { return E{E::Scalar{egraph::F64WithFinF64Ops(value)}}; }
E str(std::string_view text) { return E{E::Str{std::string(text)}}; }
E nothing() { return E{E::Nothing{}}; }
E bin(MathBinOp op, E lhs, E rhs) { return E{E::Bin{std::move(lhs), op, std::move(rhs)}}; }
E call(MathPrimOp op, std::vector<E> args) { return E{E::Call{op, std::move(args)}}; }
E tuple(std::vector<E> items) { return E{E::Tuple{std::move(items)}}; }
// The optional type is left empty, so lambdas built here carry no annotation.
E lam(E pattern, E body) {
  return E{E::Lam{std::move(pattern), std::move(body), std::optional<T>{}}};
}
E app(E function, E arg) { return E{E::App{std::move(function), std::move(arg)}}; }
E subscript(E base, std::vector<E> indices, std::vector<SubscriptStyle> styles) {
  return E{E::Subscript{std::move(base), std::move(indices), std::move(styles)}};
}
E fold(OverloadedFoldOp op, std::vector<C> conditions, E body, egraph::FoldRangeHint hint) {
  return E{E::Fold{op, std::move(conditions), std::move(body), std::move(hint)}};
}
E tensor_fold(OverloadedFoldOp op, E operand, std::vector<E> axes, egraph::FoldRangeHint hint) {
  return E{E::TensorFold{op, std::move(operand), std::move(axes), std::move(hint)}};
}
// The text is stored as a raw LaTeX node, so the caller supplies finished LaTeX.
E ext(std::string_view raw_latex) {
  return E{E::Ext{LatexNode{LatexNode::Raw{std::string(raw_latex)}}}};
}
C let(E lhs, E rhs) { return C{C::Let{std::move(lhs), std::move(rhs)}}; }
C member(E element, E set, SetKind kind) {
  return C{C::BelongTo{std::move(element), std::move(set), kind}};
}
C such_that(E condition) { return C{C::SuchThat{std::move(condition)}}; }

// The stage is fixed to static; a dynamic scalar cannot be built through this helper.
T scalar(ast::ScalarKind kind) { return T{T::Scalar{kind, ast::Stage::Static}}; }
T range_nat(E bound) { return T{T::RangeNat{std::move(bound)}}; }
T element_of(E set) { return T{T::ElementOf{std::move(set)}}; }
T tuple_type(std::vector<T> items) { return T{T::Tuple{std::move(items)}}; }
LatexArrayDim fixed(T type) { return LatexArrayDim{LatexArrayDim::Fixed{std::move(type)}}; }
egraph::FoldRangeHint hint(std::vector<LatexArrayDim> dims) {
  return egraph::FoldRangeHint{std::move(dims)};
}

LatexConversionEnv env_with(std::vector<Item> items) {
  egraph::LatexContext context;
  for (Item& item : items) {
    egraph::LatexItemEntry entry;
    // An empty string means that the item has no LaTeX of its own: the field stays unset, but the
    // entry is still added and carries its set kind.
    if (!item.latex.empty()) entry.latex = ast::LatexRef(LatexNode{LatexNode::Raw{item.latex}});
    entry.set_kind = item.kind;
    context.items.emplace(support::Symbol::intern(item.name), std::move(entry));
  }
  return egraph::latex_conversion_env_new(std::move(context));
}

std::string text(const LatexNode& node) { return ast::latex_node_text(node); }

// Uses an environment without items; a test whose names need their own LaTeX or set kind passes
// one from env_with to the other overload.
std::string rendered(const E& e, unsigned level) { return rendered(e, env_with(), level); }
std::string rendered(const E& e, const LatexConversionEnv& env, unsigned level) {
  return text(render_latex_expr(e, env, level));
}
std::string rendered_type(const T& t, unsigned level) {
  return text(render_latex_type(t, env_with(), level));
}

}  // namespace bq::latex::render_testing
