/*
 * Turns operators, symbols, numbers and ready-made expressions into engine terms, with one
 * `engine_call` per node and the children in the order the node's constructor expects. The narrow
 * builders convert their arguments and forward to a few shared ones: binary nodes end in
 * `rule_bin_expr`, one-argument calls in `rule_call_one_arg`, and folds with a fixed operator in
 * `rule_fold`. Raw doubles and integers reach a `Scalar` through `rule_scalar_of`, which holds the
 * NaN check. The range helpers near the end repeat these shapes over consecutive indices. Nothing
 * here keeps state of its own between calls, though the index-name helpers intern their symbols.
 */
#include "egraph/rule_builders.h"

#include <string>

#include "egraph/engine_call.h"
#include "egraph/expr_encoding.h"
#include "egraph/finite_float.h"
#include "egraph/operators.h"

namespace bq::egraph {

namespace {

eqsat::Expr rule_var(Symbol s) { return engine_var_of_symbol(s); }

// S(x): (Scalar (f64_with_fin_f64_ops x)) after the NaN check.
eqsat::Expr rule_scalar_of(double x) {
  // The check runs on the raw double before it is encoded, so a NaN stops the build before any
  // `Scalar` term exists.
  return engine_call("Scalar", f64_with_fin_ops_value_expr(assert_rule_float_not_nan(x)));
}

// Writes the list out by hand: an argument x gives (ConsExprs x (NilExprs)). The terminating
// `NilExprs` is part of the term, so a pattern built from this list fits argument lists of length
// one and no longer ones.
eqsat::Expr rule_one_arg_list(eqsat::Expr arg) {
  return engine_call("ConsExprs", std::move(arg), eqsat::call("NilExprs"));
}

// Fixes the operator as a concrete term while the other three slots stay open to the caller.
// `rule_fold_pattern` bypasses this helper because its operator is itself a rule variable.
eqsat::Expr rule_fold(ast::OverloadedFoldOp op, eqsat::Expr conditions, eqsat::Expr body,
                      eqsat::Expr ext) {
  return engine_call("Fold", overloaded_fold_op_to_egraph_expr(op), std::move(conditions),
                     std::move(body), std::move(ext));
}

}  // namespace

// The three overloads share one scheme: an expression, which is also the form a symbol was
// converted to, is moved out unchanged, and otherwise the variant holds the plain value, which is
// encoded here. Moving out of `operand` is fine because it was taken by value.
eqsat::Expr encode_rule_operand(RuleOperand<bool> operand) {
  if (auto* e = std::get_if<eqsat::Expr>(&operand.form)) return std::move(*e);
  return bool_to_egraph_literal(std::get<bool>(operand.form));
}
// The value is encoded as it stands, with no NaN check at this point;
// `assert_float_literal_not_nan` is the way to get a checked value from a raw double.
eqsat::Expr encode_rule_operand(RuleOperand<F64WithFinF64Ops> operand) {
  if (auto* e = std::get_if<eqsat::Expr>(&operand.form)) return std::move(*e);
  return f64_with_fin_ops_value_expr(std::get<F64WithFinF64Ops>(operand.form));
}
eqsat::Expr encode_rule_operand(RuleOperand<ConditionList> operand) {
  if (auto* e = std::get_if<eqsat::Expr>(&operand.form)) return std::move(*e);
  return build_vec_list_expr_n(std::move(std::get<ConditionList>(operand.form)));
}

eqsat::Expr rule_element_of_ty(Symbol a) { return engine_call("ElementOfTy", rule_var(a)); }
eqsat::Expr rule_total_dict_ty(eqsat::Expr element, eqsat::Expr keys) {
  return engine_call("TotalDictTy", std::move(element), std::move(keys));
}
// The kind is left open as a rule variable, but the stage is written as a concrete term, so a
// pattern built here fits one stage only.
eqsat::Expr rule_scalar_ty(Symbol kind, ast::Stage mode) {
  return engine_call("ScalarTy", rule_var(kind), stage_to_egraph_expr(mode));
}
eqsat::Expr rule_array_like_ty(Symbol element, Symbol shape) {
  return rule_array_like_ty_2(element, shape, false);
}
eqsat::Expr rule_range_nat_ty(Symbol a) { return engine_call("RangeNatTy", rule_var(a)); }

// The operator comes first in the parameters but sits between the operands in the node, so Sub
// with lhs a and rhs b reads as a minus b. Operands are not reordered for commutative operators.
eqsat::Expr rule_bin_expr(MathBinOp op, eqsat::Expr lhs, eqsat::Expr rhs) {
  return engine_call("Bin", std::move(lhs), bin_op_to_egraph_expr(op), std::move(rhs));
}
eqsat::Expr rule_bin_expr_var(MathBinOp op, eqsat::Expr lhs, Symbol rhs) {
  return rule_bin_expr(op, std::move(lhs), rule_var(rhs));
}
eqsat::Expr rule_bin_expr_f64(MathBinOp op, eqsat::Expr lhs, double rhs) {
  return rule_bin_expr(op, std::move(lhs), rule_scalar_of(rhs));
}
eqsat::Expr rule_bin_vars(MathBinOp op, Symbol lhs, Symbol rhs) {
  return rule_bin_expr(op, rule_var(lhs), rule_var(rhs));
}
eqsat::Expr rule_bin_var_expr(MathBinOp op, Symbol lhs, eqsat::Expr rhs) {
  return rule_bin_expr(op, rule_var(lhs), std::move(rhs));
}
eqsat::Expr rule_bin_f64_expr(MathBinOp op, double lhs, eqsat::Expr rhs) {
  return rule_bin_expr(op, rule_scalar_of(lhs), std::move(rhs));
}
// The integer is stored as a double scalar, so 3 becomes 3.0. Magnitudes up to 2^53 convert
// exactly; larger ones may round to a neighbouring value.
eqsat::Expr rule_bin_i64_expr(MathBinOp op, std::int64_t lhs, eqsat::Expr rhs) {
  return rule_bin_expr(op, rule_scalar_of(static_cast<double>(lhs)), std::move(rhs));
}
// Unlike `rule_bin_i64_expr`, this builder and the two below it take no operator: they always
// build a power, with the arguments in base, exponent order.
eqsat::Expr rule_bin_var_i64(Symbol base, std::int64_t exponent) {
  return rule_bin_expr(MathBinOp::Pow, rule_var(base),
                       rule_scalar_of(static_cast<double>(exponent)));
}
eqsat::Expr rule_bin_f64_var(double base, Symbol exponent) {
  return rule_bin_expr(MathBinOp::Pow, rule_scalar_of(base), rule_var(exponent));
}
eqsat::Expr rule_bin_i64_var(std::int64_t base, Symbol exponent) {
  return rule_bin_expr(MathBinOp::Pow, rule_scalar_of(static_cast<double>(base)),
                       rule_var(exponent));
}
// The reciprocal is a power with exponent -1.0, not a division, so a pattern built here does not
// have the shape of a `Div` node with numerator 1.
eqsat::Expr rule_reciprocal_var(Symbol a) { return rule_bin_var_i64(a, -1); }
eqsat::Expr rule_add_expr_var(eqsat::Expr e, Symbol a) {
  return rule_bin_expr_var(MathBinOp::Add, std::move(e), a);
}
eqsat::Expr rule_add_var_expr(Symbol a, eqsat::Expr e) {
  return rule_bin_var_expr(MathBinOp::Add, a, std::move(e));
}
eqsat::Expr rule_sub_expr_var(eqsat::Expr e, Symbol a) {
  return rule_bin_expr_var(MathBinOp::Sub, std::move(e), a);
}
eqsat::Expr rule_sub_var_expr(Symbol a, eqsat::Expr e) {
  return rule_bin_var_expr(MathBinOp::Sub, a, std::move(e));
}
eqsat::Expr rule_mul_expr_var(eqsat::Expr e, Symbol a) {
  return rule_bin_expr_var(MathBinOp::Mul, std::move(e), a);
}
eqsat::Expr rule_mul_var_expr(Symbol a, eqsat::Expr e) {
  return rule_bin_var_expr(MathBinOp::Mul, a, std::move(e));
}
eqsat::Expr rule_div_expr_var(eqsat::Expr e, Symbol a) {
  return rule_bin_expr_var(MathBinOp::Div, std::move(e), a);
}
// The boolean becomes a `Bool` node on the right-hand side; the expression stays on the left.
eqsat::Expr rule_xor_expr_bool(eqsat::Expr e, bool b) {
  return rule_bin_expr(MathBinOp::Xor, std::move(e), rule_bool_value(b));
}

// Takes any number of arguments and keeps them in one list under the operator; the one-argument
// builders below spell out their list through `rule_one_arg_list` instead.
eqsat::Expr rule_call(MathPrimOp op, std::vector<eqsat::Expr> args) {
  return engine_call("Call", prim_op_to_egraph_expr(op), build_vec_list_expr_p(std::move(args)));
}
eqsat::Expr rule_call_one_arg(MathPrimOp op, eqsat::Expr arg) {
  return engine_call("Call", prim_op_to_egraph_expr(op), rule_one_arg_list(std::move(arg)));
}
eqsat::Expr rule_call_unary(MathPrimOp op, eqsat::Expr arg) {
  return rule_call_one_arg(op, std::move(arg));
}
eqsat::Expr rule_call_unary_var(MathPrimOp op, Symbol arg) {
  return rule_call_one_arg(op, rule_var(arg));
}
eqsat::Expr rule_abs_expr(eqsat::Expr e) {
  return rule_call_one_arg(MathPrimOp::Abs, std::move(e));
}
eqsat::Expr rule_abs_var(Symbol a) { return rule_call_unary_var(MathPrimOp::Abs, a); }
eqsat::Expr rule_ceil_expr(eqsat::Expr e) {
  return rule_call_one_arg(MathPrimOp::Ceil, std::move(e));
}
eqsat::Expr rule_ceil_var(Symbol a) { return rule_call_unary_var(MathPrimOp::Ceil, a); }
eqsat::Expr rule_floor_expr(eqsat::Expr e) {
  return rule_call_one_arg(MathPrimOp::Floor, std::move(e));
}
eqsat::Expr rule_floor_var(Symbol a) { return rule_call_unary_var(MathPrimOp::Floor, a); }
eqsat::Expr rule_neg_expr(eqsat::Expr e) {
  return rule_call_one_arg(MathPrimOp::Neg, std::move(e));
}
eqsat::Expr rule_not_expr(eqsat::Expr e) {
  return rule_call_one_arg(MathPrimOp::Not, std::move(e));
}

// With the operator slot a rule variable too, one pattern covers folds of every operator, and the
// bound operator can be reused on the other side of the rule.
eqsat::Expr rule_fold_pattern(Symbol op, Symbol conditions, Symbol body, Symbol ext) {
  return engine_call("Fold", rule_var(op), rule_var(conditions), rule_var(body), rule_var(ext));
}
// The conditions may be a variable that stands for the whole list or a concrete list of records,
// which is encoded at this point.
eqsat::Expr rule_fold_pattern_2(ast::OverloadedFoldOp op, RuleOperand<ConditionList> conditions,
                                Symbol body, Symbol ext) {
  return rule_fold(op, encode_rule_operand(std::move(conditions)), rule_var(body), rule_var(ext));
}
eqsat::Expr rule_fold_vars(ast::OverloadedFoldOp op, Symbol conditions, Symbol body, Symbol ext) {
  return rule_fold(op, rule_var(conditions), rule_var(body), rule_var(ext));
}
eqsat::Expr rule_fold_pattern_3(ast::OverloadedFoldOp op, Symbol conditions, eqsat::Expr body,
                                Symbol ext) {
  return rule_fold(op, rule_var(conditions), std::move(body), rule_var(ext));
}
// Here `ext` comes before `body` in the parameters, while the node keeps body before ext; the call
// below restores that order.
eqsat::Expr rule_fold_pattern_f64(ast::OverloadedFoldOp op, Symbol conditions, Symbol ext,
                                  double body) {
  return rule_fold(op, rule_var(conditions), rule_scalar_of(body), rule_var(ext));
}

eqsat::Expr rule_fvar_var(Symbol a) { return engine_call("FVar", rule_var(a)); }
eqsat::Expr rule_bool_literal(RuleOperand<bool> value) {
  return engine_call("Bool", encode_rule_operand(std::move(value)));
}
eqsat::Expr rule_bool_of_symbol(Symbol a) { return engine_call("Bool", rule_var(a)); }
eqsat::Expr rule_bool_value(bool b) { return engine_call("Bool", bool_to_egraph_literal(b)); }
eqsat::Expr rule_scalar_value(RuleOperand<F64WithFinF64Ops> value) {
  return engine_call("Scalar", encode_rule_operand(std::move(value)));
}
// The variable stands for the number inside the node, not for the `Scalar` node itself.
// `rule_bool_of_symbol` does the same for `Bool`.
eqsat::Expr rule_scalar_var(Symbol a) { return engine_call("Scalar", rule_var(a)); }
eqsat::Expr rule_scalar_literal(double x) { return rule_scalar_of(x); }
eqsat::Expr rule_scalar_from_i64(std::int64_t n) { return rule_scalar_of(static_cast<double>(n)); }
eqsat::Expr rule_scalar_from_f64(double x) { return rule_scalar_of(x); }
eqsat::Expr engine_tuple_expr(std::vector<eqsat::Expr> items) {
  return engine_call("Tuple", build_vec_list_expr_m(std::move(items)));
}
eqsat::Expr rule_tuple_vars(std::vector<Symbol> items) {
  return engine_call("Tuple", build_vec_list_expr_o(std::move(items)));
}
// The variable stands for the tuple's whole item list, so this is not a one-item tuple;
// `rule_tuple_vars` with a single symbol gives that.
eqsat::Expr rule_tuple_var(Symbol a) { return engine_call("Tuple", rule_var(a)); }
eqsat::Expr rule_subscript_exprs(eqsat::Expr base, std::vector<eqsat::Expr> subscripts) {
  return engine_call("Subscript", std::move(base), build_vec_list_expr_m(std::move(subscripts)),
                     no_ext_to_egraph_expr());
}
// As in `rule_tuple_var`, the symbol stands for the complete subscript list, whatever its length.
eqsat::Expr rule_subscript_var(eqsat::Expr base, Symbol subscripts) {
  return engine_call("Subscript", std::move(base), rule_var(subscripts), no_ext_to_egraph_expr());
}
// The base is a record and is encoded first, whereas the subscripts are one rule variable per
// symbol.
eqsat::Expr engine_subscript_expr(const BQExpr<PlainExtension>& base,
                                  std::vector<Symbol> subscripts) {
  return engine_call("Subscript", bq_expr_to_engine_expr(base),
                     build_vec_list_expr_o(std::move(subscripts)), no_ext_to_egraph_expr());
}
eqsat::Expr engine_subscript_var(const BQExpr<PlainExtension>& base, Symbol subscripts) {
  return rule_subscript_var(bq_expr_to_engine_expr(base), subscripts);
}

namespace {

BQExpr<PlainExtension> len_at_expr(const BQExpr<PlainExtension>& base, std::uint64_t i) {
  using E = BQExpr<PlainExtension>;
  std::vector<E> args;
  args.reserve(2);
  // Copies the whole base record, so the result owns its own tree and the caller's base is
  // untouched. The range helpers pay for this copy once per index.
  args.push_back(base);
  args.push_back(E{E::Scalar{assert_rule_float_not_nan(static_cast<double>(i))}});
  return E{E::Call{MathPrimOp::LenAt, std::move(args)}};
}

}  // namespace

// With start 2 and symbols u, v, it appends u belonging to LenAt(base, 2) and v belonging to
// LenAt(base, 3). Facts already in the vector stay in place, and an empty symbol list adds
// nothing.
void belong_to_len_at_facts(const BQExpr<PlainExtension>& base, std::uint64_t start,
                            const std::vector<Symbol>& symbols, std::vector<eqsat::Fact>& facts) {
  for (std::size_t k = 0; k < symbols.size(); ++k)
    facts.push_back(eqsat::fact(engine_call("belong_to", rule_var(symbols[k]),
                                            bq_expr_to_engine_expr(len_at_expr(base, start + k)))));
}

// A range of 2 to 4 gives the expressions for 2 and 3; when `first` is not below `end` the result
// is empty.
std::vector<BQExpr<PlainExtension>> len_at_exprs(const BQExpr<PlainExtension>& base,
                                                 std::uint64_t first, std::uint64_t end) {
  std::vector<BQExpr<PlainExtension>> out;
  for (std::uint64_t i = first; i < end; ++i) out.push_back(len_at_expr(base, i));
  return out;
}

std::vector<eqsat::Expr> subscript_index_exprs(const eqsat::Expr& base, std::uint64_t first,
                                               std::uint64_t end) {
  std::vector<eqsat::Expr> out;
  for (std::uint64_t i = first; i < end; ++i) {
    // A new vector for each index, because the previous one was moved into its subscript node.
    std::vector<eqsat::Expr> index;
    index.push_back(rule_scalar_literal(static_cast<double>(i)));
    out.push_back(rule_subscript_exprs(base, std::move(index)));
  }
  return out;
}

// The names depend on i and n alone: 0 to 2 with n = 5 gives s_0_5 and s_1_5. Interning maps equal
// text to the same symbol, so a caller that needs distinct variables must pass a different n.
std::vector<Symbol> fresh_index_symbols(std::uint64_t first, std::uint64_t end, std::uint64_t n) {
  std::vector<Symbol> out;
  for (std::uint64_t i = first; i < end; ++i)
    out.push_back(Symbol::intern("s_" + std::to_string(i) + "_" + std::to_string(n)));
  return out;
}

// With no distinguishing number in the name, two calls over the same range return the same
// symbols, and patterns built from both share their variables.
std::vector<Symbol> pattern_index_symbols(std::uint64_t first, std::uint64_t end) {
  std::vector<Symbol> out;
  for (std::uint64_t i = first; i < end; ++i)
    out.push_back(Symbol::intern("?i_" + std::to_string(i)));
  return out;
}

F64WithFinF64Ops assert_float_literal_not_nan(double x) { return assert_rule_float_not_nan(x); }

eqsat::Expr array_dims_pattern_arg(ExprOrValue<std::vector<ArrayDim<LatexExtension>>> dims) {
  return build_array_dims_list_expr(std::move(dims));
}
// The shape goes in as a rule variable, hence as an expression that `array_dims_pattern_arg`
// leaves unchanged; `jagged` is a concrete boolean, so a pattern fits one of its two values.
eqsat::Expr rule_array_like_ty_2(Symbol element, Symbol shape, bool jagged) {
  return engine_call("ArrayLikeTy", rule_var(element), array_dims_pattern_arg(rule_var(shape)),
                     bool_to_egraph_literal(jagged));
}
eqsat::Expr rule_element_of_ty_2(eqsat::Expr set) {
  return engine_call("ElementOfTy", std::move(set));
}
eqsat::Expr rule_total_dict_ty_2(Symbol element, Symbol keys) {
  return rule_total_dict_ty(rule_var(element), rule_var(keys));
}
eqsat::Expr rule_partial_dict_ty(Symbol element, Symbol keys) {
  return engine_call("PartialDictTy", rule_var(element), rule_var(keys));
}

}  // namespace bq::egraph
