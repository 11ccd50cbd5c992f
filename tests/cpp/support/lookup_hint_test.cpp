// Hints of lookups walked at once: each hint keeps its own position, and each thread its own,
// however many threads walk one hint (a family's parts evaluated in parallel).
#include "support/lookup_hint.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace bq::support {
namespace {

TEST(LookupHint, HintsUsedTogetherKeepTheirOwnPositions) {
  LookupHint dictionary;
  LookupHint variable;
  EXPECT_EQ(dictionary.near(), 0u);
  dictionary.found(7);
  variable.found(3);
  EXPECT_EQ(dictionary.near(), 7u);
  EXPECT_EQ(variable.near(), 3u);
  dictionary.found(static_cast<std::size_t>(-1));  // not found: the hint stays
  EXPECT_EQ(dictionary.near(), 7u);
  const LookupHint fresh;
  EXPECT_EQ(fresh.near(), 0u);
}

TEST(LookupHint, EveryThreadWalksItsOwnRun) {
  LookupHint hint;
  hint.found(1);
  constexpr std::size_t kThreads = 24;  // more than the cores of most machines
  std::vector<std::size_t> seen(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&hint, &seen, t] {
      const std::size_t start = hint.near();  // nothing this thread found yet
      for (std::size_t k = 0; k < 10000; ++k) hint.found(t * 100000 + k);
      seen[t] = start == 0 ? hint.near() : static_cast<std::size_t>(-1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], t * 100000 + 9999) << t;
  EXPECT_EQ(hint.near(), 1u);
}

}  // namespace
}  // namespace bq::support
