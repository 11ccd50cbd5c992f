#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/symbol_order.h"
#include "support/unicode_lower_case.h"

namespace bq::support {
namespace {

std::vector<std::string> sorted_by_name_order(std::vector<std::string> names) {
  std::vector<Symbol> symbols;
  for (const std::string& name : names) symbols.push_back(Symbol::intern(name));
  std::stable_sort(symbols.begin(), symbols.end(), name_order_less);
  std::vector<std::string> out;
  for (Symbol s : symbols) out.emplace_back(s.text());
  return out;
}

TEST(NameOrder, ComparesCaseInsensitivelyThenByBytes) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"b", "A", "a", "B"}, {"A", "a", "B", "b"}},
      {{"cherry", "Banana", "apple"}, {"apple", "Banana", "cherry"}},
      {{"x", "X"}, {"X", "x"}},
      {{"ab", "a", "A_"}, {"a", "A_", "ab"}},  // a prefix first; "_" sorts before "b"
      // Beyond ASCII: the lower case of É is é, so É sorts with é and before f.
      {{"f", "é", "É"}, {"f", "É", "é"}},
      {{"ΣΑ", "σβ"}, {"ΣΑ", "σβ"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted_by_name_order(c.names), c.expected);
  EXPECT_FALSE(name_order_less(Symbol::intern("a"), Symbol::intern("a")));
}

TEST(UnicodeLowerCase, FollowsTheFullMapping) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"AbC_1", "abc_1"},
      {"ÀÉÎ", "àéî"},
      {"ĀĂ", "āă"},        // runs of alternating upper and lower case
      {"İ", "i\xcc\x87"},  // one code point becomes two
      {"ΟΔΟΣ", "οδος"},    // a final capital sigma
      {"ΣΑ", "σα"},        // not final: nothing cased before it
      {"ΑΣ.", "ας."},      // final: "." is case-ignorable
      {"ΑΣ.Β", "ασ.β"},    // not final: a cased letter follows past the "."
      {"Ⅻ", "ⅻ"},          // letterlike numbers have case too
      {"ǅ", "ǆ"},          // title case
      {"\xff"
       "A",
       "\xff"
       "a"},  // a byte that starts no sequence is copied
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_lower(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace bq::support
