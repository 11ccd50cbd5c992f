// The open-addressing index behind the term DAG and the value store: hashes that differ in
// their low bits only, or not at all, still find exactly their own ids.

#include "eqsat/hash_index.h"

#include <gtest/gtest.h>

#include <bit>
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
    auto finds_every_id = [&] {
      for (uint32_t w = 0; w < values.size(); ++w) {
        auto same = [&](uint32_t id) { return values[id] == w; };
        if (index.find(c.hash_of(w), same) != std::optional<uint32_t>(w)) return false;
      }
      return true;
    };
    for (uint32_t v = 0; v < c.count; ++v) {
      auto same = [&](uint32_t id) { return values[id] == v; };
      ASSERT_FALSE(index.find(c.hash_of(v), same)) << c.what;
      index.insert(c.hash_of(v), static_cast<uint32_t>(values.size()));
      values.push_back(v);
      // Halfway through moving the slots after a growth (a table of 2^k slots grows at the
      // insert of id 2^(k-1) and moves 8 of its slots per insert): every id found, also in a
      // copy made then.
      const uint32_t held = v + 1;
      const uint32_t grown_at = std::bit_floor(held - 1) + 1;
      if (held > 16 && held == grown_at + (grown_at - 1) / 8) {
        ASSERT_TRUE(finds_every_id()) << c.what << " after " << held << " ids";
        const eqsat::HashIndex copy_while_moving = index;
        auto last = [&](uint32_t id) { return values[id] == v; };
        ASSERT_EQ(copy_while_moving.find(c.hash_of(v), last), std::optional<uint32_t>(v));
      }
    }
    ASSERT_TRUE(finds_every_id()) << c.what;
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
