#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/internal_error.h"
#include "support/random.h"

// Reference values computed independently in Python from the published algorithms:
//   M = 2**64 - 1
//   rotl = lambda x, k: ((x << k) | (x >> (64 - k))) & M
//   def splitmix(s):
//       while True:
//           s = (s + 0x9E3779B97F4A7C15) & M
//           z = ((s ^ (s >> 30)) * 0xBF58476D1CE4E5B9) & M
//           z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
//           yield z ^ (z >> 31)
//   def xoshiro(s):
//       while True:
//           r = (rotl((s[1] * 5) & M, 7) * 9) & M
//           t = (s[1] << 17) & M
//           s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t
//           s[3] = rotl(s[3], 45)
//           yield r
// The state {1, 2, 3, 4} also gives the published test vector 11520, 0, 1509978240, ...

namespace {

using bq::support::SplitMix64;
using bq::support::Xoshiro256StarStar;

std::vector<std::uint64_t> draws(Xoshiro256StarStar g, int n) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(g.next64());
  return out;
}

TEST(SplitMix64, PublishedOutputs) {
  SplitMix64 zero(0);
  EXPECT_EQ(zero.next(), 0xe220a8397b1dcdafu);
  EXPECT_EQ(zero.next(), 0x6e789e6aa1b965f4u);
  EXPECT_EQ(zero.next(), 0x06c45d188009454fu);
  EXPECT_EQ(zero.next(), 0xf88bb8a8724c81ecu);
}

TEST(Xoshiro256StarStar, OutputsFromFixedStatesAndSeeds) {
  struct Case {
    Xoshiro256StarStar generator;
    std::vector<std::uint64_t> want;
  };
  const Case cases[] = {
      {Xoshiro256StarStar({1, 2, 3, 4}), {0x2d00, 0x0, 0x5a007080, 0x10e0000000009d80}},
      {Xoshiro256StarStar::from_seed(0),
       {0x99ec5f36cb75f2b4, 0xbf6e1f784956452a, 0x1a5f849d4933e6e0, 0x6aa594f1262d2d2c,
        0xbba5ad4a1f842e59}},
      {Xoshiro256StarStar::from_seed(42),
       {0x15780b2e0c2ec716, 0x6104d9866d113a7e, 0xae17533239e499a1, 0xecb8ad4703b360a1,
        0xfde6dc7fe2ec5e64}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draws(c.generator, static_cast<int>(c.want.size())), c.want);

  const Xoshiro256StarStar seeded = Xoshiro256StarStar::from_seed(42);
  const Xoshiro256StarStar::State state{0xbdd732262feb6e95, 0x28efe333b266f103, 0x47526757130f9f52,
                                        0x581ce1ff0e4ae394};
  EXPECT_EQ(seeded.state(), state);
}

TEST(Xoshiro256StarStar, Next32IsTheUpperHalf) {
  Xoshiro256StarStar g = Xoshiro256StarStar::from_seed(0);
  EXPECT_EQ(g.next32(), 0x99ec5f36u);
  EXPECT_EQ(g.next32(), 0xbf6e1f78u);
}

TEST(Xoshiro256StarStar, SeedBytesAreLittleEndianWordsAndZeroIsReplaced) {
  std::array<std::byte, 32> bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i + 1);
  const auto g = Xoshiro256StarStar::from_seed_bytes(bytes);
  const Xoshiro256StarStar::State want{0x0807060504030201, 0x100f0e0d0c0b0a09, 0x1817161514131211,
                                       0x201f1e1d1c1b1a19};
  EXPECT_EQ(g.state(), want);
  EXPECT_EQ(draws(g, 2), (std::vector<std::uint64_t>{0x52bc258ef861cbe8, 0xbc258ef861cb3280}));

  std::array<std::byte, 32> zeros{};
  EXPECT_EQ(Xoshiro256StarStar::from_seed_bytes(zeros).state(),
            Xoshiro256StarStar::from_seed(0).state());
  EXPECT_THROW(Xoshiro256StarStar({0, 0, 0, 0}), bq::support::InternalError);
}

TEST(Xoshiro256StarStar, EntropySeedsDiffer) {
  // Two 256-bit seeds from the operating system coincide with negligible probability.
  const auto a = Xoshiro256StarStar::from_entropy();
  const auto b = Xoshiro256StarStar::from_entropy();
  EXPECT_NE(a.state(), b.state());
}

}  // namespace
