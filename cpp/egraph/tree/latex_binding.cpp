/*
 * Answers questions about a tree node's LaTeX metadata, which node_latex_metadata fetches in the
 * way each phase stores it. An explicit set style decides the kind first; without one, the kind
 * comes from the context's item table or from the form of the node. The templates are defined here
 * and instantiated at the end for two phases, so use with another phase needs its own line there.
 */
#include "egraph/tree/latex_binding.h"

#include "ast/latex_print.h"

namespace bq::egraph {

template <class P>
const ast::LaTeXMetadata& node_latex_metadata(const ast::AstExpr<P>& node) {
  // The branch must be `if constexpr`: the one not taken is discarded per phase, so it need not
  // compile for that phase's `ext()`.
  if constexpr (std::is_same_v<P, ast::TypedPhase>)
    return ast::typed_ext_latex(node.ext());
  else
    return node.ext();
}

template <class P>
void apply_custom_latex(const ast::AstExpr<P>& node, BQExpr<LatexExtension>& converted) {
  const auto& custom = node_latex_metadata(node).custom_latex();
  // The whole converted node is overwritten, so this has to run after the conversion, and anything
  // built in `converted` before is lost.
  if (custom) converted = BQExpr<LatexExtension>{typename BQExpr<LatexExtension>::Ext{**custom}};
}

template <class P>
std::optional<support::Symbol> set_style_element_name(const ast::AstExpr<P>& set) {
  const auto& style = node_latex_metadata(set).set_style();
  // A style may be present without an element, so both are tested before the dereference below.
  if (!style || !style->element) return std::nullopt;
  return support::Symbol::intern(ast::latex_node_text(**style->element));
}

namespace {

ast::SetKind item_set_kind(const LatexContext& context, support::Symbol name) {
  auto it = context.item_set_styles.find(name);
  return it == context.item_set_styles.end() ? ast::SetKind::General : it->second.kind;
}

}  // namespace

template <class P>
ast::SetKind set_kind_of_expr(const ast::AstExpr<P>& set, const LatexContext& context) {
  using N = ast::AstExpr<P>;
  // The style wins over the node's own form: a literal 5 styled General stays General.
  if (const auto& style = node_latex_metadata(set).set_style()) return style->kind;
  if (const auto* literal = set.template get_if<typename N::Literal>()) {
    const auto* integer =
        literal->literal.inner.template get_if<typename ast::LiteralValue<P>::Integer>();
    // A literal that is no integer leaves `integer` null and gives General; 0 gives Natural, -1
    // General.
    return integer && integer->value.inner >= 0 ? ast::SetKind::Natural : ast::SetKind::General;
  }
  if (const auto* fvar = set.template get_if<typename N::FVar>())
    return item_set_kind(context, fvar->name);
  if (set.template is<typename N::CategoryLabelCount>()) return ast::SetKind::Natural;
  if (const auto* shape = set.template get_if<typename N::OverloadedShapeOp>())
    return shape->operator_.inner.is_len_at() ? ast::SetKind::Natural : ast::SetKind::General;
  return ast::SetKind::General;
}

template <class P>
ast::SetKind set_kind_of_membership_set(const LatexConversionEnv& env,
                                        const BQExpr<LatexExtension>& converted,
                                        const ast::AstExpr<P>& set) {
  if (const auto& style = node_latex_metadata(set).set_style()) return style->kind;
  // The converted form is looked up first, under its own name, which may differ from the source
  // node's. A name absent from the table gives General at once, without trying the source node.
  if (const auto* fvar = std::get_if<typename BQExpr<LatexExtension>::FVar>(&converted.node))
    return item_set_kind(*env.context, fvar->name);
  return set_kind_of_expr(set, *env.context);
}

#define BQ_INSTANTIATE_LATEX_BINDING(P)                                                   \
  template const ast::LaTeXMetadata& node_latex_metadata(const ast::AstExpr<P>&);         \
  template void apply_custom_latex(const ast::AstExpr<P>&, BQExpr<LatexExtension>&);      \
  template std::optional<support::Symbol> set_style_element_name(const ast::AstExpr<P>&); \
  template ast::SetKind set_kind_of_expr(const ast::AstExpr<P>&, const LatexContext&);    \
  template ast::SetKind set_kind_of_membership_set(                                       \
      const LatexConversionEnv&, const BQExpr<LatexExtension>&, const ast::AstExpr<P>&);
BQ_INSTANTIATE_LATEX_BINDING(ast::TypedPhase)
BQ_INSTANTIATE_LATEX_BINDING(ast::LatexPhase)
#undef BQ_INSTANTIATE_LATEX_BINDING

}  // namespace bq::egraph
