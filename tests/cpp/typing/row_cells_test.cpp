// Cells carved from the memo's slabs: each keeps its value while it lives, past the slab it
// was made in being left and past the pool itself, whichever thread lets go of it.
#include "typing/views/row_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace bq::typing {
namespace {

template <std::size_t N>
using Words = std::array<std::uint64_t, N>;

template <std::size_t N>
Words<N> words_of(std::uint64_t seed) {
  Words<N> out{};
  for (std::size_t k = 0; k < N; ++k) out[k] = seed * 1000 + k;
  return out;
}

TEST(RowCells, CellsKeepTheirValuesPastTheirSlabsAndThePool) {
  // Cells of a byte, of a few words and of nearly the largest size, in turn: many slabs' worth.
  std::vector<std::shared_ptr<const char>> bytes;
  std::vector<std::shared_ptr<const Words<3>>> small;
  std::vector<std::shared_ptr<const Words<26>>> large;
  constexpr std::uint64_t kRounds = 2000;
  {
    RowCells cells;
    for (std::uint64_t r = 0; r < kRounds; ++r) {
      bytes.push_back(cells.make<char>(static_cast<char>('a' + r % 26)));
      small.push_back(cells.make<Words<3>>(words_of<3>(r)));
      large.push_back(cells.make<Words<26>>(words_of<26>(r)));
    }
  }
  // Half of them let go on another thread, then the heap given other work that would take
  // back any slab let go too early.
  std::thread([&] {
    for (std::size_t r = 0; r < kRounds; r += 2) {
      bytes[r].reset();
      small[r].reset();
      large[r].reset();
    }
  }).join();
  std::vector<std::unique_ptr<Words<64>>> other;
  for (std::uint64_t r = 0; r < 500; ++r)
    other.push_back(std::make_unique<Words<64>>(words_of<64>(~r)));
  for (std::uint64_t r = 1; r < kRounds; r += 2) {
    ASSERT_EQ(*bytes[r], static_cast<char>('a' + r % 26)) << r;
    ASSERT_EQ(*small[r], words_of<3>(r)) << r;
    ASSERT_EQ(*large[r], words_of<26>(r)) << r;
  }
}

}  // namespace
}  // namespace bq::typing
