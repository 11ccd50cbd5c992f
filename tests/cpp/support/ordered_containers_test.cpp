#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/hash_index.h"
#include "support/interrupt.h"
#include "support/ordered_map.h"
#include "support/ordered_set.h"

namespace {

using bq::support::OrderedMap;
using bq::support::OrderedSet;

// Few distinct hashes: long probe runs that wrap around the table, so lookups and the
// backward shift on removal are exercised hard.
struct CrowdedHash {
  std::size_t operator()(int k) const { return static_cast<std::size_t>(k % 3); }
};

template <class Map>
std::vector<std::pair<int, int>> entries_of(const Map& map) {
  return {map.begin(), map.end()};
}

TEST(OrderedMap, KeepsInsertionOrderAndReplacesInPlace) {
  OrderedMap<std::string, int> map;
  EXPECT_TRUE(map.insert("b", 1).second);
  EXPECT_TRUE(map.insert("a", 2).second);
  EXPECT_TRUE(map.insert("c", 3).second);
  EXPECT_EQ(map.insert("a", 20), (std::pair<std::size_t, bool>(1, false)));
  EXPECT_FALSE(map.try_emplace("c", 30).second);
  map["d"] += 4;
  std::vector<std::pair<std::string, int>> want{{"b", 1}, {"a", 20}, {"c", 3}, {"d", 4}};
  EXPECT_EQ(std::vector(map.begin(), map.end()), want);
  EXPECT_EQ(map.index_of(std::string("c")), 2u);
  EXPECT_EQ(map.at(std::string("a")), 20);
  EXPECT_EQ(map.find(std::string("zz")), nullptr);
  EXPECT_THROW(map.at(std::string("zz")), bq::support::InternalError);
}

TEST(OrderedMap, RemovalPolicies) {
  OrderedMap<int, int> map;
  for (int k : {5, 1, 4, 2, 3}) map.insert(k, k * 10);
  EXPECT_TRUE(map.erase(1));  // shift: the rest keep their order
  EXPECT_FALSE(map.erase(1));
  EXPECT_EQ(entries_of(map),
            (std::vector<std::pair<int, int>>{{5, 50}, {4, 40}, {2, 20}, {3, 30}}));
  EXPECT_TRUE(map.swap_erase(5));  // swap: the last entry fills the hole
  EXPECT_EQ(entries_of(map), (std::vector<std::pair<int, int>>{{3, 30}, {4, 40}, {2, 20}}));
  EXPECT_EQ(map.index_of(2), 2u);
  map.insert(5, 0);  // a re-inserted key goes to the end
  EXPECT_EQ(map.key_at(3), 5);
}

TEST(OrderedMap, EqualityIgnoresOrderUnlessAskedFor) {
  const OrderedMap<int, int> ab{{1, 10}, {2, 20}};
  const OrderedMap<int, int> ba{{2, 20}, {1, 10}};
  const OrderedMap<int, int> other{{1, 10}, {2, 21}};
  EXPECT_EQ(ab, ba);
  EXPECT_FALSE(ab.equal_in_order(ba));
  EXPECT_TRUE(ab.equal_in_order(OrderedMap<int, int>{{1, 10}, {2, 20}}));
  EXPECT_NE(ab, other);
}

// Random operations checked against a plain vector of entries after every step.
template <class Hash>
void check_against_model(unsigned seed) {
  OrderedMap<int, int, Hash> map;
  std::vector<std::pair<int, int>> model;
  std::mt19937 rng(seed);
  const auto position = [&](int k) {
    return std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == k; });
  };
  for (int step = 0; step < 4000; ++step) {
    const int key = static_cast<int>(rng() % 200);
    const int value = static_cast<int>(rng() % 1000);
    auto it = position(key);
    switch (rng() % 4) {
      case 0:
      case 1:
        map.insert(key, value);
        if (it == model.end())
          model.emplace_back(key, value);
        else
          it->second = value;
        break;
      case 2:
        ASSERT_EQ(map.erase(key), it != model.end());
        if (it != model.end()) model.erase(it);
        break;
      case 3:
        ASSERT_EQ(map.swap_erase(key), it != model.end());
        if (it != model.end()) {
          *it = model.back();
          model.pop_back();
        }
        break;
    }
    ASSERT_EQ(entries_of(map), model) << "step " << step;
  }
  for (int key = 0; key < 200; ++key) {
    auto it = position(key);
    ASSERT_EQ(map.contains(key), it != model.end()) << key;
    if (it != model.end()) {
      ASSERT_EQ(map.index_of(key), static_cast<std::size_t>(it - model.begin()));
    }
  }
}

