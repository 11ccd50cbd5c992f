// The verdict on a written row's difference of sides (side_constant_term.h) taken from the last
// row read when both have one template (row_templates.h): rows written in a Python loop follow
// one another, and reading each row's tree again costs several times what writing its template
// does.
//
// The reading depends on a row's sense, its nodes with their literals and the names it reads
// (a name's kind: binary, another decision variable, a placeholder), all in its words, and on
// its elements only through which of them are one element: an element is told apart by its
// variable and its natural literal subscripts, and one subscripted by a negative literal is not
// told apart at all. So two rows of one template whose slots are equal in the same pairs and
// negative in the same places read alike. But for one thing: a cell held more than once is
// read once, and only up to 64 of its monomials are kept; a row of at most 9 names has no part
// of more than 9 + 45 monomials of degree 1 and 2 (higher degrees are unknown anyway), so how
// its cells are shared changes nothing. Larger rows, and rows of many slots, are read each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "constraint_detection/side_constant_term.h"

namespace bq::constraint_detection {

class TemplateVerdicts {
 public:
  // The verdict of the last row remembered, when the row of these words, slots and names reads
  // as that one did.
  std::optional<DifferenceVerdict> find(std::span<const std::uint64_t> words,
                                        std::span<const std::int64_t> slots,
                                        std::size_t names) const;
  // Remembers the verdict of a row of these words, slots and names (none kept when the next
  // may not take it).
  void remember(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots,
                std::size_t names, DifferenceVerdict verdict);

 private:
  static bool kept(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots,
                   std::size_t names);

  bool held_ = false;
  std::vector<std::uint64_t> words_;
  std::vector<std::int64_t> slots_;
  DifferenceVerdict verdict_;
};

}  // namespace bq::constraint_detection
