// The shared start and order of two names, read a word at a time, against the same read a byte
// at a time: for every pair of lengths up to past two words and every place the first
// difference can stand (in a whole word, in the bytes past the last one, in none but the
// length), with a difference in a byte above 0x7f too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/constraint_name_order.h"

namespace bq::model {
namespace {

std::size_t shared_start_bytewise(std::string_view a, std::string_view b) {
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return k;
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(ConstraintNameOrder, AgreesWithTheBytesAtEveryPlaceAndLength) {
  const std::string base = "conf_12345_67890_123";  // past two words
  for (std::size_t la = 0; la <= base.size(); ++la) {
    for (std::size_t lb = 0; lb <= base.size(); ++lb) {
      const std::string a = base.substr(0, la);
      for (std::size_t at = 0; at <= std::min(la, lb); ++at) {
        for (const char other : {'A', '\xe9'}) {
          std::string b = base.substr(0, lb);
          if (at < lb) b[at] = other;  // at == lb: they differ only in length
          const std::size_t expected = shared_start_bytewise(a, b);
          EXPECT_EQ(shared_start(a, b), expected) << a << " / " << b;
          EXPECT_EQ(shared_start(b, a), expected) << b << " / " << a;
          EXPECT_EQ(sign(constraint_name_order(a, b)), sign(a.compare(b))) << a << " / " << b;
          EXPECT_EQ(sign(constraint_name_order(b, a)), sign(b.compare(a))) << b << " / " << a;
        }
      }
    }
  }
}

}  // namespace
}  // namespace bq::model