TEST(OrderedMap, RandomOperationsMatchAPlainModel) {
  check_against_model<std::hash<int>>(1);
  check_against_model<CrowdedHash>(2);
}

TEST(OrderedMap, ManyEntriesStayFindable) {
  OrderedMap<int, int> map;
  for (int i = 0; i < 100000; ++i) map.insert(i * 7919, i);
  for (int i = 0; i < 100000; i += 3) map.swap_erase(i * 7919);
  for (int i = 0; i < 100000; ++i) {
    const int* v = map.find(i * 7919);
    ASSERT_EQ(v != nullptr, i % 3 != 0) << i;
    if (v) {
      ASSERT_EQ(*v, i);
    }
  }
}

// Growing a large index polls for a stop (Ctrl-C): the insertion that would grow it throws, and
// the map is as it was, every entry findable and the next insertion growing it. A small index
// grows without polling.
TEST(OrderedMap, AStopWhileALargeIndexGrowsLeavesTheMapWhole) {
  bq::support::set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  OrderedMap<int, int> map;
  bq::support::request_interrupt();
  for (int i = 0; i < 1000; ++i) map.insert(i, i);  // rebuilds of a few slots: no poll
  ASSERT_TRUE(bq::support::interrupt_requested());
  bool stopped = false;
  int inserted = 1000;
  for (; inserted < 100000 && !stopped; ++inserted) {
    try {
      map.insert(inserted, inserted);
    } catch (const bq::support::Interrupted&) {
      stopped = true;
    }
  }
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(bq::support::interrupt_requested());
  const int kept = inserted - 1;  // the key of the stopped insertion is not in the map
  ASSERT_EQ(map.size(), static_cast<std::size_t>(kept));
  for (int i = 0; i <= kept; ++i) ASSERT_EQ(map.find(i) != nullptr, i < kept) << i;
  for (int i = kept; i < 100000; ++i) map.insert(i, i);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(*map.find(i), i);
}

