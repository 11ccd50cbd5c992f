// The verdict on a written row's difference of sides (side_constant_term.h) taken from one of
// the last rows read of other templates when both have one template (row_templates.h): rows
// written in a Python loop follow one another, a few kinds in turn (`<=`, `>=` and `==`, or
// coefficients 0 and 1), and reading each row's tree again costs several times what writing its
// template does.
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "constraint_detection/side_constant_term.h"

namespace bq::constraint_detection {

class TemplateVerdicts {
 public:
  // The verdict of a row remembered, when the row of these words, slots and names reads as that
  // one did.
  std::optional<DifferenceVerdict> find(std::span<const std::uint64_t> words,
                                        std::span<const std::int64_t> slots,
                                        std::size_t names) const;
  // Remembers the verdict of a row of these words, slots and names (not when another may not
  // take it), in place of the one remembered longest ago.
  void remember(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots,
                std::size_t names, DifferenceVerdict verdict);

 private:
  static bool kept(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots,
                   std::size_t names);

  struct Remembered {
    std::vector<std::uint64_t> words;
    std::vector<std::int64_t> slots;
    DifferenceVerdict verdict;
  };
  // The rows of the last four templates remembered, `held_` of them, the latest at `latest_`.
  static constexpr std::size_t kTemplatesRemembered = 4;
  std::array<Remembered, kTemplatesRemembered> remembered_;
  std::size_t held_ = 0;
  std::size_t latest_ = 0;
};

}  // namespace bq::constraint_detection
