/*
 * Compares lists of values with a bound, passing the same items as a vector, as a stream and as an
 * array. over_all_forms reduces each result to an Outcome, expects the three to agree and returns
 * the first, which the table test then holds against its row.
 */
#include "values/all_values_compare.h"

#include <gtest/gtest.h>

#include <vector>

#include "containers/delayed_array.h"
#include "values/value_builders.h"
#include "values/value_streams.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::ComparisonOp;
using numbers::Number;

// The test over the three container forms, which must agree.
struct Outcome {
  // A failed read leaves this false too, so the error text is what separates it from a comparison
  // that does not hold.
  bool holds = false;
  std::string error;
};

Outcome over_all_forms(ComparisonOp op, Number bound, const std::vector<Value>& items) {
  const auto read = [](const EvalResult<bool>& r) {
    return r ? Outcome{*r, ""} : Outcome{false, message(r.error())};
  };
  const Outcome from_span = read(all_values_compare(op, bound, items));
  auto stream = tensor_elements(containers::from_vec(items));
  const Outcome from_stream = read(all_values_compare(op, bound, *stream));
  const Outcome from_array = read(instance_list_to_values(op, bound, containers::from_vec(items)));
  EXPECT_EQ(from_span.holds, from_stream.holds);
  EXPECT_EQ(from_span.error, from_stream.error);
  EXPECT_EQ(from_span.holds, from_array.holds);
  EXPECT_EQ(from_span.error, from_array.error);
  return from_span;
}

TEST(AllValuesCompare, EveryElementAgainstTheBound) {
  struct Case {
    ComparisonOp op;
    Number bound;
    std::vector<Value> items;
    bool holds;
    std::string error;
  };
  // The empty list holds because no element breaks the bound, and -0.0 passes >= 0.0 because the
  // two zeros compare equal.
  const Case cases[] = {
      {ComparisonOp::Leq, Number::integer(3), {I(1), F(2.5), I(3)}, true, ""},
      {ComparisonOp::Leq, Number::integer(3), {I(1), I(4), I(2)}, false, ""},
      {ComparisonOp::Geq, Number::floating(0.0), {I(0), F(-0.0)}, true, ""},
      {ComparisonOp::Eql, Number::integer(1), {F(1.0), I(1)}, true, ""},
      {ComparisonOp::Neq, Number::integer(1), {I(2), I(1)}, false, ""},
      {ComparisonOp::Leq, Number::integer(3), {}, true, ""},
      // A failing element ends the test before a later element that cannot be read.
      {ComparisonOp::Leq, Number::integer(3), {I(9), S("a")}, false, ""},
      {ComparisonOp::Leq,
       Number::integer(3),
       {I(1), S("a")},
       false,
       "Could not convert value from string to Constant"},
      {ComparisonOp::Leq, Number::integer(3), {I(1), failing("bad element")}, false, "bad element"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = over_all_forms(c.op, c.bound, c.items);
    EXPECT_EQ(outcome.holds, c.holds);
    // The expected text need only occur in the message, and an empty one occurs in every message.
    // The check below therefore keeps an unexpected error from passing in a row that expects none.
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.empty(), c.error.empty()) << outcome.error;
  }
}

}  // namespace
}  // namespace bq::values
