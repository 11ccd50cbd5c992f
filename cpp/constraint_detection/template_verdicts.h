// The verdict on a written row's difference of sides (side_constant_term.h) taken from a row
// read earlier when both have one template (row_templates.h): rows written in a Python loop
// mostly share a handful of templates, or a few hundred when a coefficient is a data value
// written as a literal (`c[i] * x[i] + x[i + 1] <= 1`, c a Python list), and reading each row's
// tree again costs several times what writing its template does.
//
// The reading depends on a row's sense, its nodes with their literals and the names it reads
// (a name's kind: binary, another decision variable, a placeholder), all in its words, and on
// its elements only through which of them are one element: an element is told apart by its
// variable and its natural literal subscripts, and one subscripted by a negative literal is not
// told apart at all. So two rows of one template whose slots are equal in the same pairs and
// negative in the same places read alike. But for one thing: a cell held more than once is
// read once, and only up to 64 of its monomials are kept; a row of at most 9 names has no part
// of more than 9 + 45 monomials of degree 1 and 2 (higher degrees are unknown anyway), and one
// that adds and subtracts alone (no product, power or quotient) no part of more monomials than
// names, so that up to 64 of those, how its cells are shared changes nothing (`most_monomials`).
// Larger rows, and rows of more than 24 slots, are read each.
//
// Verdicts are held in a table by their words and the pattern of their slots (for each slot,
// its sign and the first slot equal to it): two rows read alike exactly when both are the same.
// The words may be a template's key instead (RowTemplates::key), a single word standing for the
// template's words, which no template's own words (two at least: its sense and a side) are.
// Past 4,096 patterns or 2^20 words held the table starts again empty, so that a model of many
// templates holds no more than a few megabytes for them.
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
  // The most monomials a part of a row of `names` names may hold: `linear`, a row that only adds
  // and subtracts (and negates).
  static std::size_t most_monomials(std::size_t names, bool linear) {
    return linear ? names : names + names * (names + 1) / 2;
  }

  // The verdict of a row remembered, when the row of these words and slots, whose parts hold at
  // most `monomials` monomials each (most_monomials), reads as that one did. `words_as_before`: the
  // words are those of the last call of either function (a row of the template of the row before),
  // which then need not be compared again.
  std::optional<DifferenceVerdict> find(std::span<const std::uint64_t> words,
                                        std::span<const std::int64_t> slots, std::size_t monomials,
                                        bool words_as_before = false);
  // Remembers the verdict of a row of these words, slots and monomials (not when another may
  // not take it).
  void remember(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots,
                std::size_t monomials, DifferenceVerdict verdict);

  // How many patterns are held (for tests).
  std::size_t held() const { return held_; }

  static constexpr std::size_t kMostHeld = 4096;
  static constexpr std::size_t kMostWordsHeld = std::size_t{1} << 20;

 private:
  static bool kept(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots,
                   std::size_t monomials);
  // Writes the pattern of the row's slots into pattern_.
  void write_pattern(std::span<const std::uint64_t> words, std::span<const std::int64_t> slots);
  // The hash of the key of `words` and pattern_ (the words, then the pattern).
  std::uint64_t key_hash(std::span<const std::uint64_t> words) const;
  // Whether the entry at `place` holds the key of `words` and pattern_.
  bool holds(std::size_t place, std::span<const std::uint64_t> words) const;
  // The same, for an entry known to be empty or to hold a key of these words.
  bool holds_pattern(std::size_t place, std::size_t words) const;
  // The entry of the key of `words` and pattern_ (of this hash): its place in the table, empty
  // when it is not held.
  std::size_t place_of(std::uint64_t hash, std::span<const std::uint64_t> words) const;
  void clear();

  // The verdicts last found or remembered of keys (a single word), by a few bits of the key:
  // rows of a few templates in turn mostly find their verdict here, with no hash of their key
  // and pattern, no probe and no comparison of a key held elsewhere.
  struct Recent {
    std::uint64_t key = 0;
    std::array<std::uint64_t, 4> pattern{};
    std::size_t pattern_words = 0;  // 0: none held
    DifferenceVerdict verdict;
  };
  static constexpr std::size_t kRecentPlaces = 256;
  std::vector<Recent> recent_;
  Recent& recent_place(std::uint64_t key);
  bool recent_holds(const Recent& recent, std::uint64_t key) const;
  void keep_recent(std::span<const std::uint64_t> words, DifferenceVerdict verdict);

  struct Entry {
    std::uint64_t hash = 0;
    std::uint32_t from = 0;  // its key in keys_
    std::uint32_t size = 0;  // 0: an empty place
    DifferenceVerdict verdict;
  };
  // The pattern of the row being looked up: a byte a slot, eight to a word (its sign above, the
  // first slot equal to it below), then the number of words (so that no key is another's words
  // and pattern split elsewhere).
  std::array<std::uint64_t, 4> pattern_{};
  std::size_t pattern_words_ = 0;
  std::vector<std::uint64_t> keys_;  // every key held, one after another
  std::vector<Entry> table_;         // open addressing, at least twice as many places as held
  std::size_t held_ = 0;
  // The place last found or remembered: rows of one template mostly follow one another.
  std::size_t last_ = 0;
  // Whether the place last found or remembered is empty or holds a key of the words of the last
  // call: not when that call returned before looking.
  bool last_of_words_ = false;
};

}  // namespace bq::constraint_detection
