// The open-addressing index behind the term DAG and the value store: hashes that differ in
// their low bits only, or not at all, still find exactly their own ids.

#include "eqsat/hash_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(HashIndex, FindsEachIdWhateverItsHashLooksLike) {
  struct Case {
    const char* what;
    uint64_t (*hash_of)(uint32_t value);
    uint32_t count;
  } cases[] = {
      {"small integers", [](uint32_t v) { return uint64_t{v}; }, 100'000},
      {"low bits over one high pattern",
       [](uint32_t v) -> uint64_t { return 0xabcd'0000'0000'0000ull | v; }, 100'000},
      {"one hash for all", [](uint32_t) { return uint64_t{42}; }, 2'000},
  };
  for (const Case& c : cases) {
    eqsat::HashIndex index;
    std::vector<uint32_t> values;  // id -> the value it names
    for (uint32_t v = 0; v < c.count; ++v) {
      auto same = [&](uint32_t id) { return values[id] == v; };
      ASSERT_FALSE(index.find(c.hash_of(v), same)) << c.what;
      index.insert(c.hash_of(v), static_cast<uint32_t>(values.size()));
      values.push_back(v);
    }
    const eqsat::HashIndex copy = index;
    for (uint32_t v = 0; v < c.count; v += 7) {
      auto same = [&](uint32_t id) { return values[id] == v; };
      EXPECT_EQ(copy.find(c.hash_of(v), same), std::optional<uint32_t>(v)) << c.what;
    }
    auto absent = [&](uint32_t id) { return values[id] == c.count; };
    EXPECT_FALSE(index.find(c.hash_of(c.count), absent)) << c.what;
  }
}

}  // namespace
