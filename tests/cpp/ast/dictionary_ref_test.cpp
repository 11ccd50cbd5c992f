// The one-word holder of typing dictionaries: copies share the record, it dies with the last
// holder whichever order they go in (on other threads too), moves and assignments to itself leave
// the count right, and a typed annotation carrying one is one word wider than one without.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "ast/dictionary.h"
#include "ast/phase.h"

namespace bq::ast {
namespace {

// Counts the records alive, so that a record freed twice or never shows.
struct CountedRecord {
  static inline int alive = 0;
  int value = 0;
  explicit CountedRecord(int v) : value(v) { ++alive; }
  CountedRecord(const CountedRecord& other) : value(other.value) { ++alive; }
  CountedRecord(CountedRecord&& other) noexcept : value(other.value) { ++alive; }
  ~CountedRecord() { --alive; }
  bool operator==(const CountedRecord& other) const { return value == other.value; }
};
std::size_t hash_value(const CountedRecord& record) {
  return static_cast<std::size_t>(record.value);
}
void debug_fmt(support::DebugWriter&, const CountedRecord&) {}

int value_of(const DictionaryRef& ref) { return dictionary_record<CountedRecord>(ref)->value; }

TEST(DictionaryRef, CopiesShareOneRecordFreedWithTheLast) {
  CountedRecord::alive = 0;
  {
    const DictionaryRef none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == nullptr);
    DictionaryRef first = make_dictionary(CountedRecord(7));
    DictionaryRef second = first;
    DictionaryRef third;
    third = second;
    EXPECT_EQ(CountedRecord::alive, 1);
    EXPECT_EQ(first.get(), third.get());
    EXPECT_TRUE(first == third);
    EXPECT_EQ(value_of(third), 7);
    first = nullptr;  // the first holder goes; the record stays with the others
    EXPECT_EQ(CountedRecord::alive, 1);
    second.reset();
    EXPECT_EQ(value_of(third), 7);
    EXPECT_TRUE(dictionaries_equal(third, make_dictionary(CountedRecord(7))));
    EXPECT_FALSE(dictionaries_equal(third, make_dictionary(CountedRecord(8))));
  }
  EXPECT_EQ(CountedRecord::alive, 0);
}

TEST(DictionaryRef, MovesAndSelfAssignmentKeepTheCount) {
  CountedRecord::alive = 0;
  {
    DictionaryRef held = make_dictionary(CountedRecord(1));
    const TypingDictionary* record = held.get();
    DictionaryRef& same = held;
    held = same;  // a copy onto itself
    EXPECT_EQ(held.get(), record);
    held = std::move(same);  // a move onto itself
    EXPECT_EQ(held.get(), record);
    DictionaryRef moved(std::move(held));
    EXPECT_FALSE(held);  // NOLINT(bugprone-use-after-move): a moved-from holder is empty
    EXPECT_EQ(moved.get(), record);
    DictionaryRef other = make_dictionary(CountedRecord(2));
    other = std::move(moved);  // 2 dies, 1 moves over
    EXPECT_EQ(CountedRecord::alive, 1);
    EXPECT_EQ(value_of(other), 1);
  }
  EXPECT_EQ(CountedRecord::alive, 0);
}

TEST(DictionaryRef, HoldersReleasedOnManyThreads) {
  CountedRecord::alive = 0;
  {
    std::vector<DictionaryRef> copies(4000, make_dictionary(CountedRecord(3)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&copies, t] {
        for (std::size_t k = static_cast<std::size_t>(t); k < copies.size(); k += 4)
          copies[k] = DictionaryRef();
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(CountedRecord::alive, 0);  // the last release, whichever thread made it, freed it
  }
}

TEST(DictionaryRef, IsOneWordInTheTypedAnnotation) {
  static_assert(sizeof(DictionaryRef) == sizeof(void*));
  static_assert(sizeof(WithTypeAndDictionary) == sizeof(WithType) + sizeof(void*));
}

}  // namespace
}  // namespace bq::ast
