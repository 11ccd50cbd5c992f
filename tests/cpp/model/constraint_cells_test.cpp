// The cells of shared definitions: many over several blocks keep their values while others die
// in any order, cells die on a thread other than the one that cut them, and a thread's open
// block outlives the thread while its cells live.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/constraint_cells.h"

namespace bq::model {
namespace {

using Cell = std::shared_ptr<const std::string>;

Cell cut_cell(std::size_t k) {
  // Long enough to keep its characters on the heap, so a cell that died and was cut again
  // shows another text.
  return std::allocate_shared<const std::string>(ConstraintCellAllocator<std::string>(),
                                                 "definition number " + std::to_string(k));
}

void expect_cells(const std::vector<Cell>& cells, std::size_t step) {
  for (std::size_t k = 0; k < cells.size(); k += step) {
    ASSERT_NE(cells[k], nullptr);
    EXPECT_EQ(*cells[k], "definition number " + std::to_string(k));
  }
}

TEST(ConstraintCells, CellsOverManyBlocksKeepTheirValuesAsOthersDie) {
  std::vector<Cell> cells;
  for (std::size_t k = 0; k < 5000; ++k) cells.push_back(cut_cell(k));  // some twenty blocks
  for (std::size_t k = 1; k < cells.size(); k += 2) cells[k].reset();
  std::vector<Cell> later;
  for (std::size_t k = 0; k < 2000; ++k) later.push_back(cut_cell(k));
  expect_cells(cells, 2);
  expect_cells(later, 1);
  // The first blocks' cells all die, a later block's first: each block goes with its last.
  for (std::size_t k = 0; k < 2500; k += 2) cells[k].reset();
  expect_cells(later, 1);
  for (std::size_t k = 2500; k < cells.size(); k += 2) EXPECT_EQ(cells[k].use_count(), 1);
}

TEST(ConstraintCells, CellsDieOnAnotherThreadAndOutliveTheirs) {
  std::vector<Cell> cut_elsewhere;
  std::thread cutting([&] {
    for (std::size_t k = 0; k < 1000; ++k) cut_elsewhere.push_back(cut_cell(k));
  });
  cutting.join();  // its open block is let go while its cells live
  expect_cells(cut_elsewhere, 1);
  std::vector<Cell> here;
  for (std::size_t k = 0; k < 1000; ++k) here.push_back(cut_cell(k));
  std::thread dropping([moved = std::move(here)]() mutable { moved.clear(); });
  dropping.join();
  expect_cells(cut_elsewhere, 1);
  cut_elsewhere.clear();
  expect_cells({cut_cell(0), cut_cell(1)}, 1);
}

TEST(ConstraintCells, CellsTooLargeForABlockTakeTheHeap) {
  struct Large {
    char bytes[constraint_cells::kLargestCell + 1];
  };
  auto large = std::allocate_shared<Large>(ConstraintCellAllocator<Large>());
  large->bytes[0] = 'a';
  Cell small = cut_cell(7);
  EXPECT_EQ(*small, "definition number 7");
  EXPECT_EQ(large->bytes[0], 'a');
}

}  // namespace
}  // namespace bq::model
