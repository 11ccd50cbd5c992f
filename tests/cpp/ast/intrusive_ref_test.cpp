// The one-word holders with the count in what they hold, for each kind of payload (a span's or a
// LaTeX record's cell, a typing dictionary): copies share the payload, it dies with the last
// holder whichever order they go in (on other threads too), moves and assignments to itself leave
// the count right, and a holder tells whether it is the payload's only one.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "ast/dictionary.h"
#include "ast/phase.h"
#include "ast/shared_payload.h"

namespace bq::ast {
namespace {

// Counts the payloads alive, so that one freed twice or never shows.
struct Counted {
  static inline int alive = 0;
  int value = 0;
  explicit Counted(int v) : value(v) { ++alive; }
  Counted(const Counted& other) : value(other.value) { ++alive; }
  Counted(Counted&& other) noexcept : value(other.value) { ++alive; }
  ~Counted() { --alive; }
  bool operator==(const Counted& other) const { return value == other.value; }
};
std::size_t hash_value(const Counted& record) { return static_cast<std::size_t>(record.value); }
void debug_fmt(support::DebugWriter&, const Counted&) {}

// A kind of payload: its holder, how a holder of a new payload is made and what it holds.
struct CellKind {
  using Holder = SharedPayload<Counted>;
  static Holder make(int value) { return Holder::make(value); }
  static const void* payload(const Holder& holder) { return holder.get(); }
  static int value_of(const Holder& holder) { return (*holder).value; }
};
struct DictionaryKind {
  using Holder = DictionaryRef;
  static Holder make(int value) { return make_dictionary(Counted(value)); }
  static const void* payload(const Holder& holder) { return holder.get(); }
  static int value_of(const Holder& holder) { return dictionary_record<Counted>(holder)->value; }
};

template <class Kind>
class IntrusiveRefKinds : public ::testing::Test {
 protected:
  using Holder = typename Kind::Holder;
  void SetUp() override { Counted::alive = 0; }
  void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};
using PayloadKinds = ::testing::Types<CellKind, DictionaryKind>;
TYPED_TEST_SUITE(IntrusiveRefKinds, PayloadKinds);

TYPED_TEST(IntrusiveRefKinds, CopiesShareOnePayloadFreedWithTheLast) {
  using Holder = typename TestFixture::Holder;
  static_assert(sizeof(Holder) == sizeof(void*));
  const Holder none;
  EXPECT_FALSE(none);
  EXPECT_EQ(TypeParam::payload(none), nullptr);
  EXPECT_TRUE(none.held_alone());
  Holder first = TypeParam::make(7);
  EXPECT_TRUE(first.held_alone());
  Holder second = first;
  Holder third;
  third = second;
  EXPECT_FALSE(first.held_alone());
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(TypeParam::payload(first), TypeParam::payload(third));
  EXPECT_EQ(TypeParam::value_of(third), 7);
  first = Holder();  // the first holder goes; the payload stays with the others
  EXPECT_EQ(Counted::alive, 1);
  second = Holder();
  EXPECT_TRUE(third.held_alone());
  EXPECT_EQ(TypeParam::value_of(third), 7);
  third = Holder();
  EXPECT_EQ(Counted::alive, 0);
}

TYPED_TEST(IntrusiveRefKinds, MovesAndSelfAssignmentKeepTheCount) {
  using Holder = typename TestFixture::Holder;
  Holder held = TypeParam::make(1);
  const void* payload = TypeParam::payload(held);
  Holder& same = held;
  held = same;  // a copy onto itself
  EXPECT_EQ(TypeParam::payload(held), payload);
  EXPECT_TRUE(held.held_alone());
  held = std::move(same);  // a move onto itself
  EXPECT_EQ(TypeParam::payload(held), payload);
  Holder moved(std::move(held));
  EXPECT_FALSE(held);  // NOLINT(bugprone-use-after-move): a moved-from holder is empty
  EXPECT_EQ(TypeParam::payload(moved), payload);
  Holder other = TypeParam::make(2);
  other = std::move(moved);  // 2 dies, 1 moves over
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(TypeParam::value_of(other), 1);
  EXPECT_TRUE(other.held_alone());
}

TYPED_TEST(IntrusiveRefKinds, HoldersReleasedOnManyThreads) {
  using Holder = typename TestFixture::Holder;
  std::vector<Holder> copies(4000, TypeParam::make(3));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&copies, t] {
      for (std::size_t k = static_cast<std::size_t>(t); k < copies.size(); k += 4)
        copies[k] = Holder();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Counted::alive, 0);  // the last release, whichever thread made it, freed it
}

// What the dictionary holder adds: the same record or none by `==`, structural equality apart,
// and one word more in a typed annotation.
TEST(DictionaryRef, TellsTheSameRecordFromAnEqualOne) {
  static_assert(sizeof(WithTypeAndDictionary) == sizeof(WithType) + sizeof(void*));
  Counted::alive = 0;
  {
    DictionaryRef held = make_dictionary(Counted(7));
    const DictionaryRef copy = held;
    const DictionaryRef equal = make_dictionary(Counted(7));
    EXPECT_TRUE(held == copy);
    EXPECT_FALSE(held == equal);
    EXPECT_TRUE(dictionaries_equal(held, equal));
    EXPECT_FALSE(dictionaries_equal(held, make_dictionary(Counted(8))));
    EXPECT_FALSE(dictionaries_equal(held, nullptr));
    EXPECT_TRUE(dictionaries_equal(nullptr, nullptr));
    held = nullptr;
    EXPECT_TRUE(held == nullptr);
    EXPECT_EQ(Counted::alive, 2);
  }
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace bq::ast
