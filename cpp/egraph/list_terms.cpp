/*
 * Binds the list templates of the header to concrete element types: each builder or reader picks a
 * sort name and an element converter, builders also an encoding, and the templates do the walking.
 * Builders that take a span leave the caller's elements untouched, while those that take a vector
 * of expressions own it and move the elements out.
 */
#include "egraph/list_terms.h"

#include "egraph/engine_call.h"
#include "egraph/leaf_terms.h"
#include "egraph/operators.h"

namespace bq::egraph {

namespace {

eqsat::Expr ready_list_element(const eqsat::Expr& e) { return e; }

// Empties the element it is given, so it fits only lists the builder owns; the const elements of a
// span would not bind to this reference.
eqsat::Expr taken_list_element(eqsat::Expr& e) { return std::move(e); }

}  // namespace

eqsat::Expr build_vec_list_expr_of_strs(std::span<const std::string> texts) {
  return build_vec_list_expr("Strs", kContainerEncoding, texts,
                             [](const std::string& s) { return string_to_egraph_literal(s); });
}

eqsat::Expr build_vec_list_expr_f(std::span<const ast::SubscriptStyle> styles) {
  return build_vec_list_expr("SubscriptStyles", kContainerEncoding, styles,
                             [](ast::SubscriptStyle s) { return subscript_style_to_term(s); });
}

eqsat::Expr build_vec_list_expr_e(std::span<const eqsat::Expr> items) {
  return build_vec_list_expr("Exprs", kExprsEncoding, items, ready_list_element);
}

eqsat::Expr build_vec_list_expr_p(std::vector<eqsat::Expr> items) {
  return build_vec_list_expr("Exprs", kExprsEncoding, items, taken_list_element);
}

eqsat::Expr build_vec_list_expr_m(std::vector<eqsat::Expr> items) {
  return build_vec_list_expr_p(std::move(items));
}

// Symbols ?a and ?b give (ConsExprs ?a (ConsExprs ?b (NilExprs))).
eqsat::Expr build_vec_list_expr_o(std::vector<support::Symbol> symbols) {
  return build_vec_list_expr("Exprs", kExprsEncoding, symbols,
                             [](support::Symbol s) { return engine_var_of_symbol(s); });
}

// Two items a and b give (MkArrayDims (vec-of (Fixed a) (Fixed b))); no items give (MkArrayDims
// (vec-empty)).
eqsat::Expr build_vec_list_expr_q(std::vector<eqsat::Expr> items) {
  return build_vec_list_expr("ArrayDims", kContainerEncoding, items,
                             [](eqsat::Expr& e) { return engine_call("Fixed", std::move(e)); });
}

Converted<std::vector<std::string>> decode_strs_vec_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
  return decode_container_list_term<std::string>("Strs", dag, id, decode_string_term);
}

Converted<std::vector<ast::SubscriptStyle>> decode_subscript_styles_vec_term(
    const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_container_list_term<ast::SubscriptStyle>("SubscriptStyles", dag, id,
                                                         subscript_style_from_term);
}

// The range is half-open: first 2 and end 4 append ?_x2 and ?_x3, and an empty range appends
// nothing. Entries already in `out` stay.
void egglog_arg_vars(std::size_t first, std::size_t end, std::vector<eqsat::Expr>& out) {
  for (std::size_t i = first; i < end; ++i) out.push_back(eqsat::var("?_x" + std::to_string(i)));
}

}  // namespace bq::egraph
