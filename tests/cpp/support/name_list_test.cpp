#include "support/name_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq::support {
namespace {

TEST(NameList, SortsTheQuotedNamesByTheirBytes) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"x"}, "`x`"},
      {{"b", "a", "ab"}, "`a`, `ab`, `b`"},
      // The backquote follows digits, upper case and the underscore: `x1` before `x`.
      {{"x", "x1"}, "`x1`, `x`"},
      {{"a", "B"}, "`B`, `a`"},
      {{"a", "a_"}, "`a_`, `a`"},
      {{"é", "z"}, "`z`, `é`"},  // bytes, not code points of a locale
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_join_names(c.names), c.expected);
    std::vector<Symbol> symbols;
    for (const std::string& name : c.names) symbols.push_back(Symbol::intern(name));
    EXPECT_EQ(join_sorted_set_entries(symbols), c.expected);
  }
}

}  // namespace
}  // namespace bq::support
