/*
 * Gives each distinct pair of variable and indices one number, through a hash table probed
 * linearly, with all indices end to end in one shared vector. A lookup makes room first, then
 * probes once: the place found holds the key already or is where it goes. Entries leave only all
 * together, so a probe may stop at the first free place.
 */
#include "constraint_detection/element_numbers.h"

#include <algorithm>

namespace bq::constraint_detection {

namespace {

// The table's places when it first holds an element; it doubles as it fills.
constexpr std::size_t kFirstElementPlaces = 64;
// Places past which clear() gives the room back rather than emptying every place.
constexpr std::size_t kKeptElementPlaces = 512;

std::uint64_t element_hash(std::uint32_t variable, std::span<const std::int64_t> indices) {
  std::uint64_t hash = variable + 0x9e3779b97f4a7c15ULL;
  for (std::int64_t index : indices) {
    hash = (hash ^ static_cast<std::uint64_t>(index)) * 0xbf58476d1ce4e5b9ULL;
    // Brings high bits down, since a place is chosen by the low bits alone.
    hash ^= hash >> 31;
  }
  return hash;
}

}  // namespace

std::size_t ElementNumbers::place_of(std::uint64_t hash, std::uint32_t variable,
                                     std::span<const std::int64_t> indices) const {
  // Sizes are 64 doubled, so the mask acts as a modulo; an empty table would break it, hence
  // number() grows first.
  const std::size_t mask = table_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Entry& entry = table_[at];
    if (!entry.used) return at;
    if (entry.hash == hash && entry.variable == variable && entry.count == indices.size() &&
        std::equal(indices.begin(), indices.end(), keys_.begin() + entry.from))
      return at;
  }
}

void ElementNumbers::grow() {
  std::vector<Entry> before = std::move(table_);
  table_.assign(std::max(kFirstElementPlaces, 2 * before.size()), Entry{});
  const std::size_t mask = table_.size() - 1;
  for (const Entry& entry : before) {
    if (!entry.used) continue;
    // The keys are distinct already, so a free place is enough, with no comparison.
    std::size_t at = entry.hash & mask;
    while (table_[at].used) at = (at + 1) & mask;
    table_[at] = entry;
  }
}

std::pair<std::uint32_t, bool> ElementNumbers::number(std::uint32_t variable,
                                                      std::span<const std::int64_t> indices,
                                                      std::uint32_t next) {
  // With 64 places, the call made when 32 are held doubles the table, even if its element is
  // known.
  if (table_.size() < 2 * (held_ + 1)) grow();
  const std::uint64_t hash = element_hash(variable, indices);
  Entry& entry = table_[place_of(hash, variable, indices)];
  if (entry.used) return {entry.id, false};
  // The start is taken before the indices are appended below.
  entry = Entry{hash,
                static_cast<std::uint32_t>(keys_.size()),
                static_cast<std::uint32_t>(indices.size()),
                variable,
                next,
                true};
  keys_.insert(keys_.end(), indices.begin(), indices.end());
  ++held_;
  return {next, true};
}

void ElementNumbers::clear() {
  if (held_ == 0) return;
  if (table_.size() > kKeptElementPlaces) {
    table_ = {};
    keys_ = {};
  } else {
    std::fill(table_.begin(), table_.end(), Entry{});
    keys_.clear();
  }
  held_ = 0;
}

}  // namespace bq::constraint_detection
