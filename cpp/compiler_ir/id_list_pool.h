// A pool of id lists stored end to end, each distinct list once, named by its range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler_ir/ids.h"
#include "support/hash_index.h"

namespace bq::compiler_ir {

// The ids of `range` in `pool`; a range past the pool aborts.
std::span<const std::uint32_t> pool_slice(const std::vector<std::uint32_t>& pool, ChildRange range);

class IdListPool {
 public:
  // The texts of the aborts when an offset or a length no longer fits in 32 bits.
  // `keeps_recent`: whether the last lists stored or found are tried before a lookup (where a
  // lookup is frequent and often of a list made just before).
  IdListPool(const char* offset_overflow, const char* length_overflow, bool keeps_recent)
      : offset_overflow_(offset_overflow),
        length_overflow_(length_overflow),
        keeps_recent_(keeps_recent) {}

  // The range of a stored list equal to `ids`, else of `ids` appended; (0, 0) when empty. A list
  // with an id above every id a stored list holds is new: it is appended without a lookup, and
  // placed in the index before the next lookup. The ids are those of entries made in order
  // before the lists that hold them (a node's, an occurrence's), so a list's newest element,
  // made since the last list was stored, is above them all.
  ChildRange intern(std::span<const std::uint32_t> ids);
  const std::vector<std::uint32_t>& ids() const { return ids_; }
  std::size_t list_count() const { return lists_.size(); }
  // The lists a lookup can find (placed in the index).
  std::size_t placed_list_count() const { return index_.placed_size(); }
  // Room for `more_ids` ids in `more_lists` lists past those there are, the index's for
  // `more_placed` more of them placed.
  void reserve_more(std::size_t more_ids, std::size_t more_lists, std::size_t more_placed);
  // Hands the pool over; the index is dropped.
  std::vector<std::uint32_t> take_ids() && { return std::move(ids_); }

 private:
  const char* offset_overflow_;
  const char* length_overflow_;
  bool keeps_recent_;
  std::vector<std::uint32_t> ids_;
  std::vector<ChildRange> lists_;  // the distinct lists, by index position
  // The last lists stored or found: a loop's term subscripts the element the term before made
  // (`x[i]` after `x[i + 1]`), whose list is found here without placing what was appended
  // unplaced since the last lookup and probing a large index.
  static constexpr std::size_t kRecentLists = 4;
  std::array<ChildRange, kRecentLists> recent_lists_{};
  std::uint32_t recent_next_ = 0;
  // A recent list equal to `ids` (not empty), else the empty range.
  ChildRange recent_list(std::span<const std::uint32_t> ids) const;
  void remember_recent(ChildRange range) {
    if (keeps_recent_) recent_lists_[recent_next_++ % kRecentLists] = range;
  }
  support::HashIndex index_;
  // No stored list holds an id at or above this one. A bound, not a flag an id: a flag written
  // for every id stored (and the byte stores that made the compiler reload every table's ends)
  // cost more than the rare list it would tell new among old ids, which a lookup tells instead.
  std::uint64_t held_below_ = 0;
};

}  // namespace bq::compiler_ir
