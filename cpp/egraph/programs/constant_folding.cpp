/*
 * Folds operators whose operands are literals by adding the literal result to the same class. One
 * function walks tables that pair each operator with an engine primitive and emits a rewrite per
 * pair; the registering function hands that function to the engine. Numeric rules compute the
 * result in a condition, so a primitive without a result stops the rewrite, while the boolean
 * connectives compute it directly on the right side.
 */
#include "egraph/programs/constant_folding.h"

#include "ast/operators.h"
#include "egraph/finite_float.h"
#include "egraph/operators.h"
#include "egraph/programs/program_steps.h"
#include "egraph/rule_builders.h"
#include "egraph/tree_operators.h"

namespace bq::egraph {

using program_steps::declare_ruleset;
using program_steps::facts;
using program_steps::v;

namespace {

constexpr const char* kConstantFolding = "CONSTANT_FOLDING";

// Every unary numeric operator folds on scalars through its finite-float primitive, in the
// rule order of the program.
using UnaryOp = ast::UnaryNumericOp;
constexpr UnaryOp kFoldedFunctions[] = {
    UnaryOp::Abs,   UnaryOp::Neg,   UnaryOp::Sin,   UnaryOp::Cos,  UnaryOp::Tan,  UnaryOp::Sqrt,
    UnaryOp::Asin,  UnaryOp::Acos,  UnaryOp::Atan,  UnaryOp::Sinh, UnaryOp::Cosh, UnaryOp::Tanh,
    UnaryOp::Asinh, UnaryOp::Acosh, UnaryOp::Atanh, UnaryOp::Exp,  UnaryOp::Ln,   UnaryOp::Log2,
    UnaryOp::Log10, UnaryOp::Ceil,  UnaryOp::Floor};
static_assert(ast::holds_each_op_once<ast::kUnaryNumericOpCount>(kFoldedFunctions),
              "every ast::UnaryNumericOp folds on constants: add it to kFoldedFunctions");

// The rules' commands, in order.
std::vector<eqsat::Command> constant_folding_commands() {
  std::vector<eqsat::Command> commands;
  const auto rewrite = [&commands](eqsat::Expr lhs, eqsat::Expr rhs,
                                   std::vector<eqsat::Fact> conditions = {}) {
    commands.push_back(eqsat::cmd_rewrite(kConstantFolding, std::move(lhs), std::move(rhs),
                                          std::move(conditions)));
  };
  // These symbols must keep the same spelling as the `v` variables in the conditions: the patterns
  // bind `a` and `b` to the raw values inside the literals, and the condition binds `r`.
  const Symbol a = Symbol::intern("a"), b = Symbol::intern("b"), r = Symbol::intern("r");
  // For 2 + 3 the pattern binds a = 2 and b = 3, the condition binds r = 5, and the right side
  // wraps it as a scalar literal. For 1 / 0 there is no finite result, so the condition fails and
  // the term stays as it is. `to_bool` selects the wrapper that fits the kind of `r`.
  auto scalar_bin = [&](MathBinOp op, const char* primitive, bool to_bool) {
    rewrite(rule_bin_expr(op, rule_scalar_var(a), rule_scalar_var(b)),
            to_bool ? rule_bool_of_symbol(r) : rule_scalar_var(r),
            facts(eqsat::fact_eq(v("r"), engine_call(primitive, v("a"), v("b")))));
  };
  const std::pair<MathBinOp, const char*> arithmetic[] = {
      {MathBinOp::Add, "+"},   {MathBinOp::Sub, "-"},  {MathBinOp::Mul, "*"},
      {MathBinOp::Div, "/"},   {MathBinOp::Rem, "%"},  {MathBinOp::Pow, "^"},
      {MathBinOp::Max, "max"}, {MathBinOp::Min, "min"}};
  for (auto [op, primitive] : arithmetic) scalar_bin(op, primitive, false);
  // These primitives return a bool instead of filtering matches, so a false comparison folds too:
  // 5 < 2 becomes the literal false.
  const std::pair<MathBinOp, const char*> comparisons[] = {{MathBinOp::Eql, "bool-="},
                                                           {MathBinOp::Lt, "bool-<"},
                                                           {MathBinOp::Leq, "bool-<="},
                                                           {MathBinOp::Gt, "bool->"},
                                                           {MathBinOp::Geq, "bool->="}};
  for (auto [op, primitive] : comparisons) scalar_bin(op, primitive, true);

  for (ast::UnaryNumericOp op : kFoldedFunctions)
    rewrite(rule_call_unary(engine_op(op), rule_scalar_var(a)), rule_scalar_var(r),
            facts(eqsat::fact_eq(v("r"), engine_call(unary_primitive_name(op), v("a")))));

  // Needs no condition, because negation has a result for either bool.
  rewrite(rule_call_unary(MathPrimOp::Not, rule_bool_of_symbol(a)),
          rule_bool_literal(engine_call("not", v("a"))));
  const std::pair<MathBinOp, const char*> connectives[] = {
      {MathBinOp::And, "and"}, {MathBinOp::Or, "or"}, {MathBinOp::Xor, "xor"}};
  for (auto [op, primitive] : connectives)
    rewrite(rule_bin_expr(op, rule_bool_of_symbol(a), rule_bool_of_symbol(b)),
            rule_bool_literal(engine_call(primitive, v("a"), v("b"))));
  // Diff has no primitive of its own in the tables and is computed as a and not b: true with false
  // gives true, true with true gives false.
  rewrite(rule_bin_expr(MathBinOp::Diff, rule_bool_of_symbol(a), rule_bool_of_symbol(b)),
          rule_bool_literal(engine_call("and", v("a"), engine_call("not", v("b")))));
  return commands;
}

}  // namespace

Declared build_constant_folding_rules(eqsat::EGraph& g) {
  if (auto r = declare_ruleset(g, kConstantFolding); !r) return r;
  return declared(g.add_rule_builder(kConstantFolding, {}, &constant_folding_commands));
}

}  // namespace bq::egraph
