/*
 * Pins the debug text of the container types: the ordered map and set print as filled, here "b"
 * before "a", while the persistent map prints by key.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/debug_containers.h"
#include "support/interner.h"

namespace {

using bq::support::debug_string;
using bq::support::debug_string_alternate;
using bq::support::Symbol;

TEST(DebugContainers, IterationOrderAndCollectionForms) {
  bq::support::OrderedMap<std::string, int> map{{"b", 1}, {"a", 2}};
  bq::support::OrderedSet<Symbol> set{Symbol::intern("b"), Symbol::intern("a")};
  bq::support::PersistentMap<int, std::string> sorted{{2, "x"}, {1, "y"}};
  bq::support::PersistentVector<double> list{1.0, 0.5};
  EXPECT_EQ(debug_string(map), R"({"b": 1, "a": 2})");
  EXPECT_EQ(debug_string(set), R"({"b", "a"})");
  EXPECT_EQ(debug_string(sorted), R"({1: "y", 2: "x"})");
  EXPECT_EQ(debug_string(list), "[1.0, 0.5]");
  // The alternate form gives each element its own line and a trailing comma.
  EXPECT_EQ(debug_string_alternate(set), "{\n    \"b\",\n    \"a\",\n}");
  EXPECT_EQ(debug_string(bq::support::OrderedSet<int>{}), "{}");
}

}  // namespace
