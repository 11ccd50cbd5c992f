/*
 * Checks that a persistent vector and map return a new version from each update and leave the old
 * ones readable. Small cases fix the exact results and the errors; the random ones run the same
 * operations on a standard container and compare the two at the end, when damage done to an old
 * version by a later update would show. The map tests also bound the tree height and pin down when
 * two maps count as the same version. Fixed seeds make a failure repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/interner.h"
#include "support/persistent_map.h"
#include "support/persistent_vector.h"

namespace {

using bq::support::PersistentMap;
using bq::support::PersistentVector;

TEST(PersistentVector, UpdatesLeaveOldVersionsUnchanged) {
  const PersistentVector<std::string> empty;
  const auto one = empty.push_back("a");
  const auto two = one.push_back("b");
  const auto changed = two.set(0, "z");
  const auto popped = changed.pop_back();
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one.to_vector(), std::vector<std::string>{"a"});
  EXPECT_EQ(two.to_vector(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(changed.to_vector(), (std::vector<std::string>{"z", "b"}));
  EXPECT_EQ(popped.to_vector(), std::vector<std::string>{"z"});
  EXPECT_EQ(two.back(), "b");
  // Index 2 is the first one past the end of two elements; set refuses it as well, so it cannot
  // stand in for push_back.
  EXPECT_THROW(two.at(2), bq::support::InternalError);
  EXPECT_THROW(two.set(2, "x"), bq::support::InternalError);
  EXPECT_THROW(empty.pop_back(), bq::support::InternalError);
}

// Every version ever made is kept and checked against a plain copy at the end, across sizes
// that add and remove trie levels (32, 1024 and 32768 elements are the boundaries).
TEST(PersistentVector, RandomHistoryMatchesPlainCopies) {
  std::mt19937 rng(7);
  std::vector<std::pair<PersistentVector<int>, std::vector<int>>> history{{{}, {}}};
  for (int step = 0; step < 3000; ++step) {
    // The pair is copied out, so the updates below leave the history entry alone, and any earlier
    // version can become the start of a new branch.
    auto [version, plain] = history[rng() % history.size()];
    const unsigned op = rng() % 10;
    // An empty vector always takes this branch: there is nothing to pop, and the set branch would
    // compute a remainder by zero.
    if (op < 6 || plain.empty()) {
      const int pushes = static_cast<int>(rng() % 200);
      for (int i = 0; i < pushes; ++i) {
        // With i below 200, step * 1000 + i is unique to one push, so an element leaking in from
        // another branch shows up as a mismatch.
        version = version.push_back(step * 1000 + i);
        plain.push_back(step * 1000 + i);
      }
    } else if (op < 8) {
      // The + 1 lets a step pop all elements, down to the empty vector.
      const std::size_t pops = rng() % (plain.size() + 1);
      for (std::size_t i = 0; i < pops; ++i) {
        version = version.pop_back();
        plain.pop_back();
      }
    } else {
      const std::size_t i = rng() % plain.size();
      version = version.set(i, -step);
      plain[i] = -step;
    }
    history.emplace_back(version, plain);
  }
  std::size_t largest = 0;
  for (const auto& [version, plain] : history) {
    ASSERT_EQ(version.size(), plain.size());
    ASSERT_EQ(version.to_vector(), plain);
    // Reads by index as well as through to_vector; a stride of 97, odd and so coprime to 32,
    // varies the slot within a node.
    for (std::size_t i = 0; i < plain.size(); i += 97) ASSERT_EQ(version[i], plain[i]);
    largest = std::max(largest, plain.size());
  }
  // Guards the test itself: without a version above 1024 elements, that boundary would go
  // unchecked.
  EXPECT_GT(largest, 1024u);
}

TEST(PersistentVector, GrowsAndShrinksThroughThreeLevels) {
  PersistentVector<int> v;
  const int n = 40000;  // beyond 32^3
  for (int i = 0; i < n; ++i) v = v.push_back(i);
  // Taken before the sets and pops below, none of which may show through it.
  const auto snapshot = v;
  for (int i = 0; i < n; i += 1000) v = v.set(static_cast<std::size_t>(i), -i);
  int expected = 0;
  for (int x : snapshot) ASSERT_EQ(x, expected++);
  for (int i = n; i > 0; --i) {
    // The last index is i - 1, and multiples of 1000 were negated: i = 1001 expects -1000, i =
    // 1000 expects 999.
    ASSERT_EQ(v.back(), (i - 1) % 1000 == 0 ? -(i - 1) : i - 1);
    v = v.pop_back();
  }
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(snapshot.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(snapshot[n - 1], n - 1);
}

TEST(PersistentMap, UpdatesLeaveOldVersionsUnchanged) {
  using bq::support::Symbol;
  const Symbol x = Symbol::intern("persistent-x");
  const Symbol y = Symbol::intern("persistent-y");
  const PersistentMap<Symbol, int> empty;
  const auto a = empty.insert(x, 0);
  const auto b = a.insert(y, 1).insert(x, 5);
  const auto c = b.erase(y);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(a.at(x), 0);
  EXPECT_FALSE(a.contains(y));
  EXPECT_EQ(b.at(x), 5);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_FALSE(c.contains(y));
  EXPECT_TRUE(b.contains(y));
  EXPECT_EQ(c.erase(y).size(), 1u);  // erasing an absent key changes nothing
  EXPECT_THROW(c.at(y), bq::support::InternalError);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(PersistentMap, RandomHistoryMatchesStdMapAndStaysBalanced) {
  std::mt19937 rng(11);
  std::vector<std::pair<PersistentMap<int, int>, std::map<int, int>>> history{{{}, {}}};
  for (int step = 0; step < 20000; ++step) {
    // Mostly extend the newest version, sometimes branch off an old one.
    auto [version, plain] = history[rng() % 64 != 0 ? history.size() - 1 : rng() % history.size()];
    // Keys come from a small range, so inserts often replace a value and erases often miss.
    const int key = static_cast<int>(rng() % 3000);
    if (rng() % 3 == 0) {
      version = version.erase(key);
      plain.erase(key);
    } else {
      version = version.insert(key, step);
      plain[key] = step;
    }
    // Adds an entry on one step in four; the others overwrite the newest entry, even when the step
    // branched off an older one.
    if (step % 4 == 0)
      history.emplace_back(version, plain);
    else
      history.back() = {version, plain};
  }
  std::size_t largest = 0;
  for (const auto& [version, plain] : history) {
    ASSERT_EQ(version.size(), plain.size());
    using Entries = std::vector<std::pair<int, int>>;
    // std::map iterates in ascending key order, so this checks the order as well as the contents.
    ASSERT_EQ(Entries(version.begin(), version.end()), Entries(plain.begin(), plain.end()));
    // AVL bound: height < 1.44 log2(n + 2).
    ASSERT_LE(version.height(), 1.45 * std::log2(static_cast<double>(plain.size()) + 2));
    largest = std::max(largest, plain.size());
  }
  EXPECT_GT(largest, 300u);
  const auto& [last, plain] = history.back();
  // Walks the whole key range, so absent keys are looked up too and must give null.
  for (int key = 0; key < 3000; ++key) {
    const int* v = last.find(key);
    auto it = plain.find(key);
    ASSERT_EQ(v != nullptr, it != plain.end());
    if (v) {
      ASSERT_EQ(*v, it->second);
    }
  }
}

TEST(PersistentMap, SortedInsertionsStayLogarithmic) {
  PersistentMap<int, int> map;
  for (int i = 0; i < 100000; ++i) map = map.insert(i, i);
  // The bound 1.44 log2(100002) is about 23.9, whereas a tree left unbalanced by ascending keys
  // would be a chain of 100000.
  EXPECT_LE(map.height(), 25);
  for (int i = 0; i < 100000; i += 2) map = map.erase(i);
  EXPECT_EQ(map.size(), 50000u);
  EXPECT_EQ(map.begin()->first, 1);
  EXPECT_LE(map.height(), 25);
}

// A version is the same only as its copies (and itself): an update, even to an equal map,
// is another; an erase of a missing key gives the version back.
TEST(PersistentMap, SameVersionOnlyForCopies) {
  const PersistentMap<int, int> empty;
  const PersistentMap<int, int> one = empty.insert(1, 10);
  const PersistentMap<int, int> copy = one;  // NOLINT(performance-unnecessary-copy-initialization)
  // Two empty maps made separately do count as the same version, though neither is a copy of the
  // other.
  EXPECT_TRUE(empty.same_version(PersistentMap<int, int>()));
  EXPECT_TRUE(one.same_version(copy));
  EXPECT_TRUE(one.same_version(one.erase(2)));
  EXPECT_FALSE(one.same_version(empty));
  EXPECT_FALSE(one.same_version(empty.insert(1, 10)));
  EXPECT_FALSE(one.same_version(one.insert(1, 10)));
  // The contents equal those of one again, yet the answer is false: a false result does not prove
  // that two maps differ.
  EXPECT_FALSE(one.same_version(one.insert(2, 20).erase(2)));
}

}  // namespace
