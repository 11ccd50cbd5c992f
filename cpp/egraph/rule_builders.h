// Builders of the small engine expressions from which the rule programs, constraint
// detection and the model analysis assemble their queries, actions and facts: one builder per
// node shape. A symbol argument becomes the rule variable named exactly by its text; an
// expression argument is used unchanged; numbers become scalar literals after the NaN check
// ("float literal in a rule must not be NaN" aborts the call). The `_2` builders are the
// names the LaTeX refinement's rule sets use for the same shapes.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "egraph/leaf_terms.h"
#include "egraph/list_terms.h"
#include "egraph/records.h"
#include "eqsat/program.h"
#include "support/interner.h"

namespace bq::egraph {

using support::Symbol;

// The argument of one builder position of field type T: an expression used as it is (a
// symbol gives its rule variable), or a value of T encoded when the node is built.
template <class T>
struct RuleOperand {
  std::variant<eqsat::Expr, T> form;

  RuleOperand(eqsat::Expr e) : form(std::move(e)) {}  // NOLINT: implicit by design
  RuleOperand(Symbol s);                              // NOLINT
  RuleOperand(T value) : form(std::move(value)) {}    // NOLINT
};

using ConditionList = std::vector<Condition<PlainExtension>>;

eqsat::Expr encode_rule_operand(RuleOperand<bool> operand);
eqsat::Expr encode_rule_operand(RuleOperand<F64WithFinF64Ops> operand);
eqsat::Expr encode_rule_operand(RuleOperand<ConditionList> operand);

// ---- types ----
eqsat::Expr rule_element_of_ty(Symbol a);
eqsat::Expr rule_total_dict_ty(eqsat::Expr element, eqsat::Expr keys);
eqsat::Expr rule_scalar_ty(Symbol kind, ast::Stage mode);
// (ArrayLikeTy el sh false)
eqsat::Expr rule_array_like_ty(Symbol element, Symbol shape);
eqsat::Expr rule_range_nat_ty(Symbol a);

// ---- binary nodes: (Bin lhs (B<op>) rhs) ----
eqsat::Expr rule_bin_expr(MathBinOp op, eqsat::Expr lhs, eqsat::Expr rhs);
eqsat::Expr rule_bin_expr_var(MathBinOp op, eqsat::Expr lhs, Symbol rhs);
eqsat::Expr rule_bin_expr_f64(MathBinOp op, eqsat::Expr lhs, double rhs);
eqsat::Expr rule_bin_vars(MathBinOp op, Symbol lhs, Symbol rhs);
eqsat::Expr rule_bin_var_expr(MathBinOp op, Symbol lhs, eqsat::Expr rhs);
eqsat::Expr rule_bin_f64_expr(MathBinOp op, double lhs, eqsat::Expr rhs);
eqsat::Expr rule_bin_i64_expr(MathBinOp op, std::int64_t lhs, eqsat::Expr rhs);
// Powers: (Bin a (BPow) n), (Bin x (BPow) a), (Bin n (BPow) b), (Bin a (BPow) -1.0).
eqsat::Expr rule_bin_var_i64(Symbol base, std::int64_t exponent);
eqsat::Expr rule_bin_f64_var(double base, Symbol exponent);
eqsat::Expr rule_bin_i64_var(std::int64_t base, Symbol exponent);
eqsat::Expr rule_reciprocal_var(Symbol a);
eqsat::Expr rule_add_expr_var(eqsat::Expr e, Symbol a);
eqsat::Expr rule_add_var_expr(Symbol a, eqsat::Expr e);
eqsat::Expr rule_sub_expr_var(eqsat::Expr e, Symbol a);
eqsat::Expr rule_sub_var_expr(Symbol a, eqsat::Expr e);
eqsat::Expr rule_mul_expr_var(eqsat::Expr e, Symbol a);
eqsat::Expr rule_mul_var_expr(Symbol a, eqsat::Expr e);
eqsat::Expr rule_div_expr_var(eqsat::Expr e, Symbol a);
eqsat::Expr rule_xor_expr_bool(eqsat::Expr e, bool b);

// ---- primitive calls: (Call (P<op>) (ConsExprs a1 … (NilExprs))) ----
eqsat::Expr rule_call(MathPrimOp op, std::vector<eqsat::Expr> args);
eqsat::Expr rule_call_unary(MathPrimOp op, eqsat::Expr arg);
eqsat::Expr rule_call_unary_var(MathPrimOp op, Symbol arg);
eqsat::Expr rule_abs_expr(eqsat::Expr e);
eqsat::Expr rule_abs_var(Symbol a);
eqsat::Expr rule_ceil_expr(eqsat::Expr e);
eqsat::Expr rule_ceil_var(Symbol a);
eqsat::Expr rule_floor_expr(eqsat::Expr e);
eqsat::Expr rule_floor_var(Symbol a);
eqsat::Expr rule_neg_expr(eqsat::Expr e);
eqsat::Expr rule_not_expr(eqsat::Expr e);

// ---- folds: (Fold op conditions body ext) ----
eqsat::Expr rule_fold_pattern(Symbol op, Symbol conditions, Symbol body, Symbol ext);
eqsat::Expr rule_fold_pattern_2(ast::OverloadedFoldOp op, RuleOperand<ConditionList> conditions,
                                Symbol body, Symbol ext);
eqsat::Expr rule_fold_vars(ast::OverloadedFoldOp op, Symbol conditions, Symbol body, Symbol ext);
eqsat::Expr rule_fold_pattern_3(ast::OverloadedFoldOp op, Symbol conditions, eqsat::Expr body,
                                Symbol ext);
eqsat::Expr rule_fold_pattern_f64(ast::OverloadedFoldOp op, Symbol conditions, Symbol ext,
                                  double body);

// ---- leaves, tuples and subscripts ----
eqsat::Expr rule_fvar_var(Symbol a);
eqsat::Expr rule_bool_literal(RuleOperand<bool> value);
eqsat::Expr rule_bool_of_symbol(Symbol a);
eqsat::Expr rule_bool_value(bool b);
eqsat::Expr rule_scalar_value(RuleOperand<F64WithFinF64Ops> value);
eqsat::Expr rule_scalar_var(Symbol a);
eqsat::Expr rule_scalar_literal(double x);
eqsat::Expr rule_scalar_from_i64(std::int64_t n);
eqsat::Expr rule_scalar_from_f64(double x);
eqsat::Expr engine_tuple_expr(std::vector<eqsat::Expr> items);
eqsat::Expr rule_tuple_vars(std::vector<Symbol> items);
eqsat::Expr rule_tuple_var(Symbol a);
// (Subscript base subscripts (MkNoExt))
eqsat::Expr rule_subscript_exprs(eqsat::Expr base, std::vector<eqsat::Expr> subscripts);
eqsat::Expr rule_subscript_var(eqsat::Expr base, Symbol subscripts);
eqsat::Expr engine_subscript_expr(const BQExpr<PlainExtension>& base,
                                  std::vector<Symbol> subscripts);
eqsat::Expr engine_subscript_var(const BQExpr<PlainExtension>& base, Symbol subscripts);

// ---- the model analysis's families (ranges half-open, ascending) ----
// (belong_to w (Call (PLenAt) [base, Scalar(start + k)])) for the k-th symbol w, appended.
void belong_to_len_at_facts(const BQExpr<PlainExtension>& base, std::uint64_t start,
                            const std::vector<Symbol>& symbols, std::vector<eqsat::Fact>& facts);
// The expressions LenAt(base, i).
std::vector<BQExpr<PlainExtension>> len_at_exprs(const BQExpr<PlainExtension>& base,
                                                 std::uint64_t first, std::uint64_t end);
// (Subscript base [(Scalar i)] (MkNoExt)) for every i.
std::vector<eqsat::Expr> subscript_index_exprs(const eqsat::Expr& base, std::uint64_t first,
                                               std::uint64_t end);
// "s_<i>_<n>" and "?i_<i>".
std::vector<Symbol> fresh_index_symbols(std::uint64_t first, std::uint64_t end, std::uint64_t n);
std::vector<Symbol> pattern_index_symbols(std::uint64_t first, std::uint64_t end);

// ---- the LaTeX refinement's shapes ----
// x as a rule literal value; NaN aborts.
F64WithFinF64Ops assert_float_literal_not_nan(double x);
// A value list written as its "ArrayDims" list, an expression unchanged.
eqsat::Expr array_dims_pattern_arg(ExprOrValue<std::vector<ArrayDim<LatexExtension>>> dims);
// (ArrayLikeTy a b jagged)
eqsat::Expr rule_array_like_ty_2(Symbol element, Symbol shape, bool jagged);
eqsat::Expr rule_element_of_ty_2(eqsat::Expr set);
eqsat::Expr rule_total_dict_ty_2(Symbol element, Symbol keys);
eqsat::Expr rule_partial_dict_ty(Symbol element, Symbol keys);
eqsat::Expr rule_call_one_arg(MathPrimOp op, eqsat::Expr arg);

inline eqsat::Expr rule_call_unary_var_3(MathPrimOp op, Symbol arg) {
  return rule_call_unary_var(op, arg);
}
inline eqsat::Expr rule_fold_pattern_4(Symbol op, Symbol c, Symbol b, Symbol x) {
  return rule_fold_pattern(op, c, b, x);
}
inline eqsat::Expr rule_scalar_literal_2(double x) { return rule_scalar_literal(x); }
inline eqsat::Expr rule_scalar_var_2(Symbol a) { return rule_scalar_var(a); }
inline eqsat::Expr rule_bool_literal_2(RuleOperand<bool> value) {
  return rule_bool_literal(std::move(value));
}
inline eqsat::Expr rule_bool_of_symbol_2(Symbol a) { return rule_bool_of_symbol(a); }
inline eqsat::Expr rule_bin_expr_2(MathBinOp op, eqsat::Expr lhs, eqsat::Expr rhs) {
  return rule_bin_expr(op, std::move(lhs), std::move(rhs));
}
inline eqsat::Expr rule_bin_vars_2(MathBinOp op, Symbol a, Symbol b) {
  return rule_bin_vars(op, a, b);
}
inline eqsat::Expr rule_add_expr_var_2(eqsat::Expr e, Symbol a) {
  return rule_add_expr_var(std::move(e), a);
}
inline eqsat::Expr rule_add_var_expr_2(Symbol a, eqsat::Expr e) {
  return rule_add_var_expr(a, std::move(e));
}
inline eqsat::Expr rule_sub_expr_var_2(eqsat::Expr e, Symbol a) {
  return rule_sub_expr_var(std::move(e), a);
}
inline eqsat::Expr rule_mul_expr_var_2(eqsat::Expr e, Symbol a) {
  return rule_mul_expr_var(std::move(e), a);
}
inline eqsat::Expr rule_call_unary_2(MathPrimOp op, eqsat::Expr e) {
  return rule_call_one_arg(op, std::move(e));
}
inline eqsat::Expr rule_call_unary_var_2(MathPrimOp op, Symbol a) {
  return rule_call_unary_var(op, a);
}
inline eqsat::Expr engine_var_of_symbol_2(Symbol a) { return engine_var_of_symbol(a); }
inline eqsat::Expr engine_var_of_symbol_3(Symbol a) { return engine_var_of_symbol(a); }
inline eqsat::Expr egglog_var_of_symbol(Symbol a) { return engine_var_of_symbol(a); }

template <class T>
RuleOperand<T>::RuleOperand(Symbol s) : form(engine_var_of_symbol(s)) {}

}  // namespace bq::egraph
