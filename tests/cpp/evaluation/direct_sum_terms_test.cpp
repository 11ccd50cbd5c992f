// Sums whose terms are evaluated directly give what the general evaluation of every term
// gives: the same function, term for term (constants, coefficient order and number kinds
// included), and the same error with the same call stack.
#include <gtest/gtest.h>

#include "eval_fixtures.h"
#include "evaluation/direct_terms.h"
#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::evaluation::testing {
namespace {

using ast::BinaryNumericOp;
using ast::OverloadedFoldOp;
using ast::UnaryNumericOp;

LRef neg(LRef operand) {
  return e(
      ast::build::overloaded_unary_numeric(ast::located(UnaryNumericOp::Neg), std::move(operand)));
}
LRef minus(LRef lhs, LRef rhs) { return bin(BinaryNumericOp::Sub, std::move(lhs), std::move(rhs)); }
LRef divide(LRef lhs, LRef rhs) {
  return bin(BinaryNumericOp::Div, std::move(lhs), std::move(rhs));
}
LRef power(LRef lhs, LRef rhs) { return bin(BinaryNumericOp::Pow, std::move(lhs), std::move(rhs)); }

// sum(body for i in range(n)), i the innermost bound variable of the body.
LRef sum_over(LRef stop, LRef body) {
  return fold(OverloadedFoldOp::Sum, map_over(lam(pvar(0, "i"), std::move(body)), range_to(stop)));
}
LRef c_i() { return sub(var("c"), {bvar(0)}); }
LRef v_i() { return sub(var("v"), {bvar(0)}); }

struct Outcomes {
  values::EvalResult<Value> direct;
  values::EvalResult<Value> general;
};

Outcomes evaluate_both(const SharedNameResolver& r, const LRef& expr) {
  auto typed = checked(expr);
  detail::set_direct_terms_enabled(false);
  auto general = lower_and_evaluate(r, *typed);
  detail::set_direct_terms_enabled(true);
  auto direct = lower_and_evaluate(r, *typed);
  return {std::move(direct), std::move(general)};
}

void expect_same(const Outcomes& o) {
  ASSERT_EQ(o.direct.has_value(), o.general.has_value());
  if (o.general) {
    EXPECT_EQ(debug_of(*o.direct), debug_of(*o.general));
    // Also as values: a sum kept as records equals the same sum built as trees.
    EXPECT_TRUE(values::values_equal(*o.direct, *o.general));
    EXPECT_EQ(values::hash_value(*o.direct), values::hash_value(*o.general));
    return;
  }
  EXPECT_EQ(message(o.direct.error()), message(o.general.error()));
  EXPECT_EQ(item_texts(o.direct.error()), item_texts(o.general.error()));
  const auto& a = o.direct.error().call_stack.items;
  const auto& b = o.general.error().call_stack.items;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    EXPECT_EQ(diagnostics::compiler_item_span(a[k]), diagnostics::compiler_item_span(b[k]));
}

TEST(DirectSumTerms, SameFunctionAsTheGeneralEvaluation) {
  auto r = model_resolver();  // c = [1.5, 2.0, 4.0], v = variables 10..12, x = 0, y = 1, n = 3
  struct Case {
    const char* name;
    LRef body;
  };
  std::vector<Case> cases;
  cases.push_back({"linear", mul(c_i(), v_i())});
  cases.push_back({"variables alone", v_i()});
  cases.push_back({"variable times data", mul(v_i(), c_i())});
  cases.push_back({"data folded before scaling", mul(mul(lit(2), c_i()), v_i())});
  cases.push_back({"negated data", mul(neg(c_i()), v_i())});
  cases.push_back({"scaled on the left", mul(lit(2), mul(c_i(), v_i()))});
  cases.push_back({"scaled on the right", mul(mul(v_i(), c_i()), flt(0.5))});
  cases.push_back({"negated", neg(mul(c_i(), v_i()))});
  cases.push_back({"divided by a number", divide(v_i(), lit(4))});
  cases.push_back({"divided by data", divide(v_i(), c_i())});
  cases.push_back({"numbers only", add(c_i(), lit(1))});
  cases.push_back({"integer index arithmetic", add(mul(bvar(0), lit(2)), lit(1))});
  cases.push_back({"zero coefficient", mul(lit(0), v_i())});
  cases.push_back({"a free scalar variable", mul(c_i(), var("x"))});
  cases.push_back({"quadratic with a scalar", mul(v_i(), var("x"))});
  cases.push_back({"square", mul(v_i(), v_i())});
  cases.push_back({"variable divided by a variable", divide(v_i(), var("y"))});
  cases.push_back({"power", power(v_i(), lit(2))});
  cases.push_back({"sum of products", add(mul(c_i(), v_i()), mul(lit(3), var("x")))});
  cases.push_back({"terms that cancel", minus(mul(c_i(), var("x")), mul(var("x"), c_i()))});
  cases.push_back({"negated repeat that cancels", add(var("x"), neg(var("x")))});
  cases.push_back(
      {"nested sum", sum_over(var("n"), mul(sub(var("c"), {bvar(0)}), sub(var("v"), {bvar(1)})))});
  cases.push_back({"a nested sum beside direct terms",
                   add(mul(c_i(), v_i()), sum_over(var("n"), sub(var("v"), {bvar(0)})))});
  cases.push_back({"scaled nested sum", mul(c_i(), sum_over(var("n"), sub(var("v"), {bvar(0)})))});
  LRef long_body = mul(c_i(), v_i());
  for (int k = 0; k < 100; ++k) long_body = add(long_body, mul(lit(k), c_i()));
  cases.push_back({"a body of many nodes", long_body});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcomes o = evaluate_both(r, sum_over(var("n"), c.body));
    ASSERT_TRUE(o.general.has_value());
    expect_same(o);
  }
}

