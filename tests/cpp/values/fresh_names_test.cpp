/*
 * Checks how printed names are kept distinct: a push on a ValuePrintEnv returns a level and a
 * text, numbered when the name is already in use.
 */
#include <gtest/gtest.h>

#include <string>

#include "values/value_debug.h"

namespace bq::values {
namespace {

using support::Symbol;

std::string fresh(ValuePrintEnv& env, const char* name) {
  return std::string(fresh_name_push(env, Symbol::intern(name)).second.text());
}

TEST(FreshNames, RepeatedNamesAreNumberedInWidthFiveAndLevelsGrow) {
  ValuePrintEnv env;
  const auto first = fresh_name_push(env, Symbol::intern("x"));
  const auto second = fresh_name_push(env, Symbol::intern("x"));
  const auto third = fresh_name_push(env, Symbol::intern("x"));
  EXPECT_EQ(first.second.text(), "x");
  // The count is padded with spaces to five characters.
  EXPECT_EQ(second.second.text(), "x_    1");
  EXPECT_EQ(third.second.text(), "x_    2");
  EXPECT_EQ(second.first, first.first + 1);
  EXPECT_EQ(third.first, second.first + 1);
  // The pop gives the suffix 2 back for reuse, but the level keeps growing.
  fresh_name_pop(env);
  const auto again = fresh_name_push(env, Symbol::intern("x"));
  EXPECT_EQ(again.second.text(), "x_    2");
  EXPECT_EQ(again.first, third.first + 1);
}

TEST(FreshNames, DistinctNamesAndEmptyPops) {
  ValuePrintEnv env;
  fresh_name_pop(env);
  EXPECT_EQ(fresh(env, "x"), "x");
  EXPECT_EQ(fresh(env, "y"), "y");
  // Three pops for two pushes: the extra one must not upset later names.
  fresh_name_pop(env);
  fresh_name_pop(env);
  fresh_name_pop(env);
  EXPECT_EQ(fresh(env, "x"), "x");
}

TEST(FreshNames, LargeCountsAreWrittenInFull) {
  ValuePrintEnv env;
  // The last of these takes 99999, so the next needs six digits.
  for (int i = 0; i < 100000; ++i) fresh_name_push(env, Symbol::intern("k"));
  EXPECT_EQ(fresh(env, "k"), "k_100000");
}

}  // namespace
}  // namespace bq::values
