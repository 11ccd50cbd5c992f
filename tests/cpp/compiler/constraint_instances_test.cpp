// Evaluated constraint instances into OMMX constraints: orientation of the difference, names,
// subscripts and "forall" parameters, ids from the namespace and the errors on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compiler/problem/constraint_instances.h"
#include "compiler_test_support.h"
#include "diagnostics/records/compiler_error.h"
#include "values/function_builders.h"

namespace bq::compiler {
namespace {

using values::ConstraintSense;
using values::FunctionRepr;
namespace vt = values::test;

// "c" for a constant, "a*x<id> + ... + c" for a linear function.
std::string function_text(const ommx::v1::Function& f) {
  // The casts drop any fraction (0.5 would print as 0) and need finite values that fit an int, so
  // compare only small whole coefficients through this text.
  if (const auto* c = std::get_if<double>(&f.value)) return std::to_string(static_cast<int>(*c));
  const auto* linear = std::get_if<ommx::v1::Linear>(&f.value);
  if (linear == nullptr) return "other";
  std::string out;
  for (const auto& term : linear->terms)
    out +=
        std::to_string(static_cast<int>(term.coefficient)) + "*x" + std::to_string(term.id) + " + ";
  return out + std::to_string(static_cast<int>(linear->constant));
}

using testing::derived;

// The default empty subscript stands for a single constraint, one without "forall" parameters.
std::vector<ConstraintInstance> one(FunctionRepr left, FunctionRepr right,
                                    ConstraintSubscript subscript = {}) {
  std::vector<ConstraintInstance> out;
  out.push_back(ConstraintInstance{std::move(subscript), std::move(left), std::move(right)});
  return out;
}

// Each function is compared with zero. For <= and == it is left - right; for >= the sides swap, so
// x >= 3 becomes 3 - x <= 0, shown as "-1*x0 + 3". With two constants no linear part is left: 2 <=
// 5 gives the bare constant 2 - 5 = -3.
TEST(ConstraintInstances, DifferenceAndEquality) {
  struct Case {
    std::string what;
    ConstraintSense sense;
    FunctionRepr left;
    FunctionRepr right;
    ommx::v1::Equality equality;
    std::string function;
  };
  std::vector<Case> cases;
  cases.push_back({"x <= 3", ConstraintSense::LessThanEqual, vt::var(0), vt::int_fn(3),
                   ommx::v1::Equality::LessThanOrEqualToZero, "1*x0 + -3"});
  cases.push_back({"x >= 3", ConstraintSense::GreaterThanEqual, vt::var(0), vt::int_fn(3),
                   ommx::v1::Equality::LessThanOrEqualToZero, "-1*x0 + 3"});
  cases.push_back({"x == 3", ConstraintSense::Equal, vt::var(0), vt::int_fn(3),
                   ommx::v1::Equality::EqualToZero, "1*x0 + -3"});
  cases.push_back({"2 <= 5", ConstraintSense::LessThanEqual, vt::int_fn(2), vt::int_fn(5),
                   ommx::v1::Equality::LessThanOrEqualToZero, "-3"});
  // Taken by non-const reference because both sides are moved out below; the texts, sense and
  // equality stay usable for the checks.
  for (Case& c : cases) {
    // Every case registers the same name, definition and empty subscript, so a shared namespace
    // would treat them as one constraint compiled again.
    ConstraintNamespace ns;
    auto got = register_constraint_instances(ns, "c", derived("c"), c.sense,
                                             one(std::move(c.left), std::move(c.right)));
    ASSERT_TRUE(got) << c.what;
    ASSERT_EQ(got->size(), 1u);
    const ommx::v1::Constraint& constraint = (*got)[0].second;
    EXPECT_EQ(constraint.equality, c.equality) << c.what;
    EXPECT_EQ(function_text(constraint.function), c.function) << c.what;
    EXPECT_EQ(constraint.name, std::optional<std::string>("c"));
    EXPECT_TRUE(constraint.subscripts.empty());
    EXPECT_TRUE(constraint.parameters.empty());
  }
}

TEST(ConstraintInstances, SubscriptsAndParametersOfEveryInstance) {
  ConstraintNamespace ns;
  std::vector<ConstraintInstance> instances;
  // The pairs arrive as (0,0), (0,1), (1,0), (1,1), with variable ids 0 to 3 from 2 * i + j, so
  // index 2 below is the pair (1, 0).
  for (std::int64_t i = 0; i < 2; ++i)
    for (std::int64_t j = 0; j < 2; ++j)
      instances.push_back({{SubscriptItem::integer(i), SubscriptItem::integer(j)},
                           vt::var(static_cast<std::uint64_t>(2 * i + j)),
                           vt::int_fn(1)});
  // Keeps to two items like the pairs above, since one name accepts a single subscript count.
  instances.push_back(
      {{SubscriptItem::string("a"), SubscriptItem::floating(0.5)}, vt::var(9), vt::int_fn(1)});
  auto got = register_constraint_instances(ns, "t", derived("t"), ConstraintSense::LessThanEqual,
                                           std::move(instances));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 5u);
  // Ids start at 0 in a new namespace and follow the order of the instances, so here each id
  // equals its position.
  for (std::uint64_t k = 0; k < 5; ++k) EXPECT_EQ((*got)[k].first, k);
  const ommx::v1::Constraint& c10 = (*got)[2].second;
  EXPECT_EQ(c10.subscripts, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(c10.parameters, (ommx::v1::StringMap{{"forall.0", "1"}, {"forall.1", "0"}}));
  const ommx::v1::Constraint& text = (*got)[4].second;
  // Items that are not integers get a rank by first appearance, counted separately at each
  // position: "a" is the first at position 0 and 0.5 the first at position 1, hence {0, 0}. The
  // pair (0, 0) has the same OMMX subscripts, so only the parameters tell the two instances apart.
  EXPECT_EQ(text.subscripts, (std::vector<std::int64_t>{0, 0}));
  // A text keeps its quotes in the parameters, which separates the text "1" from the integer 1.
  EXPECT_EQ(text.parameters, (ommx::v1::StringMap{{"forall.0", "\"a\""}, {"forall.1", "0.5"}}));
}

TEST(ConstraintInstances, Failures) {
  ConstraintNamespace ns;
  // Asserted because the conflict below depends on this definition being registered first.
  ASSERT_TRUE(register_constraint_instances(ns, "c", derived("one"), ConstraintSense::Equal,
                                            one(vt::var(0), vt::int_fn(0))));
  // Name, subscript and both sides equal those of the first call; the definition's source alone
  // differs, and that is enough for a refusal.
  auto conflict = register_constraint_instances(ns, "c", derived("two"), ConstraintSense::Equal,
                                                one(vt::var(0), vt::int_fn(0)));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(diagnostics::compiler_error_code(*conflict.error().error).number, 302u);
  // Registration adds no step of its own to the call stack on this failure.
  EXPECT_TRUE(conflict.error().call_stack.items.empty());

  // Uses the new name "d" so that the definition conflict on "c" cannot come first; the error then
  // comes from the infinite coefficient of x0.
  auto infinite = register_constraint_instances(
      ns, "d", derived("d"), ConstraintSense::Equal,
      one(vt::mul(vt::float_fn(std::numeric_limits<double>::infinity()), vt::var(0)),
          vt::int_fn(0)));
  ASSERT_FALSE(infinite);
  EXPECT_EQ(diagnostics::compiler_error_code(*infinite.error().error).number, 509u);
}

}  // namespace
}  // namespace bq::compiler
