#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "support/hash.h"

namespace {

using bq::support::hash_bytes;
using bq::support::hash_combine;
using bq::support::mix64;

TEST(Hash, MixerSpreadsSmallIntegersOverTheLowBits) {
  // Consecutive keys must not crowd one corner of a 1024-slot table.
  std::set<std::uint64_t> buckets;
  for (std::uint64_t i = 0; i < 1024; ++i) buckets.insert(mix64(i) & 1023);
  EXPECT_GT(buckets.size(), 550u);  // a random function fills about 647
  EXPECT_EQ(mix64(0), 0u);          // the finaliser fixes zero; the combiner offsets it
  EXPECT_NE(hash_combine(0, 0), 0u);
}

TEST(Hash, CombineDependsOnOrder) {
  EXPECT_NE(hash_combine(hash_combine(0, 1), 2), hash_combine(hash_combine(0, 2), 1));
}

TEST(Hash, BytesHashSeesEveryByteAndTheLength) {
  const std::string base = "abcdefghijklmnopq";  // longer than two words
  std::set<std::uint64_t> seen{hash_bytes(base)};
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] ^= 1;
    EXPECT_TRUE(seen.insert(hash_bytes(changed)).second) << i;
  }
  EXPECT_NE(hash_bytes(""), hash_bytes(std::string(1, '\0')));
  EXPECT_NE(hash_bytes(std::string(8, '\0')), hash_bytes(std::string(9, '\0')));
  EXPECT_EQ(hash_bytes(base), hash_bytes(std::string(base)));
}

}  // namespace
