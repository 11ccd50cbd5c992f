// A plain map accumulating terms the way OMMX functions must: one checked sum per add, in
// order; what term lists and function arithmetic are compared with.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <string>

#include "ommx/term_list.h"

namespace bq::ommx {

// The accumulation every term list must match: one checked sum per add, in order.
template <class Key>
struct ReferenceTerms {
  std::map<Key, double> terms;
  double constant = 0.0;

  CoefficientResult add(const Key& key, double c) {
    if (std::isnan(c)) return std::unexpected(CoefficientError::Nan);
    if (std::isinf(c)) return std::unexpected(CoefficientError::Infinite);
    if (c == 0.0) return {};
    auto [it, inserted] = terms.try_emplace(key, c);
    if (inserted) return {};
    const double sum = it->second + c;
    if (sum == 0.0) {
      terms.erase(it);
    } else if (std::isinf(sum)) {
      return std::unexpected(CoefficientError::Infinite);
    } else {
      it->second = sum;
    }
    return {};
  }
};

// Same keys in the same order, coefficients equal bit for bit.
template <class Key>
void expect_same(SortedTerms<Key> sorted, const ReferenceTerms<Key>& reference,
                 const std::string& context) {
  ASSERT_EQ(sorted.size(), reference.terms.size()) << context;
  auto it = reference.terms.begin();
  for (const auto& [key, c] : sorted) {
    EXPECT_TRUE(key == it->first) << context;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c), std::bit_cast<std::uint64_t>(it->second))
        << context << ": " << c << " vs " << it->second;
    ++it;
  }
}

}  // namespace bq::ommx
