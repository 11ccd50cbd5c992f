// The hash index behind the insertion-ordered map and set: an open-addressing table (linear
// probing, at most half full) of positions into the container's dense entry vector, plus the
// stored hash of every entry. The container owns the entries and compares keys; the index
// only stores positions and hashes, so its code is shared by every key type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "support/hash.h"

namespace bq::support {

class HashIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The most entries an index holds (its slots are 32-bit positions in a table kept at most
  // half full); more is an internal error.
  static constexpr std::size_t kMaxEntries = 0x7FFFFFFE;

  std::size_t size() const { return hashes_.size(); }
  // The entries a lookup can find: all but those appended unplaced and not placed since.
  std::size_t placed_size() const { return hashes_.size() - unplaced_.size(); }
  std::size_t hash_at(std::size_t entry) const { return hashes_[entry]; }

  // The position of the entry with this hash for which `same(position)` holds, or npos.
  template <class Same>
  std::size_t find(std::size_t hash, Same&& same) const {
    if (slots_.empty()) return npos;
    for (std::size_t i = start(hash);; i = (i + 1) & mask()) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return npos;
      if (hashes_[slot - 1] == hash && same(slot - 1)) return slot - 1;
    }
  }

  // Like find; when no entry matches, records a new entry at position size() (the caller
  // appends it to its entries) and returns {that position, true}.
  template <class Same>
  std::pair<std::size_t, bool> find_or_append(std::size_t hash, Same&& same) {
    grow_for(placed_size() + 1);
    std::size_t i = start(hash);
    for (;; i = (i + 1) & mask()) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) break;
      if (hashes_[slot - 1] == hash && same(slot - 1)) return {slot - 1, false};
    }
    slots_[i] = static_cast<std::uint32_t>(size() + 1);
    hashes_.push_back(hash);
    return {size() - 1, true};
  }

  // Records a new entry at position size() without looking for an equal one: for a caller that
  // knows there is none. Returns that position.
  std::size_t append(std::size_t hash) {
    grow_for(placed_size() + 1);
    std::size_t i = start(hash);
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = static_cast<std::uint32_t>(size() + 1);
    hashes_.push_back(hash);
    return size() - 1;
  }

  // Records a new entry at position size() without placing it in the table, so that no lookup
  // finds it until place_unplaced: for a caller that knows no entry equals it, and that places
  // the unplaced entries before any lookup that could match one of them. Appending many entries
  // this way costs no probe of a large table and no hash (a tree of 10^6 fresh nodes).
  [[gnu::always_inline]] void append_unplaced() {
    unplaced_.push_back(static_cast<std::uint32_t>(hashes_.size()));
    hashes_.push_back(0);
  }
  // The same, for a caller that knows the entry's hash: place_unplaced_as_hashed places it
  // without asking for the hash again.
  [[gnu::always_inline]] void append_unplaced(std::size_t hash) {
    unplaced_.push_back(static_cast<std::uint32_t>(hashes_.size()));
    hashes_.push_back(hash);
  }
  // Places every entry appended unplaced, each appended with its hash.
  void place_unplaced_as_hashed() {
    if (!unplaced_.empty()) place_unplaced_hashed();
  }
  bool has_unplaced() const { return !unplaced_.empty(); }
  // Places every entry appended unplaced, the hash of the entry at a position being
  // `hash_of(position)`, so that lookups find them.
  template <class HashOf>
  void place_unplaced(HashOf&& hash_of) {
    if (unplaced_.empty()) return;
    for (const std::uint32_t entry : unplaced_) hashes_[entry] = hash_of(entry);
    place_unplaced_hashed();
  }

  // find_or_append of `count` entries in order, the hash of entry k being `hash_of(k)`,
  // prefetching the slots a few entries ahead so that a large index's cache misses overlap.
  // `same(k, position)` says whether entry k is the recorded entry at `position`; `placed(k,
  // position, fresh)` receives each result before the next entry is looked up; `each()` runs
  // before every entry (a place to poll for an interrupt).
  template <class HashOf, class Same, class Placed, class Each>
  void find_or_append_all(std::size_t count, HashOf&& hash_of, Same&& same, Placed&& placed,
                          Each&& each) {
    constexpr std::size_t kAhead = 8;
    std::size_t ahead[kAhead];
    grow_for(placed_size() + count);
    for (std::size_t k = 0; k < count && k < kAhead; ++k) {
      ahead[k] = hash_of(k);
      prefetch(ahead[k]);
    }
    for (std::size_t k = 0; k < count; ++k) {
      each();
      const std::size_t hash = ahead[k % kAhead];
      if (k + kAhead < count) {
        ahead[k % kAhead] = hash_of(k + kAhead);
        prefetch(ahead[k % kAhead]);
      }
      auto [position, fresh] = find_or_append(hash, [&](std::size_t at) { return same(k, at); });
      placed(k, position, fresh);
    }
  }

  // Indexes `items` into this index (empty before) where they lie, the hash of items[k] being
  // `hash_of(k)`: a repeated item (by `same(a, b)`) is handed to `repeated(first, later)` and
  // dropped, later items moving down over it, so the first size() items are the distinct ones
  // in the order first met.
  template <class T, class HashOf, class Same, class Repeated, class Each>
  void index_in_place(std::vector<T>& items, HashOf&& hash_of, Same&& same, Repeated&& repeated,
                      Each&& each) {
    find_or_append_all(
        items.size(), hash_of,
        [&](std::size_t k, std::size_t at) { return same(items[at], items[k]); },
        [&](std::size_t k, std::size_t at, bool fresh) {
          if (!fresh)
            repeated(items[at], items[k]);
          else if (at != k)
            items[at] = std::move(items[k]);
        },
        each);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(size()), items.end());
  }

  // Indexes many entries at once into this index (empty before), the hash of entry k being
  // hashes[k], when no two of them have the same hash: the table is cut into ranges of slots,
  // each filled on a thread of its own from the entries that start in it. False, with the
  // index left empty, when there are few entries or two hashes are the same (the caller then
  // compares the entries as find_or_append_all does).
  bool index_distinct_at_once(std::span<const std::size_t> hashes);

  // Asks the processor to load the slot a lookup of `hash` starts at: a loop adding many keys
  // to a large index prefetches a few keys ahead, so that the slots' cache misses overlap.
  void prefetch(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[start(hash)]);
  }

  // Forgets the entry at `entry`; later entries move down by one position (O(table size)).
  void shift_remove(std::size_t entry);
  // Forgets the entry at `entry`; the last entry takes its position (O(1) on average).
  void swap_remove(std::size_t entry);
  void reserve(std::size_t entries);
  // Room for `entries` entries, the table's for `placed` of them: for a caller that appends most
  // entries unplaced and places few of them, whose table would otherwise be zeroed for all.
  void reserve(std::size_t entries, std::size_t placed);
  void clear();

 private:
  std::size_t mask() const { return slots_.size() - 1; }
  // Inline: every lookup and append starts here.
  std::size_t start(std::size_t hash) const {
    return static_cast<std::size_t>(mix64(hash)) & mask();
  }
  std::size_t slot_of(std::size_t entry) const;
  // Inline: every append asks, and the table seldom grows.
  [[gnu::always_inline]] void grow_for(std::size_t entries) {
    if (2 * entries > slots_.size() || entries > kMaxEntries) [[unlikely]]
      grow_past(entries);
  }
  void grow_past(std::size_t entries);
  void vacate(std::size_t slot);
  void rebuild(std::size_t capacity);
  void place(std::size_t entry);  // into the first free slot of its probe run
  void place_unplaced_hashed();

  std::vector<std::uint32_t> slots_;     // entry position + 1; 0 marks an empty slot
  std::vector<std::size_t> hashes_;      // by entry position
  std::vector<std::uint32_t> unplaced_;  // positions in increasing order, in no slot
};

}  // namespace bq::support
