// Sums whose terms are evaluated directly give what the general evaluation of every term
// gives: the same function, term for term (constants, coefficient order and number kinds
// included), and the same error with the same call stack. Where the general evaluation builds
// a tree of a term whose records stand for it (a difference or a negation of distinct
// variables), the sum holds those records instead and converts to the same OMMX function.
#include <gtest/gtest.h>

#include "diagnostics/records/compiler_call_stack.h"
#include "eval_fixtures.h"
#include "record_sources.h"
#include "evaluation/direct_terms.h"
#include "ommx/encode.h"
#include "ommx/function.h"
#include "ommx/messages.h"
#include "typing/inference/typing_env.h"
#include "values/function_to_ommx.h"
#include "values/value_conversion.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::evaluation::testing {
namespace {

using ast::BinaryNumericOp;
using ast::OverloadedFoldOp;
using ast::UnaryNumericOp;
using numbers::Number;

LRef neg(LRef operand) {
  return e(
      ast::build::overloaded_unary_numeric(ast::located(UnaryNumericOp::Neg), std::move(operand)));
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

// The bytes of the OMMX function a value converts to, or the conversion's error.
std::string converted(const Value& v) {
  auto f = values::value_into_arithmetic_function(Value(v));
  if (!f) return "error: " + message(f.error());
  auto g = values::function_to_ommx(std::move(*f));
  if (!g) return "error: " + message(values::conversion_error(std::move(g.error())));
  return ommx::v1::encode(ommx::to_message(std::move(*g)));
}

// The same function term for term, or, where the terms' records stand for their trees
// (`records_for_trees`), another function that converts the same.
void expect_same_value(const Value& direct, const Value& general, bool records_for_trees) {
  EXPECT_EQ(converted(direct), converted(general));
  if (records_for_trees) {
    EXPECT_NE(debug_of(direct), debug_of(general)) << "no term's records stood for its tree";
    return;
  }
  EXPECT_EQ(debug_of(direct), debug_of(general));
  // Also as values: a sum kept as records equals the same sum built as trees.
  EXPECT_TRUE(values::values_equal(direct, general));
  EXPECT_EQ(values::hash_value(direct), values::hash_value(general));
}

Outcomes evaluate_both(const SharedNameResolver& r, const LRef& expr) {
  auto typed = checked(expr);
  detail::set_direct_terms_enabled(false);
  auto general = lower_and_evaluate(r, *typed);
  detail::set_direct_terms_enabled(true);
  auto direct = lower_and_evaluate(r, *typed);
  return {std::move(direct), std::move(general)};
}

void expect_same(const Outcomes& o, bool records_for_trees = false) {
  ASSERT_EQ(o.direct.has_value(), o.general.has_value());
  if (o.general) {
    expect_same_value(*o.direct, *o.general, records_for_trees);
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
  auto r =
      model_resolver();  // c = [1.5, 2.0, 4.0], v = variables 10..12, x = 0, y = 1, n = 3, pos = 2
  struct Case {
    const char* name;
    LRef body;
    bool records_for_trees = false;  // a tree of each term, whose records the sum holds
  };
  std::vector<Case> cases;
  cases.push_back({"linear", mul(c_i(), v_i())});
  cases.push_back({"variables alone", v_i()});
  cases.push_back({"variable times data", mul(v_i(), c_i())});
  cases.push_back({"data folded before scaling", mul(mul(lit(2), c_i()), v_i())});
  cases.push_back({"negated data", mul(neg(c_i()), v_i())});
  cases.push_back({"scaled on the left", mul(lit(2), mul(c_i(), v_i()))});
  cases.push_back({"scaled on the right", mul(mul(v_i(), c_i()), flt(0.5))});
  cases.push_back({"negated", neg(mul(c_i(), v_i())), true});
  cases.push_back({"divided by a number", divide(v_i(), lit(4))});
  cases.push_back({"divided by data", divide(v_i(), c_i())});
  cases.push_back({"numbers only", add(c_i(), lit(1))});
  cases.push_back({"integer index arithmetic", add(mul(bvar(0), lit(2)), lit(1))});
  cases.push_back({"zero coefficient", mul(lit(0), v_i())});
  cases.push_back({"a free scalar variable", mul(c_i(), var("x"))});
  // A name from outside the sum as a position: the same element in every term.
  cases.push_back({"a variable at a free position", mul(c_i(), sub(var("v"), {var("pos")}))});
  cases.push_back({"data at a free position", mul(sub(var("c"), {var("pos")}), v_i())});
  cases.push_back({"quadratic with a scalar", mul(v_i(), var("x"))});
  cases.push_back({"square", mul(v_i(), v_i())});
  // Products of two variables with a constant before, between or after them, in either
  // grouping; more factors than that are trees.
  cases.push_back({"data times a product", mul(mul(c_i(), v_i()), var("x"))});
  cases.push_back({"a constant between the variables", mul(mul(v_i(), c_i()), var("x"))});
  cases.push_back({"a product times data", mul(mul(v_i(), var("x")), c_i())});
  cases.push_back({"data times a grouped product", mul(c_i(), mul(v_i(), var("x")))});
  cases.push_back({"a variable times a scaled variable", mul(var("x"), mul(c_i(), v_i()))});
  cases.push_back({"a variable times a variable scaled", mul(var("x"), mul(v_i(), c_i()))});
  cases.push_back({"a zero coefficient on a product", mul(mul(lit(0), v_i()), var("y"))});
  cases.push_back({"a negative zero on a product", mul(mul(flt(-0.0), v_i()), v_i())});
  cases.push_back({"a product scaled twice", mul(mul(mul(c_i(), v_i()), var("x")), lit(2))});
  cases.push_back({"three variables", mul(mul(v_i(), var("x")), var("y"))});
  cases.push_back({"a negated product", neg(mul(v_i(), var("x"))), true});
  cases.push_back({"products that cancel",
                   minus(mul(mul(c_i(), v_i()), var("x")), mul(mul(var("x"), v_i()), c_i()))});
  cases.push_back({"variable divided by a variable", divide(v_i(), var("y"))});
  cases.push_back({"power", power(v_i(), lit(2))});
  cases.push_back({"sum of products", add(mul(c_i(), v_i()), mul(lit(3), var("x")))});
  cases.push_back({"terms that cancel", minus(mul(c_i(), var("x")), mul(var("x"), c_i()))});
  cases.push_back({"negated repeat that cancels", add(var("x"), neg(var("x"))), true});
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
    expect_same(o, c.records_for_trees);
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
  cases.emplace_back("free position past the end", mul(c_i(), sub(var("v"), {var("n")}, line(4))));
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

// Sums over ranges take their terms a block at a time from arrays that hand out records (data
// arrays, variable families). Whatever the block sizes, and wherever a term in the middle of a
// block cannot be had that way, the sum is the general evaluation's, term for term, or its
// error.

constexpr std::size_t kLength = 600;  // more than two blocks
constexpr std::size_t kSide = 30;

std::shared_ptr<MapResolver> block_resolver() {
  auto r = std::make_shared<MapResolver>();
  std::vector<Number> c;
  std::vector<Number> d;
  for (std::size_t k = 0; k < kLength; ++k) {
    // Integers and floats mixed: the records keep each number's kind.
    c.push_back(k % 3 == 0 ? Number::integer(static_cast<std::int64_t>(k))
                           : Number::floating(0.5 * static_cast<double>(k)));
    d.push_back(Number::integer(k == 300 ? 0 : 2));  // a zero in the middle of a block
  }
  r->values.emplace("c", tensor_of<NumberSource>(containers::Dims{kLength}, c));
  r->values.emplace("d", tensor_of<NumberSource>(containers::Dims{kLength}, d));
  r->values.emplace("v", tensor_of<VariableSource>(containers::Dims{kLength}, 100, false));
  r->values.emplace("u", tensor_of<VariableSource>(containers::Dims{kLength}, 100, true));
  r->values.emplace("t", tensor_of<VariableSource>(containers::Dims{kLength}, 3000, false));
  std::vector<Number> w;
  for (std::size_t k = 0; k < kSide * kSide; ++k)
    w.push_back(Number::floating(1.0 + static_cast<double>(k)));
  r->values.emplace("w", tensor_of<NumberSource>(containers::Dims{kSide, kSide}, w));
  r->values.emplace("z", tensor_of<VariableSource>(containers::Dims{kSide, kSide}, 5000, false));
  r->values.emplace("x", values::function_value(values::FunctionRepr::dec_var(0)));
  // Positions read from data: into v (one past its end at element 300 of `past`).
  std::vector<Number> p;
  std::vector<Number> q;
  std::vector<Number> past;
  for (std::size_t k = 0; k < kLength; ++k) {
    p.push_back(Number::integer(static_cast<std::int64_t>(k * 7 % kLength)));
    q.push_back(Number::integer(static_cast<std::int64_t>((kLength - 1 - k) * 3 % kLength)));
    past.push_back(Number::integer(k == 300 ? static_cast<std::int64_t>(kLength) : 5));
  }
  r->values.emplace("p", tensor_of<NumberSource>(containers::Dims{kLength}, p));
  r->values.emplace("q", tensor_of<NumberSource>(containers::Dims{kLength}, q));
  r->values.emplace("past", tensor_of<NumberSource>(containers::Dims{kLength}, past));
  for (auto [name, length] :
       {std::pair{"n", kLength}, std::pair{"more", kLength + 100},
        std::pair{"block", std::size_t{256}}, std::pair{"block1", std::size_t{257}},
        std::pair{"one", std::size_t{1}}, std::pair{"none", std::size_t{0}},
        std::pair{"side", kSide}})
    r->values.emplace(name, values::integer_value(static_cast<std::int64_t>(length)));
  return r;
}

typing::TypingEnv block_env() {
  typing::TypingEnv env;
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  const auto nat = [] { return u(typing::static_natural()); };
  env.declare(name("x"), dynamic_float);
  declare_naturals(env, {"n", "more", "block", "block1", "one", "none", "side"});
  for (const char* numbers : {"c", "d"})
    env.declare(name(numbers), array_of({nat()}, static_float));
  for (const char* positions : {"p", "q", "past"})
    env.declare(name(positions),
                array_of({nat()}, typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural)));
  for (const char* variables : {"v", "u", "t"})
    env.declare(name(variables), array_of({nat()}, dynamic_float));
  env.declare(name("w"), array_of({nat(), nat()}, static_float));
  env.declare(name("z"), array_of({nat(), nat()}, dynamic_float));
  return env;
}

// sum(body for i in collection); a natural number stands for the range below it.
LRef sum_in(LRef collection, LRef body) {
  return fold(OverloadedFoldOp::Sum,
              map_over(lam(pvar(0, "i"), std::move(body)), std::move(collection)));
}
LRef at(const char* array, std::vector<LRef> items) { return sub(var(array), std::move(items)); }
LRef at_i(const char* array) { return at(array, {bvar(0)}); }

// The direct evaluation of the expression typed in `env` against `r` gives the general one's
// value or error.
void expect_same_as_general(const LRef& expr, typing::TypingEnv env = block_env(),
                            const std::shared_ptr<MapResolver>& r = block_resolver(),
                            bool records_for_trees = false) {
  auto typed = typing::infer_type(env, expr);
  auto* ok = std::get_if<typing::ExprRef>(&typed);
  ASSERT_NE(ok, nullptr) << message_of(typed);
  detail::set_direct_terms_enabled(false);
  auto general = lower_and_evaluate(r, **ok);
  detail::set_direct_terms_enabled(true);
  auto direct = lower_and_evaluate(r, **ok);
  ASSERT_EQ(direct.has_value(), general.has_value());
  if (general) {
    expect_same_value(*direct, *general, records_for_trees);
    return;
  }
  EXPECT_EQ(message(direct.error()), message(general.error()));
  EXPECT_EQ(item_texts(direct.error()), item_texts(general.error()));
}

TEST(DirectSumBlocks, SameSumAsTheGeneralEvaluation) {
  struct Case {
    const char* name;
    LRef expr;
  };
  std::vector<Case> cases;
  const auto over_n = [](LRef body) { return sum_in(var("n"), std::move(body)); };
  cases.push_back({"coefficient times variable", over_n(mul(at_i("c"), at_i("v")))});
  cases.push_back({"variable times coefficient", over_n(mul(at_i("v"), at_i("c")))});
  cases.push_back({"variables alone", over_n(at_i("v"))});
  cases.push_back({"numbers alone", over_n(at_i("c"))});
  cases.push_back({"the index as coefficient", over_n(mul(bvar(0), at_i("v")))});
  cases.push_back({"a literal coefficient", over_n(mul(lit(2), at_i("v")))});
  cases.push_back({"data times one variable", over_n(mul(at_i("c"), var("x")))});
  cases.push_back({"one element for all terms", over_n(mul(at_i("c"), at("v", {lit(7)})))});
  cases.push_back({"folded data", over_n(mul(mul(at_i("c"), at_i("d")), at_i("v")))});
  cases.push_back({"squares", over_n(mul(at_i("v"), at_i("v")))});
  cases.push_back({"data times products", over_n(mul(mul(at_i("c"), at_i("v")), at_i("u")))});
  cases.push_back(
      {"products of two rows", over_n(mul(mul(at_i("v"), at_i("c")), at("z", {lit(2), bvar(0)})))});
  cases.push_back({"a term of another shape", over_n(mul(mul(at_i("v"), at_i("v")), at_i("v")))});
  // Positions read from data: moving with the block, and fixed.
  cases.push_back({"variables at read positions", over_n(mul(at_i("c"), at("v", {at_i("p")})))});
  cases.push_back({"products at read positions",
                   over_n(mul(mul(at_i("c"), at("v", {at_i("p")})), at("v", {at_i("q")})))});
  cases.push_back(
      {"a read position for all terms", over_n(mul(at_i("c"), at("v", {at("p", {lit(4)})})))});
  cases.push_back({"a read position in a family without records", over_n(at("u", {at_i("p")}))});
  cases.push_back({"a family without records", over_n(mul(at_i("c"), at_i("u")))});
  // Several records a term: chains spliced in as they are, differences through the walk.
  cases.push_back({"two variables a term", over_n(add(at_i("v"), at_i("u")))});
  cases.push_back({"a variable twice a term", over_n(add(at_i("v"), mul(at_i("c"), at_i("v"))))});
  cases.push_back({"a variable and data a term", over_n(add(add(at_i("v"), at_i("c")), lit(1)))});
  cases.push_back(
      {"numbers folded before a variable", over_n(add(add(at_i("c"), at_i("d")), at_i("v")))});
  cases.push_back({"a difference a term", over_n(minus(at_i("v"), at_i("u")))});
  cases.push_back(
      {"a difference inside a chain", over_n(add(minus(at_i("v"), at_i("u")), at_i("c")))});
  cases.push_back({"exactly one block", sum_in(var("block"), at_i("v"))});
  cases.push_back({"one past a block", sum_in(var("block1"), at_i("v"))});
  cases.push_back({"one term", sum_in(var("one"), at_i("v"))});
  cases.push_back({"no term", sum_in(var("none"), at_i("v"))});
  cases.push_back({"range(-3, n), the index as coefficient",
                   sum_in(range_from(lit(-3), var("n")), mul(bvar(0), var("x")))});
  cases.push_back({"range(2, n)", sum_in(range_from(lit(2), var("n")), mul(at_i("c"), at_i("v")))});
  // Two axes: rows, columns (a stride of a row), the diagonal (both axes move).
  const auto grid = [](LRef body) {
    return sum_in(var("side"), sum_in(var("side"), std::move(body)));
  };
  cases.push_back({"rows", grid(mul(at("w", {bvar(1), bvar(0)}), at("z", {bvar(1), bvar(0)})))});
  cases.push_back({"columns", grid(mul(at("w", {bvar(0), bvar(1)}), at("z", {bvar(0), bvar(1)})))});
  cases.push_back({"diagonal", sum_in(var("side"), at("z", {bvar(0), bvar(0)}))});
  cases.push_back({"a fixed row", sum_in(var("side"), at("z", {lit(3), bvar(0)}))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_as_general(c.expr);
  }
}

TEST(DirectSumBlocks, FailuresInsideABlockAreTheGeneralEvaluations) {
  std::vector<std::pair<const char*, LRef>> cases;
  // The 301st term divides by zero.
  cases.emplace_back(
      "a failing term mid-block",
      sum_in(var("n"), mul(bin(BinaryNumericOp::Div, at_i("c"), at_i("d")), at_i("v"))));
  // 700 terms over 600 elements: the third block runs past the end.
  cases.emplace_back("past the end", sum_in(var("more"), mul(at_i("c"), at_i("v"))));
  cases.emplace_back("past the end of a column", sum_in(var("n"), at("z", {bvar(0), lit(0)})));
  cases.emplace_back("a read position past the end mid-block",
                     sum_in(var("n"), mul(at_i("c"), at("v", {at_i("past")}))));
  cases.emplace_back("a read position past the end of its data",
                     sum_in(var("more"), at("v", {at_i("p")})));
  for (const auto& [name, expr] : cases) {
    SCOPED_TRACE(name);
    expect_same_as_general(expr);
  }
}

// sum(body for i in collection if keep), keep a predicate of i.
LRef sum_filtered(LRef collection, LRef keep, LRef body) {
  return sum_in(e(ast::build::filter(lam(pvar(0, "i"), std::move(keep), lt(lnatural())),
                                     std::move(collection))),
                std::move(body));
}

TEST(DirectSumBlocks, FilteredRangesAsTheGeneralEvaluation) {
  // A range filtered by a lambda goes through its predicate a block at a time, the kept
  // integers summed as a range's: the same sum, or the error the general evaluation meets first
  // (a term's or the predicate's, wherever in a block).
  std::vector<std::pair<const char*, LRef>> cases;
  const auto above = [](LRef operand, double bound) {
    return compare(ast::ComparisonOp::Gt, std::move(operand), lit(bound));
  };
  const auto data_term = [] { return mul(at_i("c"), at_i("v")); };
  cases.emplace_back("by data", sum_filtered(var("n"), above(at_i("c"), 100), data_term()));
  cases.emplace_back("by the index",
                     sum_filtered(var("n"),
                                  compare(ast::ComparisonOp::Neq,
                                          bin(BinaryNumericOp::Rem, bvar(0), lit(3)), lit(0)),
                                  data_term()));
  cases.emplace_back("keeping nothing", sum_filtered(var("n"), above(at_i("c"), 1e9), data_term()));
  cases.emplace_back("keeping everything", sum_filtered(var("n"), above(at_i("c"), -1), at_i("v")));
  cases.emplace_back("keeping a first number",
                     sum_filtered(var("n"), above(at_i("c"), 100), at_i("c")));
  cases.emplace_back(
      "a predicate that is no comparison",
      sum_filtered(var("n"),
                   logical(ast::BinaryLogicalOp::Or, above(at_i("c"), 250), above(at_i("d"), 1)),
                   data_term()));
  cases.emplace_back("a predicate reading past the end",
                     sum_filtered(var("n"), above(at("c", {add(bvar(0), lit(1))}), 0), at_i("v")));
  cases.emplace_back(
      "a predicate failing mid-block",
      sum_filtered(var("n"), above(bin(BinaryNumericOp::Div, at_i("c"), at_i("d")), 1), at_i("v")));
  cases.emplace_back("a term failing before the predicate does",
                     sum_filtered(var("n"), above(at("c", {add(bvar(0), lit(1))}), -1),
                                  mul(bin(BinaryNumericOp::Div, at_i("c"), at_i("d")), at_i("v"))));
  cases.emplace_back(
      "a filtered sum in each term of a sum",
      sum_in(var("side"), sum_filtered(var("side"), above(at("w", {bvar(1), bvar(0)}), 400),
                                       at("z", {bvar(1), bvar(0)}))));
  for (const auto& [name, expr] : cases) {
    SCOPED_TRACE(name);
    expect_same_as_general(expr);
  }
}

// Positions that are integer arithmetic of the index (`i + 1`, `2 * i`, `n - 1 - i`, `i + k`
// with k a name) read a block at a time as plain indices do; a position past the end or below 0
// anywhere in a block gives the general evaluation's error.
TEST(DirectSumBlocks, ShiftedAndScaledPositionsAsTheGeneralEvaluation) {
  const auto i = [] { return bvar(0); };
  const auto shifted = [&](const char* array, std::int64_t offset) {
    return at(array, {offset < 0 ? minus(i(), lit(-offset)) : add(i(), lit(offset))});
  };
  const auto last_minus_i = [&] { return minus(minus(var("n"), lit(1)), i()); };
  const auto n_minus_1 = [] { return minus(var("n"), lit(1)); };
  std::vector<std::pair<const char*, LRef>> cases;
  cases.emplace_back("one ahead, up to the last element", sum_in(n_minus_1(), shifted("v", 1)));
  cases.emplace_back("one behind, from the first element",
                     sum_in(range_from(lit(1), var("n")), shifted("v", -1)));
  cases.emplace_back("data one ahead", sum_in(n_minus_1(), mul(shifted("c", 1), at_i("v"))));
  cases.emplace_back("every second element", sum_in(var("block"), at("v", {mul(lit(2), i())})));
  cases.emplace_back("every second element from the second",
                     sum_in(var("block"), at("v", {add(mul(lit(2), i()), lit(1))})));
  cases.emplace_back("an offset held by a name",
                     sum_in(var("block"), at("v", {add(i(), var("block"))})));
  cases.emplace_back("falling positions",
                     sum_in(var("n"), mul(at_i("c"), at("v", {last_minus_i()}))));
  cases.emplace_back("the index twice", sum_in(var("block"), at("v", {add(i(), i())})));
  cases.emplace_back("read positions one ahead",
                     sum_in(n_minus_1(), mul(at_i("c"), at("v", {shifted("p", 1)}))));
  cases.emplace_back("a column one to the right",
                     sum_in(var("side"), sum_in(minus(var("side"), lit(1)),
                                                at("z", {bvar(1), add(bvar(0), lit(1))}))));
  cases.emplace_back("a row one down",
                     sum_in(minus(var("side"), lit(1)),
                            sum_in(var("side"), at("z", {add(bvar(1), lit(1)), bvar(0)}))));
  cases.emplace_back("a diagonal of slope two",
                     sum_in(range_from(lit(0), lit(15)), at("z", {i(), mul(lit(2), i())})));
  // Failures, at the last term, the first one and in the middle of a block.
  cases.emplace_back("one past the end", sum_in(var("n"), shifted("v", 1)));
  cases.emplace_back("below zero at the first term", sum_in(var("n"), shifted("v", -1)));
  // Terms of two variables, which the walk over the body's nodes reads.
  cases.emplace_back("differences of neighbours past the end",
                     sum_in(var("n"), minus(at_i("v"), shifted("v", 1))));
  cases.emplace_back("differences of neighbours below zero",
                     sum_in(var("n"), minus(at_i("v"), shifted("v", -1))));
  cases.emplace_back("every second element past the end mid-block",
                     sum_in(var("n"), at("v", {mul(lit(2), i())})));
  cases.emplace_back("falling below zero", sum_in(var("more"), at("v", {last_minus_i()})));
  cases.emplace_back("an offset held by a name past the end",
                     sum_in(var("n"), at("v", {add(i(), var("one"))})));
  cases.emplace_back("data one ahead past the end",
                     sum_in(var("n"), mul(shifted("c", 1), at_i("v"))));
  cases.emplace_back("read positions past their data",
                     sum_in(var("n"), at("v", {shifted("p", 1)})));
  for (const auto& [name, expr] : cases) {
    SCOPED_TRACE(name);
    expect_same_as_general(expr);
  }
}

// Sums of differences, negations, their sums and products hold the records of each term in place
// of its tree wherever each variable has one record in the tree (in each factor of a product):
// their conversion is the trees', field for field (coefficients merged and cancelled across terms
// in order, -0.0 and coefficients that convert to 0, overflowing sums and infinities refused with
// the same error), in blocks and one term at a time (a term past the data, a repeat in the tree).
TEST(DirectSumBlocks, DifferencesConvertAsTheirTrees) {
  auto r = block_resolver();
  typing::TypingEnv env = block_env();
  std::vector<Number> e;  // -0.0, a coefficient that converts to 0, overflowing sums
  std::vector<Number> h;  // an infinity in the middle of a block
  std::vector<Number> g;  // coefficients whose products fall below 2^-52 in the middle of a block
  std::vector<Number> f;  // two infinities side by side in the middle of a block
  for (std::size_t k = 0; k < kLength; ++k) {
    const std::size_t kind = k % 5;
    e.push_back(kind == 0   ? Number::floating(-0.0)
                : kind == 1 ? Number::floating(1e-300)
                : kind == 2 ? Number::floating(1e308)
                : kind == 3 ? Number::integer(-static_cast<std::int64_t>(k))
                            : Number::floating(0.1 * static_cast<double>(k)));
    h.push_back(k == 300 ? Number::floating(std::numeric_limits<double>::infinity())
                         : Number::floating(0.25));
    g.push_back(Number::floating(k == 280 ? 1e-10 : 3.0));
    f.push_back(
        Number::floating(k == 300 || k == 301 ? std::numeric_limits<double>::infinity() : 0.5));
  }
  r->values.emplace("e", tensor_of<NumberSource>(containers::Dims{kLength}, e));
  r->values.emplace("h", tensor_of<NumberSource>(containers::Dims{kLength}, h));
  r->values.emplace("g", tensor_of<NumberSource>(containers::Dims{kLength}, g));
  r->values.emplace("f", tensor_of<NumberSource>(containers::Dims{kLength}, f));
  const auto nat = [] { return u(typing::static_natural()); };
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  for (const char* numbers : {"e", "h", "g", "f"})
    env.declare(name(numbers), array_of({nat()}, static_float));
  const auto i = [] { return bvar(0); };
  const auto next = [&](const char* array) { return at(array, {add(i(), lit(1))}); };
  const auto n_minus_1 = [] { return minus(var("n"), lit(1)); };
  struct Case {
    const char* name;
    LRef expr;
    bool records_for_trees;
  };
  const Case cases[] = {
      {"differences of neighbours", sum_in(n_minus_1(), minus(at_i("v"), next("v"))), true},
      {"scaled differences",
       sum_in(n_minus_1(), minus(mul(at_i("e"), at_i("v")), mul(at_i("c"), next("v")))), true},
      {"data minus a variable", sum_in(var("n"), minus(at_i("c"), at_i("v"))), true},
      {"a difference and a constant that overflows", sum_in(var("n"), minus(at_i("v"), at_i("e"))),
       true},
      {"a negated difference",
       sum_in(n_minus_1(), neg(minus(at_i("v"), mul(at_i("e"), next("v"))))), true},
      {"a difference after a term, cancelling",
       sum_in(n_minus_1(), add(at_i("v"), minus(next("v"), at_i("v")))), true},
      {"a zero coefficient mid-block",
       sum_in(n_minus_1(), minus(at_i("v"), mul(at_i("d"), next("v")))), true},
      {"an infinity mid-block", sum_in(n_minus_1(), minus(at_i("v"), mul(at_i("h"), next("v")))),
       true},
      {"a repeat in the difference", sum_in(var("n"), minus(at_i("v"), mul(at_i("c"), at_i("v")))),
       false},
      {"a repeat in the subtrahend",
       sum_in(n_minus_1(), minus(at_i("v"), add(next("v"), next("v")))), false},
      {"a repeat in a negation", sum_in(var("n"), neg(add(at_i("v"), at_i("v")))), false},
      {"a subtrahend with two numbers",
       sum_in(n_minus_1(), minus(at_i("v"), add(add(next("v"), at_i("c")), at_i("d")))), false},
      {"a difference with a number twice",
       sum_in(n_minus_1(), minus(add(at_i("c"), at_i("v")), at_i("d"))), false},
      // Numbers that fold to no number (inf - inf) mid-block, and negated infinities.
      {"a fold of infinities",
       sum_in(n_minus_1(), add(minus(at_i("v"), next("v")), minus(at_i("f"), next("f")))), true},
      {"an infinity negated", sum_in(var("n"), add(at_i("v"), neg(at_i("f")))), false},
      {"a sum with an infinity negated", sum_in(var("n"), neg(add(at_i("v"), at_i("f")))), true},
      {"variables read as values", sum_in(n_minus_1(), minus(at_i("u"), next("u"))), true},
      // Products and squares of such terms: the records of the product's converted function.
      {"squared differences", sum_in(n_minus_1(), power(minus(at_i("v"), next("v")), lit(2))),
       true},
      {"a difference times itself",
       sum_in(n_minus_1(), mul(minus(at_i("v"), mul(at_i("c"), next("v"))),
                               minus(at_i("v"), mul(at_i("c"), next("v"))))),
       true},
      {"a product whose cross terms cancel",
       sum_in(n_minus_1(), mul(minus(at_i("v"), next("v")), add(at_i("v"), next("v")))), true},
      {"a square with a constant and overflowing data",
       sum_in(n_minus_1(),
              power(add(minus(at_i("v"), mul(at_i("e"), next("v"))), at_i("c")), flt(2.0))),
       true},
      {"data times a sum, -0.0 first",
       sum_in(n_minus_1(), mul(at_i("e"), add(at_i("v"), next("v")))), false},
      {"data times a sum to an infinity",
       sum_in(n_minus_1(), mul(at_i("h"), add(at_i("v"), next("v")))), true},
      {"a difference times a variable",
       sum_in(n_minus_1(), mul(minus(at_i("v"), at_i("c")), next("v"))), true},
      {"a coefficient of the product below 2^-52",
       sum_in(n_minus_1(), power(minus(at_i("v"), mul(at_i("g"), next("v"))), lit(2))), true},
      // A product with a factor of 0 converts to nothing, but the sum stays a function.
      {"a factor of 0 in every term", sum_in(n_minus_1(), mul(lit(0), add(at_i("v"), next("v")))),
       false},
      {"a cube", sum_in(n_minus_1(), power(minus(at_i("v"), next("v")), lit(3))), false},
      {"a square of a repeat", sum_in(var("n"), power(add(at_i("v"), at_i("v")), lit(2))), false},
      {"a product of a pair",
       sum_in(n_minus_1(), mul(add(mul(at_i("v"), next("v")), lit(1)), at_i("v"))), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_as_general(c.expr, env, r, c.records_for_trees);
  }
  // A difference past the data, in the middle of a block: the general evaluation's error.
  expect_same_as_general(sum_in(var("n"), minus(at_i("v"), at("v", {at_i("past")}))), env, r);
}

// An element read of an array of records (`(v + t)[i]`, `(v - t)[i]`): the array evaluated
// once, each element's records from its producer, a block of them at a time. A sum's records are
// its Add chain; a difference's stand for its tree where no variable repeats in it.
TEST(DirectSumBlocks, ElementReadsOfArraysOfRecordsAsTheGeneralEvaluation) {
  const auto element = [](LRef array) { return sub(std::move(array), {bvar(0)}); };
  const auto vu = [] { return add(var("v"), var("t")); };
  struct Case {
    const char* name;
    LRef expr;
    bool records_for_trees;
  };
  const Case cases[] = {
      {"a sum of arrays", sum_in(var("n"), element(vu())), false},
      {"a sum of arrays after a term", add(var("x"), sum_in(var("n"), element(vu()))), false},
      {"a sum of arrays over a block and one more", sum_in(var("block1"), element(vu())), false},
      // A product is a tree too; its records are those of its converted function.
      {"a scaled sum of arrays", sum_in(var("n"), element(mul(var("c"), vu()))), true},
      {"a difference of arrays", sum_in(var("n"), element(minus(var("v"), var("t")))), true},
      {"a negated array", sum_in(var("n"), element(neg(var("v")))), true},
      {"data less an array", sum_in(var("n"), element(minus(var("c"), var("v")))), true},
      {"an array less itself", sum_in(var("n"), element(minus(var("v"), var("v")))), false},
      {"a difference with a repeat",
       sum_in(var("n"), element(minus(var("v"), add(var("t"), var("v"))))), false},
      {"over a filtered range",
       sum_filtered(var("n"), compare(ast::ComparisonOp::Gt, at_i("c"), lit(100)),
                    element(minus(var("v"), var("t")))),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_as_general(c.expr, block_env(), block_resolver(), c.records_for_trees);
  }
  // Past the array's end, in the third block: the general evaluation's error.
  expect_same_as_general(sum_in(var("more"), element(vu())));
}

// Dictionaries read in place by their keys: placeholders and variables keyed by the labels of
// a category label, and dictionaries keyed by integers (read a block at a time).

constexpr std::size_t kEntries = 300;  // more than one block

// A dictionary of the given entries, looked up by a walk of them.
Value dict_of(std::vector<std::pair<containers::SubscriptItem, Value>> entries) {
  auto shared = std::make_shared<const std::vector<std::pair<containers::SubscriptItem, Value>>>(
      std::move(entries));
  auto position = [shared](const containers::Subscript& key) {
    for (std::size_t k = 0; k < shared->size(); ++k)
      if (key.items.size() == 1 && key.items[0] == (*shared)[k].first) return k;
    return shared->size();
  };
  containers::DelayedArray<containers::Subscript> keys(
      containers::Dims{shared->size()},
      containers::array_producer<containers::Subscript>([shared](containers::Index i) {
        return containers::Subscript{{(*shared)[i[0]].first}};
      }));
  return values::dict_value(
      containers::DelayedDict<Value>{std::move(keys),
                                     [shared, position](const containers::Subscript& key) {
                                       return position(key) < shared->size();
                                     },
                                     [shared, position](const containers::Subscript& key) {
                                       return (*shared)[position(key)].second;
                                     }});
}

const std::vector<containers::SubscriptItem>& entry_labels() {
  static const std::vector<containers::SubscriptItem> labels = {
      containers::SubscriptItem::string("red"), containers::SubscriptItem::integer(7),
      containers::SubscriptItem::string("a label longer than a short string"),
      containers::SubscriptItem::string("blue")};
  return labels;
}

std::shared_ptr<MapResolver> entry_resolver() {
  auto r = std::make_shared<MapResolver>();
  const auto& labels = entry_labels();
  r->labels["L"] = labels;
  std::vector<std::pair<containers::SubscriptItem, Value>> weights, variables, products, partial;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    weights.emplace_back(labels[k], k % 2 == 0 ? values::integer_value(static_cast<std::int64_t>(k))
                                               : values::float_value(0.5 + static_cast<double>(k)));
    const Value variable = values::function_value(values::FunctionRepr::dec_var(20 + k));
    variables.emplace_back(labels[k], variable);
    products.emplace_back(
        labels[k], k == 2 ? values::function_value(values::function_mul(
                                values::FunctionRepr::dec_var(1), values::FunctionRepr::dec_var(2)))
                          : variable);
    if (k != 1) partial.emplace_back(labels[k], variable);  // 7 is missing
  }
  // Listed in another order than the labels: the lookups do not walk them in step.
  std::reverse(weights.begin(), weights.end());
  r->values.emplace("w", dict_of(std::move(weights)));
  r->values.emplace("z", dict_of(std::move(variables)));
  r->values.emplace("zz", dict_of(std::move(products)));
  r->values.emplace("part", dict_of(std::move(partial)));
  std::vector<std::pair<containers::SubscriptItem, Value>> by_number, variables_by_number;
  for (std::size_t k = 0; k < kEntries; ++k) {
    const auto key = containers::SubscriptItem::integer(static_cast<std::int64_t>(k));
    by_number.emplace_back(key, k % 3 == 0 ? values::integer_value(static_cast<std::int64_t>(k))
                                           : values::float_value(0.25 * static_cast<double>(k)));
    variables_by_number.emplace_back(
        key, values::function_value(values::FunctionRepr::dec_var(100 + k)));
  }
  r->values.emplace("q", dict_of(std::move(by_number)));
  r->values.emplace("r", dict_of(std::move(variables_by_number)));
  r->values.emplace("x", values::function_value(values::FunctionRepr::dec_var(0)));
  r->values.emplace("n", values::integer_value(static_cast<std::int64_t>(kEntries)));
  r->values.emplace("more", values::integer_value(static_cast<std::int64_t>(kEntries + 10)));
  r->values.emplace("pos", values::integer_value(9));
  return r;
}

typing::TypingEnv entry_env() {
  typing::TypingEnv env;
  env.declare_category_label(name("L"));
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  const auto label = [] { return u(typing::Type::CategoryLabel{ast::located(name("L"))}); };
  const auto nat = [] { return u(typing::static_natural()); };
  env.declare(name("x"), dynamic_float);
  declare_naturals(env, {"n", "more", "pos"});
  env.declare(name("w"), typing::make_total_dict_type(label(), u(static_float)));
  for (const char* variables : {"z", "zz", "part"})
    env.declare(name(variables), typing::make_total_dict_type(label(), u(dynamic_float)));
  env.declare(name("q"), typing::make_total_dict_type(nat(), u(static_float)));
  env.declare(name("r"), typing::make_total_dict_type(nat(), u(dynamic_float)));
  return env;
}

TEST(DirectSumEntries, SameSumAsTheGeneralEvaluation) {
  const LRef labels = e(L::IterCategoryLabels{name("L"), {}});
  const auto over_labels = [&](LRef body) { return sum_in(labels, std::move(body)); };
  const auto over_n = [](LRef body) { return sum_in(var("n"), std::move(body)); };
  struct Case {
    const char* name;
    LRef expr;
    bool ok;
  };
  std::vector<Case> cases;
  cases.push_back({"weight times variable", over_labels(mul(at_i("w"), at_i("z"))), true});
  cases.push_back({"variables alone", over_labels(at_i("z")), true});
  cases.push_back({"a scaled entry", over_labels(mul(lit(3), at_i("z"))), true});
  cases.push_back({"an entry times a scalar", over_labels(mul(at_i("w"), var("x"))), true});
  cases.push_back({"a product among the entries", over_labels(at_i("zz")), true});
  cases.push_back({"a key the dictionary lacks", over_labels(at_i("part")), false});
  cases.push_back({"integer keys, a block at a time", over_n(mul(at_i("q"), at_i("r"))), true});
  cases.push_back({"one entry for every term", over_n(mul(at_i("q"), at("r", {lit(5)}))), true});
  cases.push_back(
      {"the entry at a free name", over_n(mul(at("q", {var("pos")}), at_i("r"))), true});
  cases.push_back({"past the integer keys", sum_in(var("more"), at_i("r")), false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    typing::TypingEnv env = entry_env();
    auto typed = typing::infer_type(env, c.expr);
    auto* ok = std::get_if<typing::ExprRef>(&typed);
    ASSERT_NE(ok, nullptr) << message_of(typed);
    EXPECT_EQ(lower_and_evaluate(entry_resolver(), **ok).has_value(), c.ok);
    expect_same_as_general(c.expr, entry_env(), entry_resolver());
  }
}

}  // namespace
}  // namespace bq::evaluation::testing
