/*
 * Keeps a set of (id, kind) pairs as a growing bitmap, two neighbouring bits an id, which insert
 * fills and contains and any read.
 */
#include "compiler/hints/side_keys.h"

#include <algorithm>

namespace bq::compiler {

namespace {

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

}  // namespace

bool SideKeys::insert(std::uint64_t id, unsigned kind) {
  const std::uint64_t bit = 2 * id + kind;
  const std::size_t word = bit >> 6;
  // At least doubling spares ascending inserts a copy of the words at each new one.
  if (word >= words_.size()) words_.resize(std::max(word + 1, 2 * words_.size()), 0);
  const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
  if ((words_[word] & mask) != 0) return false;
  words_[word] |= mask;
  ++held_;
  return true;
}

bool SideKeys::contains(std::uint64_t id, unsigned kind) const {
  const std::uint64_t bit = 2 * id + kind;
  const std::size_t word = bit >> 6;
  return word < words_.size() && (words_[word] & (std::uint64_t{1} << (bit & 63))) != 0;
}

bool SideKeys::any(unsigned kind, std::uint64_t first, std::uint64_t end) const {
  if (held_ == 0 || first >= end) return false;
  // Bits [2 * first, 2 * end) of the words held, those of the kind.
  const std::uint64_t from = 2 * first;
  // Ids past the words held were never inserted, so the scan stops there.
  const std::uint64_t to = std::min<std::uint64_t>(2 * end, std::uint64_t{words_.size()} * 64);
  const std::uint64_t of_kind = kEvenBits << kind;
  for (std::uint64_t at = from; at < to;) {
    const std::size_t word = at >> 6;
    const std::uint64_t low = at & 63;
    // Ids [3, 5) give low 6 and high 10; kind 1 then tests bits 7 and 9.
    const std::uint64_t high = std::min<std::uint64_t>(64, to - (at - low));
    std::uint64_t in_range = ~std::uint64_t{0} << low;
    // Shifting by 64 is undefined, so a full upper end skips this.
    if (high < 64) in_range &= (std::uint64_t{1} << high) - 1;
    if ((words_[word] & of_kind & in_range) != 0) return true;
    at += 64 - low;
  }
  return false;
}

}  // namespace bq::compiler