TEST(DirectSumTerms, TermsKeepTheirOrderAndNumberKinds) {
  auto r = model_resolver();
  Outcomes o = evaluate_both(r, sum_over(var("n"), add(mul(c_i(), v_i()), lit(1))));
  ASSERT_TRUE(o.direct.has_value());
  EXPECT_EQ(debug_of(*o.direct),
            "Function(AssocOp(Add, [Constant(Integer(0)), "
            "AssocOp(Mul, [Constant(Float(1.5)), DecVar(DecisionVarId(10))]), "
            "Constant(Integer(1)), "
            "AssocOp(Mul, [Constant(Float(2.0)), DecVar(DecisionVarId(11))]), "
            "Constant(Integer(1)), "
            "AssocOp(Mul, [Constant(Float(4.0)), DecVar(DecisionVarId(12))]), "
            "Constant(Integer(1))]))");
}

TEST(DirectSumTerms, FailuresCarryTheGeneralEvaluationsCallStack) {
  auto r = model_resolver();
  std::vector<std::pair<const char*, LRef>> cases;
  // c has three elements: the last term reads past it.
  cases.emplace_back("index past the end",
                     mul(sub(var("c"), {add(bvar(0), lit(1))}, line(3)), v_i()));
  cases.emplace_back("bound variable past the end", sum_over(var("m"), sub(var("v"), {bvar(0)})));
  cases.emplace_back("unknown name", mul(v_i(), var("bad", line(5))));
  cases.emplace_back("failure inside a nested sum",
                     add(v_i(), sum_over(var("m"), sub(var("c"), {bvar(0)}, line(7)))));
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    Outcomes o = evaluate_both(r, sum_over(var("n"), body));
    ASSERT_FALSE(o.general.has_value());
    expect_same(o);
  }
}

TEST(DirectSumTerms, OutsideTheDataTheSameErrorAsTheGeneralEvaluation) {
  auto r = model_resolver();
  // m = 4 terms over the three elements of c: the fourth fails.
  Outcomes o = evaluate_both(r, sum_over(var("m"), mul(c_i(), var("x"))));
  ASSERT_FALSE(o.general.has_value());
  expect_same(o);
}

}  // namespace
}  // namespace bq::evaluation::testing
