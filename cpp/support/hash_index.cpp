#include "support/hash_index.h"

#include <limits>

#include "support/hash.h"
#include "support/huge_pages.h"
#include "support/internal_error.h"

namespace bq::support {

std::size_t HashIndex::start(std::size_t hash) const {
  return static_cast<std::size_t>(mix64(hash)) & mask();
}

std::size_t HashIndex::slot_of(std::size_t entry) const {
  for (std::size_t i = start(hashes_[entry]);; i = (i + 1) & mask())
    if (slots_[i] == entry + 1) return i;
}

// Empties a slot and moves later members of its probe run back, so that lookups never
// stop early at the hole (no tombstones needed).
void HashIndex::vacate(std::size_t hole) {
  slots_[hole] = 0;
  for (std::size_t j = (hole + 1) & mask(); slots_[j] != 0; j = (j + 1) & mask()) {
    const std::size_t home = start(hashes_[slots_[j] - 1]);
    // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
    if (((j - home) & mask()) >= ((j - hole) & mask())) {
      slots_[hole] = slots_[j];
      slots_[j] = 0;
      hole = j;
    }
  }
}

void HashIndex::shift_remove(std::size_t entry) {
  vacate(slot_of(entry));
  hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(entry));
  for (auto& slot : slots_)
    if (slot > entry + 1) --slot;
}

void HashIndex::swap_remove(std::size_t entry) {
  const std::size_t last = size() - 1;
  vacate(slot_of(entry));
  if (entry != last) {
    slots_[slot_of(last)] = static_cast<std::uint32_t>(entry + 1);
    hashes_[entry] = hashes_[last];
  }
  hashes_.pop_back();
}

void HashIndex::reserve(std::size_t entries) {
  grow_for(entries);
  hashes_.reserve(entries);
  advise_huge_pages(hashes_.data() + hashes_.size(),
                    (hashes_.capacity() - hashes_.size()) * sizeof(std::size_t));
}

void HashIndex::grow_for(std::size_t entries) {
  check_invariant(entries <= kMaxEntries, "ordered container exceeds 2^31 entries");
  std::size_t capacity = slots_.empty() ? 8 : slots_.size();
  while (capacity < 2 * entries) capacity *= 2;
  if (capacity != slots_.size()) rebuild(capacity);
}

void HashIndex::rebuild(std::size_t capacity) {
  // A large table is probed at random: on huge pages its probes miss the cache without also
  // missing the address translation, and prefetches ahead of them are not dropped.
  std::vector<std::uint32_t> slots;
  slots.reserve(capacity);
  advise_huge_pages(slots.data(), capacity * sizeof(std::uint32_t));
  slots.resize(capacity);
  slots_ = std::move(slots);
  for (std::size_t entry = 0; entry < hashes_.size(); ++entry) {
    std::size_t i = start(hashes_[entry]);
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = static_cast<std::uint32_t>(entry + 1);
  }
}

void HashIndex::clear() {
  slots_.clear();
  hashes_.clear();
}

}  // namespace bq::support
