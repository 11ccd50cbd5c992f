/*
 * Checks symbolic arithmetic on FunctionRepr: the shapes that come from combining functions, the
 * folding of constants, and the equality, hash, cloning and printing of the results. Two sets of
 * builders are at work: add, mul and un leave constants as written, while function_add,
 * combine_functions and their relatives fold two constants where they can. Most tests are tables
 * that pair a built function with the text expected from shown, so a change to the debug output
 * breaks them as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ommx/messages.h"
#include "support/debug_writer.h"
#include "values/function_builders.h"
#include "values/sum_chain.h"

namespace bq::values {
namespace {

using ast::BinaryNumericOp;
using ast::UnaryNumericOp;
using numbers::Number;

using namespace test;  // NOLINT(google-build-using-namespace)

// Debug forms of the variables 0, 1 and 2, from which the expected texts are put together.
const std::string X = "DecVar(DecisionVarId(0))";
const std::string Y = "DecVar(DecisionVarId(1))";
const std::string Z = "DecVar(DecisionVarId(2))";

// A chain nested under the same operator joins its parent's list, whichever side it is on, with
// operands left to right and repeats kept. A chain under another operator stays a node of its own:
// (x0 + x1) * (x0 + x1) is a Mul of two Adds.
TEST(FunctionArith, AssociativeChainsFlattenAndKeepTheirOrder) {
  struct Case {
    FunctionRepr f;
    std::string form;
  };
  Case cases[] = {
      {add(add(var(0), var(1)), var(2)), "AssocOp(Add, [" + X + ", " + Y + ", " + Z + "])"},
      {add(var(0), add(var(1), var(2))), "AssocOp(Add, [" + X + ", " + Y + ", " + Z + "])"},
      {add(add(var(0), var(1)), add(var(2), var(0))),
       "AssocOp(Add, [" + X + ", " + Y + ", " + Z + ", " + X + "])"},
      {mul(add(var(0), var(1)), add(var(0), var(1))), "AssocOp(Mul, [AssocOp(Add, [" + X + ", " +
                                                          Y + "]), AssocOp(Add, [" + X + ", " + Y +
                                                          "])])"},
      {function_min(var(0), function_min(var(1), var(2))),
       "AssocOp(Min, [" + X + ", " + Y + ", " + Z + "])"},
      // Constants are not merged inside a chain.
      {add(add(int_fn(2), var(0)), int_fn(3)),
       "AssocOp(Add, [Constant(Integer(2)), " + X + ", Constant(Integer(3))])"},
      // Subtraction never flattens.
      {function_sub(function_sub(var(0), var(1)), var(2)),
       "NonAssocBinary(Sub, NonAssocBinary(Sub, " + X + ", " + Y + "), " + Z + ")"},
      {function_add(int_fn(2), var(0)), "AssocOp(Add, [Constant(Integer(2)), " + X + "])"},
      // Products keep their order; terms of other shapes keep their place when chains join.
      {add(add(mul(int_fn(2), var(0)), mul(var(0), var(1))),
           add(mul(var(1), float_fn(0.5)), un(UnaryNumericOp::Sin, var(2)))),
       "AssocOp(Add, [AssocOp(Mul, [Constant(Integer(2)), " + X + "]), AssocOp(Mul, [" + X + ", " +
           Y + "]), AssocOp(Mul, [" + Y + ", Constant(Float(0.5))]), Unary(Sin, " + Z + ")])"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.f), c.form);
}

// A chain with room to spare, as a long sum is built.
template <class... Terms>
FunctionRepr roomy_chain(Terms... terms) {
  FunctionRepr::Sum chain;
  // The eight spare slots leave room for the two terms of the shorter chain that the cases join to
  // this one. The comma fold below appends the terms from left to right.
  chain.terms.reserve(sizeof...(terms) + 8);
  (sum_append(chain, std::move(terms)), ...);
  return FunctionRepr::sum(std::move(chain));
}

// The right chain is longer and has spare capacity, so its storage is a natural one to reuse when
// the two join. Even then the terms of the left chain must come first, because their order shows
// in the result.
TEST(FunctionArith, AShortChainBeforeALongOneKeepsItsPlace) {
  const std::string sin = "Unary(Sin, " + Z + ")";
  struct Case {
    FunctionRepr f;
    std::string form;
  };
  std::vector<Case> cases;
  // A lambda and not a shared object: add takes its operands by value, so each case needs a chain
  // of its own.
  auto long_chain = [] { return roomy_chain(var(2), int_fn(4), mul(float_fn(0.5), var(1))); };
  // Starts at the comma after the left chain's terms and closes both the list and the node, so a
  // case adds only its own beginning.
  const std::string long_form =
      ", " + Z + ", Constant(Integer(4)), AssocOp(Mul, [Constant(Float(0.5)), " + Y + "])])";
  cases.push_back(
      {add(add(var(0), var(1)), long_chain()), "AssocOp(Add, [" + X + ", " + Y + long_form});
  // A term of another shape in either chain: appended as always.
  cases.push_back({add(add(var(0), un(UnaryNumericOp::Sin, var(2))), long_chain()),
                   "AssocOp(Add, [" + X + ", " + sin + long_form});
  cases.push_back(
      {add(add(var(0), var(1)), roomy_chain(un(UnaryNumericOp::Sin, var(2)), var(0), var(1))),
       "AssocOp(Add, [" + X + ", " + Y + ", " + sin + ", " + X + ", " + Y + "])"});
  for (const auto& c : cases) EXPECT_EQ(shown(c.f), c.form);
}

TEST(FunctionArith, TwoConstantsFold) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    FunctionRepr f;
    const char* form;
  };
  // An integer result that does not fit goes over to float: the largest int64 plus 1 gives 2^63,
  // printed as 9.223372036854776e18. Undefined results such as inf - inf, inf * 0, 5 rem 0 and the
  // square root of -4 stay symbolic, while 1 / 0 folds to infinity. When max compares equal
  // numbers the first operand wins with its kind, so max(1, 1.0) is an integer and max(1.0, 1) a
  // float.
  Case cases[] = {
      {function_add(int_fn(kMax), int_fn(1)), "Constant(Float(9.223372036854776e18))"},
      {function_mul(int_fn(3), int_fn(4)), "Constant(Integer(12))"},
      {function_add(int_fn(2), float_fn(0.5)), "Constant(Float(2.5))"},
      {function_sub(float_fn(inf), float_fn(inf)),
       "NonAssocBinary(Sub, Constant(Float(inf)), Constant(Float(inf)))"},
      {function_mul(float_fn(inf), int_fn(0)),
       "AssocOp(Mul, [Constant(Float(inf)), Constant(Integer(0))])"},
      {combine_functions(BinaryNumericOp::Div, int_fn(7), int_fn(2)), "Constant(Float(3.5))"},
      {combine_functions(BinaryNumericOp::Div, int_fn(1), int_fn(0)), "Constant(Float(inf))"},
      {combine_functions(BinaryNumericOp::Rem, int_fn(5), int_fn(0)),
       "NonAssocBinary(Rem, Constant(Integer(5)), Constant(Integer(0)))"},
      {combine_functions(BinaryNumericOp::Pow, int_fn(2), int_fn(64)),
       "Constant(Float(1.8446744073709552e19))"},
      {function_max(int_fn(1), float_fn(1.0)), "Constant(Integer(1))"},
      {function_max(float_fn(1.0), int_fn(1)), "Constant(Float(1.0))"},
      {function_min(int_fn(3), float_fn(-2.5)), "Constant(Float(-2.5))"},
      {function_unary(UnaryNumericOp::Sqrt, int_fn(-4)), "Unary(Sqrt, Constant(Integer(-4)))"},
      {function_unary(UnaryNumericOp::Sqrt, int_fn(4)), "Constant(Float(2.0))"},
      {function_unary(UnaryNumericOp::Floor, float_fn(0.5)), "Constant(Integer(0))"},
      {function_unary(UnaryNumericOp::Neg, function_unary(UnaryNumericOp::Neg, var(0))),
       "Unary(Neg, Unary(Neg, DecVar(DecisionVarId(0))))"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.f), c.form);
}

// A comparison turns into one function compared with zero. There is no "greater" form among the
// results: x0 >= x1 swaps its sides and becomes x1 - x0 <= 0. For constants, 2 >= 5 gives 5 - 2 =
// 3, and 3 <= 0 is false just as the original comparison is.
TEST(FunctionArith, ComparisonsBecomeConstraintFunctions) {
  using ommx::v1::Equality;
  struct Case {
    ConstraintSense sense;
    FunctionRepr lhs;
    FunctionRepr rhs;
    Equality equality;
    std::string form;
  };
  Case cases[] = {
      {ConstraintSense::Equal, var(0), var(1), Equality::EqualToZero,
       "NonAssocBinary(Sub, " + X + ", " + Y + ")"},
      {ConstraintSense::LessThanEqual, var(0), var(1), Equality::LessThanOrEqualToZero,
       "NonAssocBinary(Sub, " + X + ", " + Y + ")"},
      {ConstraintSense::GreaterThanEqual, var(0), var(1), Equality::LessThanOrEqualToZero,
       "NonAssocBinary(Sub, " + Y + ", " + X + ")"},
      {ConstraintSense::GreaterThanEqual, int_fn(2), int_fn(5), Equality::LessThanOrEqualToZero,
       "Constant(Integer(3))"},
  };
  for (auto& c : cases) {
    // The operands are moved out of the case, which is why the loop takes it by non-const
    // reference; do not read c.lhs or c.rhs after this.
    auto [equality, f] = oriented_difference(c.sense, std::move(c.lhs), std::move(c.rhs));
    EXPECT_EQ(equality, c.equality);
    EXPECT_EQ(shown(f), c.form);
  }
}

// These names are separate from the debug forms: a variable is "DecisionVar" here but "DecVar" in
// the text from shown.
TEST(FunctionRepr, KindNames) {
  EXPECT_EQ(function_kind_name(var(0)), "DecisionVar");
  EXPECT_EQ(function_kind_name(int_fn(1)), "Constant");
  EXPECT_EQ(function_kind_name(function_unary(UnaryNumericOp::Sin, var(0))), "Unary operator");
  EXPECT_EQ(function_kind_name(function_sub(var(0), var(1))), "binary operator");
  EXPECT_EQ(function_kind_name(function_add(var(0), var(1))), "associative operation");
}

TEST(FunctionRepr, EqualityAndHash) {
  auto sum = [](FunctionRepr a, FunctionRepr b) {
    return function_add(std::move(a), std::move(b));
  };
  struct Case {
    FunctionRepr a;
    FunctionRepr b;
    bool equal;
  };
  Case cases[] = {
      {sum(var(0), int_fn(2)), sum(var(0), float_fn(2.0)), true},
      {sum(mul(int_fn(2), var(0)), var(1)), sum(mul(float_fn(2.0), var(0)), var(1)), true},
      {sum(mul(int_fn(2), var(0)), var(1)), sum(mul(var(0), int_fn(2)), var(1)), false},
      {sum(mul(int_fn(2), var(0)), var(1)), sum(mul(int_fn(2), var(1)), var(1)), false},
      {sum(int_fn(1), mul(var(0), var(1))), sum(int_fn(1), mul(var(0), var(1))), true},
      {sum(int_fn(1), mul(var(0), var(1))), sum(int_fn(1), mul(var(0), var(2))), false},
      {sum(var(0), mul(int_fn(1), var(0))), sum(var(0), var(0)), false},
      // Joined chains renumber their other terms.
      {sum(sum(mul(var(0), var(1)), var(2)), sum(mul(var(1), var(1)), int_fn(3))),
       sum(sum(sum(mul(var(0), var(1)), var(2)), mul(var(1), var(1))), int_fn(3)), true},
      {float_fn(0.0), float_fn(-0.0), true},
      {sum(var(0), var(1)), sum(var(1), var(0)), false},
      {sum(var(0), var(1)), function_mul(var(0), var(1)), false},
      {sum(sum(var(0), var(1)), var(2)), sum(var(0), var(1)), false},
      {function_sub(var(0), var(1)), function_sub(var(0), var(1)), true},
      {function_sub(var(0), var(1)), function_sub(var(0), var(2)), false},
      {function_unary(UnaryNumericOp::Sin, var(0)), function_unary(UnaryNumericOp::Cos, var(0)),
       false},
      {var(3), int_fn(3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(function_repr_eq(c.a, c.b), c.equal) << shown(c.a) << " vs " << shown(c.b);
    // Equal functions must hash alike, whereas unequal ones may collide, so nothing is asked of
    // their hashes.
    if (c.equal) {
      EXPECT_EQ(hash_function_repr(c.a), hash_function_repr(c.b)) << shown(c.a);
    }
  }
  // abs(x4) + (x0 - 1.5) holds a variable, a constant, a unary, a binary and an associative node,
  // so the clone has to copy each of these kinds.
  auto f = sum(function_unary(UnaryNumericOp::Abs, var(4)), function_sub(var(0), float_fn(1.5)));
  auto copy = f.clone();
  EXPECT_TRUE(function_repr_eq(f, copy));
  EXPECT_EQ(shown(f), shown(copy));
}

// The source of each move lies inside the destination, so the assignment has to take it out before
// the old tree is destroyed. From (x0 - x1) * x2 the first move keeps x0 - x1, and the second
// keeps its right operand, x1.
TEST(FunctionRepr, AssignmentFromItsOwnSubtree) {
  FunctionRepr f = function_mul(function_sub(var(0), var(1)), var(2));
  // This reference points into f and dangles after the next assignment, so it must not be used
  // again.
  auto& terms = std::get<FunctionRepr::AssocOp>(f.node()).terms;
  f = std::move(terms[0]);
  EXPECT_EQ(shown(f), "NonAssocBinary(Sub, " + X + ", " + Y + ")");
  f = std::move(*std::get<FunctionRepr::NonAssocBinary>(f.node()).rhs);
  EXPECT_EQ(shown(f), Y);
}

// The multi-line layout indents four spaces per level and ends each nested entry with a comma, but
// leaves none after the outermost parenthesis.
TEST(FunctionRepr, AlternateDebugLayout) {
  EXPECT_EQ(support::debug_string_alternate(function_add(var(0), int_fn(2))),
            "AssocOp(\n"
            "    Add,\n"
            "    [\n"
            "        DecVar(\n"
            "            DecisionVarId(\n"
            "                0,\n"
            "            ),\n"
            "        ),\n"
            "        Constant(\n"
            "            Integer(\n"
            "                2,\n"
            "            ),\n"
            "        ),\n"
            "    ],\n"
            ")");
}

}  // namespace
}  // namespace bq::values
