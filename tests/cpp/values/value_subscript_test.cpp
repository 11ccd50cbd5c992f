#include "values/value_subscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_builders.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)

containers::Subscript pair_key(std::int64_t i, std::string s) {
  return containers::Subscript{
      {containers::SubscriptItem::integer(i), containers::SubscriptItem::string(std::move(s))}};
}

TEST(SubscriptTuple, TakesTheItemAtThePosition) {
  const Value t = tuple_value({I(1), S("a"), F(2.5)});
  EXPECT_EQ(text(subscript_tuple(t, {I(1)})), "a");
  EXPECT_EQ(text(subscript_tuple(t, {F(2.0), I(99)})), "2.5f");
  EXPECT_EQ(text(subscript_tuple(t, {})), "(1, a, 2.5f)");
  EXPECT_EQ(text(subscript_tuple(t, {I(-1)})),
            "error: Could not convert value from negative integer -1 to usize");
  EXPECT_EQ(value_kind_name(*subscript_tuple(unknown(), {I(0)})), "subscript");
}

TEST(SubscriptDict, LooksTheKeyUp) {
  const Value d = dict({{key("a"), I(1)}, {pair_key(0, "b"), I(2)}});
  struct Row {
    std::vector<Value> subscripts;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {{S("a")}, "1"},
      {{I(0), S("b")}, "2"},
      {{tuple_value({F(0.0), S("b")})}, "2"},
      {{S("z")}, "error: Dict key `String(\"z\")` was not found in the dict."},
      {{I(1), S("b")},
       "error: Dict key `Tuple(Tuple([Constant(Integer(1)), String(\"b\")]))` was not found in "
       "the dict."},
      {{bool_value(true)}, "error: Could not convert value from boolean to subscript item"},
      {{F(0.5)}, "error: Could not convert value from float to subscript item"},
      {{failing("lost")}, "error: Internal error: lost."},
  };
  for (const Row& row : rows) EXPECT_EQ(text(subscript_dict(d, row.subscripts)), row.expected);
  EXPECT_EQ(text(subscript_dict(I(3), {S("a")})),
            "error: Could not convert value from integer to Dict");
  EXPECT_EQ(value_kind_name(*subscript_dict(unknown(), {S("a")})), "subscript");
}

}  // namespace
}  // namespace bq::values
