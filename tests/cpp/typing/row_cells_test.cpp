// Cells carved from the memo's slabs: each keeps its value while it lives, past the slab it
// was made in being left and past the pool itself, whichever thread lets go of it.
#include "typing/views/row_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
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

// Cells let go on other threads while the pool goes on carving cells from the same slabs:
// each slab's count is raised here and lowered there at once, and a slab goes back to the heap
// once, after its last cell, on whichever thread that is.
TEST(RowCells, CellsLetGoOnOtherThreadsWhileTheSlabIsCarved) {
  constexpr std::uint64_t kCells = 20000;
  constexpr int kDroppers = 3;
  std::vector<std::shared_ptr<const Words<5>>> made(kCells);
  std::atomic<std::uint64_t> published{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> droppers;
  for (int d = 0; d < kDroppers; ++d) {
    droppers.emplace_back([&, d] {
      // Each takes every kDroppers-th cell as soon as it is published and lets go of it.
      for (std::uint64_t r = static_cast<std::uint64_t>(d); r < kCells; r += kDroppers) {
        while (published.load(std::memory_order_acquire) <= r) std::this_thread::yield();
        std::shared_ptr<const Words<5>> cell = std::move(made[r]);
        if (*cell != words_of<5>(r)) wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  {
    RowCells cells;
    for (std::uint64_t r = 0; r < kCells; ++r) {
      made[r] = cells.make<Words<5>>(words_of<5>(r));
      published.store(r + 1, std::memory_order_release);
    }
  }
  for (std::thread& dropper : droppers) dropper.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A cell is its value and the shared count alone: no allocator is kept beside the count (the
// slab is found from the cell's address), so consecutive cells lie that far apart.
TEST(RowCells, CellsKeepNothingBesideTheirCount) {
  RowCells cells;
  std::vector<std::shared_ptr<const Words<5>>> made;
  for (std::uint64_t r = 0; r < 8; ++r) made.push_back(cells.make<Words<5>>(words_of<5>(r)));
  const std::size_t count_bytes = 2 * sizeof(void*);  // the count's table and its two numbers
  for (std::size_t k = 1; k < made.size(); ++k) {
    const auto apart = reinterpret_cast<const char*>(made[k].get()) -
                       reinterpret_cast<const char*>(made[k - 1].get());
    EXPECT_EQ(static_cast<std::size_t>(apart), sizeof(Words<5>) + count_bytes) << k;
    EXPECT_EQ(*made[k], words_of<5>(k));
  }
}

}  // namespace
}  // namespace bq::typing
