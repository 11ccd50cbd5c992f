#include "support/hash_index.h"

#include <algorithm>
#include <limits>

#include "support/forced_unwind.h"
#include "support/hash.h"
#include "support/huge_pages.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::support {

namespace {

// Entries placed between two polls for a stop, when many are placed at once.
constexpr std::size_t kEntriesAtOnce = 4096;

// Records `entry` in the first free slot of the probe run of `hash` in `slots` (a power of two).
void place_in_table(std::vector<std::uint32_t>& slots, std::size_t hash, std::size_t entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = static_cast<std::size_t>(mix64(hash)) & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = static_cast<std::uint32_t>(entry + 1);
}

}  // namespace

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
  check_invariant(unplaced_.empty(), "hash index entry removed while entries are unplaced");
  vacate(slot_of(entry));
  hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(entry));
  for (auto& slot : slots_)
    if (slot > entry + 1) --slot;
}

void HashIndex::swap_remove(std::size_t entry) {
  check_invariant(unplaced_.empty(), "hash index entry removed while entries are unplaced");
  const std::size_t last = size() - 1;
  vacate(slot_of(entry));
  if (entry != last) {
    slots_[slot_of(last)] = static_cast<std::uint32_t>(entry + 1);
    hashes_[entry] = hashes_[last];
  }
  hashes_.pop_back();
}

void HashIndex::reserve(std::size_t entries) { reserve(entries, entries); }

void HashIndex::reserve(std::size_t entries, std::size_t placed) {
  grow_for(placed);
  hashes_.reserve(entries);
  // The entries not placed wait in their own list, which would grow by doubling.
  if (placed < entries) unplaced_.reserve(entries - placed);
  advise_huge_pages(hashes_.data() + hashes_.size(),
                    (hashes_.capacity() - hashes_.size()) * sizeof(std::size_t));
}

void HashIndex::grow_past(std::size_t entries) {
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
  // Faulting in and zeroing the table, then placing 10^7 entries in it, takes a tenth of a
  // second and more: both poll for a stop (Ctrl-C) between two stretches, the new table filled
  // beside the old one, which stays whole when the stop is thrown. A table of one stretch of
  // slots, or of entries, never polls; within a stretch nothing is counted.
  constexpr std::size_t kSlotsAtOnce = std::size_t{1} << 19;  // 2 MiB
  for (std::size_t size = 0; size < capacity;) {
    if (size != 0) poll_interrupt();
    size = std::min(capacity, size + kSlotsAtOnce);
    slots.resize(size);
  }
  std::size_t next_unplaced = 0;
  for (std::size_t begin = 0; begin < hashes_.size(); begin += kEntriesAtOnce) {
    if (begin != 0) poll_interrupt();
    const std::size_t end = std::min(hashes_.size(), begin + kEntriesAtOnce);
    for (std::size_t entry = begin; entry < end; ++entry) {
      if (next_unplaced < unplaced_.size() && unplaced_[next_unplaced] == entry) {
        ++next_unplaced;
        continue;
      }
      place_in_table(slots, hashes_[entry], entry);
    }
  }
  slots_ = std::move(slots);
}

void HashIndex::place(std::size_t entry) { place_in_table(slots_, hashes_[entry], entry); }

void HashIndex::place_unplaced_hashed() {
  grow_for(hashes_.size());  // rebuilding places the placed entries alone
  // Placing 10^7 entries at random slots polls for a stop (Ctrl-C) between two stretches; those
  // placed by then are no longer unplaced, the others stay so.
  // Each entry's slot is asked for kPlacedAhead entries before it is placed, the first ones' all
  // at once: a loop's terms are placed a few at a time (a term's fresh nodes, before the next
  // term's lookup), whose misses of a large table then overlap.
  constexpr std::size_t kPlacedAhead = 8;
  for (std::size_t j = 0; j < kPlacedAhead && j < unplaced_.size(); ++j)
    prefetch(hashes_[unplaced_[j]]);
  std::size_t k = 0;
  try {
    for (std::size_t begin = 0; begin < unplaced_.size(); begin += kEntriesAtOnce) {
      if (begin != 0) poll_interrupt();
      const std::size_t end = std::min(unplaced_.size(), begin + kEntriesAtOnce);
      for (; k < end; ++k) {
        if (k + kPlacedAhead < unplaced_.size()) prefetch(hashes_[unplaced_[k + kPlacedAhead]]);
        place(unplaced_[k]);
      }
    }
  } catch (const Interrupted&) {
    unplaced_.erase(unplaced_.begin(), unplaced_.begin() + static_cast<std::ptrdiff_t>(k));
    throw;
  }
  unplaced_.clear();
}

bool HashIndex::index_distinct_at_once(std::span<const std::size_t> hashes) {
  // Below this many entries a range of the table is not worth a thread.
  constexpr std::size_t kEntriesPerPart = std::size_t{1} << 16;
  if (!hashes_.empty()) return false;
  const std::size_t parts = parallel_parts(hashes.size(), kEntriesPerPart);
  if (parts <= 1) return false;
  grow_for(hashes.size());
  const std::size_t slots = slots_.size();
  // Each part fills the slots [its start, the next part's) with the entries that start there,
  // in their order; an entry whose probe runs past the range is left over, for later.
  std::vector<std::vector<std::size_t>> left_over(parts);
  std::vector<char> repeated(parts, 0);
  const auto fill_range = [&](std::size_t part) {
    InterruptCountdown countdown;
    const std::size_t first = part_begin(slots, parts, part);
    const std::size_t end = part_begin(slots, parts, part + 1);
    for (std::size_t k = 0; k < hashes.size(); ++k) {
      countdown.tick();
      std::size_t i = start(hashes[k]);
      if (i < first || i >= end) continue;
      for (; i < end && slots_[i] != 0; ++i) {
        if (hashes[slots_[i] - 1] == hashes[k]) {
          repeated[part] = 1;
          return;
        }
      }
      if (i == end)
        left_over[part].push_back(k);
      else
        slots_[i] = static_cast<std::uint32_t>(k + 1);
    }
  };
  try {
    run_parts(parts, fill_range);
  } catch (...) {
    rethrow_forced_unwind();
    clear();  // stopped half-way: nothing kept
    throw;
  }
  hashes_.assign(hashes.begin(), hashes.end());
  for (char r : repeated) {
    if (r != 0) {
      clear();
      return false;
    }
  }
  // The entries left over probe on from where their range ends, past the next ones' entries.
  for (const std::vector<std::size_t>& entries : left_over) {
    for (std::size_t k : entries) {
      std::size_t i = start(hashes[k]);
      for (; slots_[i] != 0; i = (i + 1) & mask()) {
        if (hashes_[slots_[i] - 1] == hashes[k]) {
          clear();
          return false;
        }
      }
      slots_[i] = static_cast<std::uint32_t>(k + 1);
    }
  }
  return true;
}

void HashIndex::clear() {
  slots_.clear();
  hashes_.clear();
  unplaced_.clear();
}

}  // namespace bq::support
