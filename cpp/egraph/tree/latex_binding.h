// What the LaTeX conversions read of a tree node's LaTeX metadata: a custom rendering that
// replaces the converted node by an opaque `Ext`, the name of a variable bound over a set
// whose style writes its element, and the `SetKind` a membership condition carries (natural
// numbers below n, or a general set). For typed trees (the metadata behind each node's
// annotation) and for the Python form (the metadata in the node).
#pragma once

#include <optional>

#include "ast/expr.h"
#include "egraph/conversion_env.h"
#include "egraph/records.h"
#include "support/interner.h"

namespace bq::egraph {

template <class P>
const ast::LaTeXMetadata& node_latex_metadata(const ast::AstExpr<P>& node);

// Replaces `converted` by `Ext` of the node's custom LaTeX, when it has one.
template <class P>
void apply_custom_latex(const ast::AstExpr<P>& node, BQExpr<LatexExtension>& converted);

// The printed text of the set style's element, interned; none without a set style or element.
template <class P>
std::optional<support::Symbol> set_style_element_name(const ast::AstExpr<P>& set);

// The set style's kind; else Natural for an integer literal ≥ 0, a category-label count and a
// length along one axis, the item table's kind for a free variable (General when absent),
// General otherwise.
template <class P>
ast::SetKind set_kind_of_expr(const ast::AstExpr<P>& set, const LatexContext& context);
// The set style's kind; else for a free variable as converted set the item table's kind; else
// set_kind_of_expr.
template <class P>
ast::SetKind set_kind_of_membership_set(const LatexConversionEnv& env,
                                        const BQExpr<LatexExtension>& converted,
                                        const ast::AstExpr<P>& set);

}  // namespace bq::egraph