TEST(OrderedSet, OrderRemovalAndEquality) {
  OrderedSet<std::string> set{"x", "y", "x", "z"};
  EXPECT_EQ(set.keys(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(set.insert("y"), (std::pair<std::size_t, bool>(1, false)));
  EXPECT_TRUE(set.erase(std::string("x")));
  EXPECT_EQ(set.keys(), (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(set.index_of(std::string("z")), 1u);
  set.insert("w");
  EXPECT_TRUE(set.swap_erase(std::string("y")));
  EXPECT_EQ(set.keys(), (std::vector<std::string>{"w", "z"}));

  const OrderedSet<int> ab{1, 2};
  const OrderedSet<int> ba{2, 1};
  EXPECT_EQ(ab, ba);
  EXPECT_FALSE(ab.equal_in_order(ba));
  EXPECT_NE(ab, (OrderedSet<int>{1, 3}));
}

TEST(OrderedSet, CollidingKeysSurviveRemovals) {
  OrderedSet<int, CrowdedHash> set;
  for (int k = 0; k < 60; ++k) set.insert(k);
  for (int k = 0; k < 60; k += 2) set.erase(k);
  for (int k = 0; k < 60; ++k) EXPECT_EQ(set.contains(k), k % 2 == 1) << k;
  EXPECT_EQ(set[0], 1);
  EXPECT_EQ(set.index_of(59), 29u);
}

// A batch of hashes found or appended at once gives each the position, and the news, that one
// find_or_append at a time gives, repeated keys included (some hashes alike, some keys alike).
TEST(HashIndex, ABatchAgreesWithOneLookupAtATime) {
  std::mt19937 rng(3);
  std::vector<int> keys(5000);
  for (int& key : keys) key = static_cast<int>(rng() % 3000);
  const auto hash_of = [](int key) { return static_cast<std::size_t>(key % 700); };
  std::vector<std::size_t> hashes;
  for (int key : keys) hashes.push_back(hash_of(key));

  bq::support::HashIndex one;
  std::vector<int> one_keys;
  std::vector<std::pair<std::size_t, bool>> expected;
  for (int key : keys) {
    const auto found =
        one.find_or_append(hash_of(key), [&](std::size_t at) { return one_keys[at] == key; });
    if (found.second) one_keys.push_back(key);
    expected.push_back(found);
  }

  bq::support::HashIndex batch;
  batch.find_or_append(hash_of(keys[0]), [](std::size_t) { return false; });  // not empty
  std::vector<int> batch_keys{keys[0]};
  std::vector<std::pair<std::size_t, bool>> got;
  std::size_t polls = 0;
  batch.find_or_append_all(
      keys.size() - 1, [&](std::size_t k) { return hashes[k + 1]; },
      [&](std::size_t k, std::size_t at) { return batch_keys[at] == keys[k + 1]; },
      [&](std::size_t k, std::size_t at, bool fresh) {
        if (fresh) batch_keys.push_back(keys[k + 1]);
        got.emplace_back(at, fresh);
      },
      [&] { ++polls; });
  EXPECT_EQ(polls, keys.size() - 1);
  EXPECT_EQ(batch_keys, one_keys);
  expected.erase(expected.begin());
  EXPECT_EQ(got, expected);
  for (std::size_t at = 0; at < one_keys.size(); ++at) {
    const int key = one_keys[at];
    EXPECT_EQ(batch.find(hash_of(key), [&](std::size_t i) { return batch_keys[i] == key; }), at);
  }
}

// Placing many entries appended unplaced polls for a stop: those placed by then are found, the
// others are placed by the next call, and every entry is then found where it was appended.
TEST(HashIndex, AStopWhilePlacingLeavesTheRestUnplaced) {
  constexpr std::size_t kEntries = 100000;
  const auto hash_of = [](std::size_t k) { return k * 2654435761u; };
  bq::support::HashIndex index;
  index.reserve(kEntries);  // the table is not grown when they are placed
  for (std::size_t k = 0; k < kEntries; ++k) index.append_unplaced();
  bq::support::set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  bq::support::request_interrupt();
  EXPECT_THROW(index.place_unplaced(hash_of), bq::support::Interrupted);
  EXPECT_FALSE(bq::support::interrupt_requested());
  ASSERT_GT(index.placed_size(), 0u);
  ASSERT_LT(index.placed_size(), kEntries);
  for (std::size_t k = 0; k < index.placed_size(); ++k)
    ASSERT_EQ(index.find(hash_of(k), [&](std::size_t at) { return at == k; }), k) << k;
  index.place_unplaced(hash_of);
  EXPECT_FALSE(index.has_unplaced());
  for (std::size_t k = 0; k < kEntries; ++k)
    ASSERT_EQ(index.find(hash_of(k), [&](std::size_t at) { return at == k; }), k) << k;
}

// Keys inserted all at once, into an empty set (taken where they lie, repeats folded out) or
// one that holds some, give the set that inserting them one at a time gives.
TEST(OrderedSet, InsertingAllAgreesWithInsertingEach) {
  std::mt19937 rng(4);
  std::vector<int> keys(3000);
  for (int& key : keys) key = static_cast<int>(rng() % 1000);
  for (const std::vector<int>& before : {std::vector<int>{}, std::vector<int>{7, 999, 5000}}) {
    OrderedSet<int, CrowdedHash> each;
    OrderedSet<int, CrowdedHash> all;
    for (int key : before) {
      each.insert(key);
      all.insert(key);
    }
    for (int key : keys) each.insert(key);
    std::vector<std::size_t> hashes;
    for (int key : keys) hashes.push_back(all.hash_function()(key));
    std::size_t polls = 0;
    all.insert_all(std::vector<int>(keys), hashes, [&] { ++polls; });
    EXPECT_EQ(polls, keys.size());
    EXPECT_EQ(all.keys(), each.keys());
    for (int key = 0; key < 1000; ++key) ASSERT_EQ(all.index_of(key), each.index_of(key)) << key;
  }
}

// Two keys share a hash: 1 and 2 (the index cannot tell them apart by their hashes).
struct SharedPairHash {
  std::size_t operator()(int k) const { return static_cast<std::size_t>(k == 2 ? 1 : k); }
};

// Many keys inserted all at once into an empty set are indexed in ranges of the table on
// several threads, the entries whose probes run past a range placed after; a repeated key or
// two keys of one hash fall back to comparing keys. Each way gives the set that inserting the
// keys one at a time gives, every key found at its position.
TEST(OrderedSet, ManyKeysInsertedAtOnceAgreeWithInsertingEach) {
  constexpr int kKeys = 300000;
  std::vector<int> distinct(kKeys);
  std::iota(distinct.begin(), distinct.end(), 0);
  std::vector<int> repeated = distinct;
  repeated.push_back(kKeys / 2);
  const std::pair<const char*, const std::vector<int>*> cases[] = {{"distinct", &distinct},
                                                                   {"repeated", &repeated}};
  for (const auto& [name, keys] : cases) {
    OrderedSet<int> each;
    OrderedSet<int> all;
    OrderedSet<int, SharedPairHash> shared;
    for (int key : *keys) each.insert(key);
    std::vector<std::size_t> hashes;
    std::vector<std::size_t> shared_hashes;
    for (int key : *keys) {
      hashes.push_back(all.hash_function()(key));
      shared_hashes.push_back(shared.hash_function()(key));
    }
    all.reserve(keys->size());
    all.insert_all(std::vector<int>(*keys), hashes, [] {});
    shared.insert_all(std::vector<int>(*keys), shared_hashes, [] {});
    EXPECT_EQ(all.keys(), each.keys()) << name;
    EXPECT_EQ(shared.keys(), each.keys()) << name;
    for (int key = -1; key <= kKeys; ++key) {
      ASSERT_EQ(all.index_of(key), each.index_of(key)) << name << " " << key;
      ASSERT_EQ(shared.index_of(key), each.index_of(key)) << name << " " << key;
    }
  }
}

// A lookup near a hint finds what the plain lookup finds, whatever the hint: right, one
// before, elsewhere or past the end, and for absent keys.
TEST(OrderedContainers, LookupsNearAHintAgreeWithPlainLookups) {
  OrderedSet<int, CrowdedHash> set;
  OrderedMap<int, int, CrowdedHash> map;
  for (int k = 0; k < 40; ++k) {
    set.insert(k * 5);
    map.insert(k * 5, k);
  }
  for (int key = -5; key <= 205; ++key) {
    for (std::size_t near :
         {std::size_t{0}, std::size_t{7}, std::size_t{39}, std::size_t{40}, std::size_t{1000}}) {
      EXPECT_EQ(set.index_near(key, near), set.index_of(key)) << key << " near " << near;
      EXPECT_EQ(map.index_near(key, near), map.index_of(key)) << key << " near " << near;
    }
    if (key % 5 == 0 && key >= 0 && key < 200) {
      const auto position = static_cast<std::size_t>(key / 5);
      EXPECT_EQ(set.index_near(key, position), position);
      EXPECT_EQ(set.index_near(key, position - (position > 0 ? 1 : 0)), position);
    }
  }
}

}  // namespace
