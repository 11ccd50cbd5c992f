// A list moved into a lower free block of the main heap keeps its elements; a list too short or
// too long to be moved stays where it is (a short one gives up a long block it holds), and a
// block mapped apart from the heap is never lower.
#include "support/settled_low.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/allocator_thresholds.h"
#include "support/grown_unwritten.h"

#if defined(__GLIBC__) && defined(__linux__)
#include <sys/mman.h>
#endif

namespace bq::support {
namespace {

struct SettledTerm {
  std::uint64_t id;
  double coefficient;
};
using Term = SettledTerm;
using Terms = std::vector<Term, GrownUnwritten<Term>>;

Terms numbered(std::size_t count) {
  Terms terms;
  terms.reserve(count);
  for (std::size_t k = 0; k < count; ++k) terms.push_back({k, 0.5 * static_cast<double>(k)});
  return terms;
}

void expect_numbered(const Terms& terms, std::size_t count) {
  ASSERT_EQ(terms.size(), count);
  for (std::size_t k = 0; k < count; ++k) {
    ASSERT_EQ(terms[k].id, k);
    ASSERT_EQ(terms[k].coefficient, 0.5 * static_cast<double>(k));
  }
}

// The sanitizers' allocators keep heaps of their own, not glibc's main heap.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
TEST(SettleLow, ListGoesIntoTheFreeBlockBelowIt) {
  settle_allocator_thresholds();  // blocks of megabytes from the heap, not mapped apart
  constexpr std::size_t kCount = std::size_t{1} << 17;  // 2 MiB of terms
  void* below = std::malloc(2 * kCount * sizeof(Term));
  ASSERT_NE(below, nullptr);
  Terms terms = numbered(kCount);
  void* above = std::malloc(std::size_t{1} << 20);  // keeps the list off the heap's top
  ASSERT_NE(above, nullptr);
  if (!lower_in_main_heap(below, terms.data())) {
    std::free(above);
    std::free(below);
    GTEST_SKIP() << "the allocator placed the blocks otherwise";
  }
  std::free(below);
  const Term* before = terms.data();
  settle_low(terms);
  EXPECT_TRUE(lower_in_main_heap(terms.data(), before));
  expect_numbered(terms, kCount);
  std::free(above);
}
#endif

TEST(SettleLow, ListsShorterOrLongerThanTheMovedOnesStay) {
  settle_allocator_thresholds();
  for (const std::size_t count : {std::size_t{1000}, (kSettledLowBelow / sizeof(Term)) + 1}) {
    SCOPED_TRACE(count);
    void* below = std::malloc(2 * count * sizeof(Term));
    ASSERT_NE(below, nullptr);
    Terms terms = numbered(count);
    std::free(below);  // room below the list that a move could take
    const Term* before = terms.data();
    settle_low(terms);
    EXPECT_EQ(terms.data(), before);
    expect_numbered(terms, count);
  }
}

TEST(SettleLow, ShortListGivesUpTheLongBlockItHolds) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{10}}) {
    SCOPED_TRACE(count);
    Terms terms = numbered(count);
    terms.reserve(kSettledLowFrom / sizeof(Term));
    settle_low(terms);
    EXPECT_EQ(terms.capacity(), count);
    expect_numbered(terms, count);
  }
  // A block as long as the lists left where they are is kept too.
  Terms terms = numbered(10);
  terms.reserve(kSettledLowBelow / sizeof(Term));
  const Term* before = terms.data();
  settle_low(terms);
  EXPECT_EQ(terms.data(), before);
  expect_numbered(terms, 10);
}

#if defined(__linux__)
TEST(SettleLow, BlocksMappedApartAreNoLower) {
  constexpr std::size_t kBytes = std::size_t{4} << 20;
  void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  int on_stack = 0;
  EXPECT_FALSE(lower_in_main_heap(mapped, &on_stack));
  EXPECT_FALSE(lower_in_main_heap(&on_stack, mapped));
  munmap(mapped, kBytes);
}
#endif

}  // namespace
}  // namespace bq::support
