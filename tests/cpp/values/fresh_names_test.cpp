#include "values/fresh_names.h"

#include <gtest/gtest.h>

#include <string>

namespace bq::values {
namespace {

using support::Symbol;

std::string shown(FreshNameScope& scope, const char* name) {
  return std::string(scope.push(Symbol::intern(name)).display.text());
}

TEST(FreshNames, RepeatedNamesAreNumberedInWidthFiveAndIdsGrow) {
  FreshNameScope scope;
  const FreshName first = scope.push(Symbol::intern("x"));
  const FreshName second = scope.push(Symbol::intern("x"));
  const FreshName third = scope.push(Symbol::intern("x"));
  EXPECT_EQ(first.display.text(), "x");
  EXPECT_EQ(second.display.text(), "x_    1");
  EXPECT_EQ(third.display.text(), "x_    2");
  EXPECT_EQ(second.id, first.id + 1);
  EXPECT_EQ(third.id, second.id + 1);
  scope.pop();
  const FreshName again = scope.push(Symbol::intern("x"));
  EXPECT_EQ(again.display.text(), "x_    2");
  EXPECT_EQ(again.id, third.id + 1);
}

TEST(FreshNames, DistinctNamesAndEmptyPops) {
  FreshNameScope scope;
  scope.pop();
  EXPECT_EQ(shown(scope, "x"), "x");
  EXPECT_EQ(shown(scope, "y"), "y");
  scope.pop();
  scope.pop();
  scope.pop();
  EXPECT_EQ(shown(scope, "x"), "x");
}

TEST(FreshNames, LargeCountsAreWrittenInFull) {
  FreshNameScope scope;
  for (int i = 0; i < 100000; ++i) scope.push(Symbol::intern("k"));
  EXPECT_EQ(shown(scope, "k"), "k_100000");
}

}  // namespace
}  // namespace bq::values
