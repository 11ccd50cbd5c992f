// The address filter the body memo checks a shared cell with before searching the kept
// body's cells: it never turns away an address it holds, and it does turn most others away.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "evaluation/address_filter.h"

namespace bq::evaluation {
namespace {

TEST(AddressFilter, HoldsEveryAddressAddedAndFiltersTheRest) {
  // Cells of a body, spaced as tree nodes are: some share the filter's bits, none is missed.
  struct Cell {
    std::array<char, 72> bytes;
  };
  static std::array<Cell, 600> cells;
  AddressFilter filter;
  for (const Cell& cell : cells) EXPECT_FALSE(filter.may_hold(&cell));
  for (std::size_t k = 0; k < cells.size(); k += 40) filter.add(&cells[k]);
  std::size_t turned_away = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k % 40 == 0) {
      EXPECT_TRUE(filter.may_hold(&cells[k])) << k;
    } else if (!filter.may_hold(&cells[k])) {
      ++turned_away;
    }
  }
  // 15 addresses set at most 15 of 256 bits.
  EXPECT_GT(turned_away, cells.size() / 2);
  filter.clear();
  for (std::size_t k = 0; k < cells.size(); k += 40) EXPECT_FALSE(filter.may_hold(&cells[k]));
}

}  // namespace
}  // namespace bq::evaluation
