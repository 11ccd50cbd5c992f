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
using program_steps::rewrite;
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

}  // namespace

Declared build_constant_folding_rules(eqsat::EGraph& g) {
  if (auto r = declare_ruleset(g, kConstantFolding); !r) return r;
  const Symbol a = Symbol::intern("a"), b = Symbol::intern("b"), r = Symbol::intern("r");
  auto scalar_bin = [&](MathBinOp op, const char* primitive, bool to_bool) {
    return rewrite(g, kConstantFolding, rule_bin_expr(op, rule_scalar_var(a), rule_scalar_var(b)),
                   to_bool ? rule_bool_of_symbol(r) : rule_scalar_var(r),
                   facts(eqsat::fact_eq(v("r"), engine_call(primitive, v("a"), v("b")))));
  };
  const std::pair<MathBinOp, const char*> arithmetic[] = {
      {MathBinOp::Add, "+"},   {MathBinOp::Sub, "-"},  {MathBinOp::Mul, "*"},
      {MathBinOp::Div, "/"},   {MathBinOp::Rem, "%"},  {MathBinOp::Pow, "^"},
      {MathBinOp::Max, "max"}, {MathBinOp::Min, "min"}};
  for (auto [op, primitive] : arithmetic)
    if (auto done = scalar_bin(op, primitive, false); !done) return done;
  const std::pair<MathBinOp, const char*> comparisons[] = {{MathBinOp::Eql, "bool-="},
                                                           {MathBinOp::Lt, "bool-<"},
                                                           {MathBinOp::Leq, "bool-<="},
                                                           {MathBinOp::Gt, "bool->"},
                                                           {MathBinOp::Geq, "bool->="}};
  for (auto [op, primitive] : comparisons)
    if (auto done = scalar_bin(op, primitive, true); !done) return done;

  for (ast::UnaryNumericOp op : kFoldedFunctions)
    if (auto done =
            rewrite(g, kConstantFolding, rule_call_unary(engine_op(op), rule_scalar_var(a)),
                    rule_scalar_var(r),
                    facts(eqsat::fact_eq(v("r"), engine_call(unary_primitive_name(op), v("a")))));
        !done)
      return done;

  if (auto done =
          rewrite(g, kConstantFolding, rule_call_unary(MathPrimOp::Not, rule_bool_of_symbol(a)),
                  rule_bool_literal(engine_call("not", v("a"))));
      !done)
    return done;
  const std::pair<MathBinOp, const char*> connectives[] = {
      {MathBinOp::And, "and"}, {MathBinOp::Or, "or"}, {MathBinOp::Xor, "xor"}};
  for (auto [op, primitive] : connectives)
    if (auto done = rewrite(g, kConstantFolding,
                            rule_bin_expr(op, rule_bool_of_symbol(a), rule_bool_of_symbol(b)),
                            rule_bool_literal(engine_call(primitive, v("a"), v("b"))));
        !done)
      return done;
  return rewrite(g, kConstantFolding,
                 rule_bin_expr(MathBinOp::Diff, rule_bool_of_symbol(a), rule_bool_of_symbol(b)),
                 rule_bool_literal(engine_call("and", v("a"), engine_call("not", v("b")))));
}

}  // namespace bq::egraph
