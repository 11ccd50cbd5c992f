/*
 * Stores each distinct list of 32-bit ids once, so equal lists share one range. A list is first
 * judged by its largest id, then matched against a few recent lists, then looked up by hash; a new
 * one is appended. Entries of the index and of lists_ must grow in step, since an index position
 * is used to subscript lists_.
 */
#include "compiler_ir/id_list_pool.h"

#include <algorithm>

#include "compiler_ir/key_hash.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/reserve_count.h"

namespace bq::compiler_ir {

std::span<const std::uint32_t> pool_slice(const std::vector<std::uint32_t>& pool,
                                          ChildRange range) {
  // Summed in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
  support::check_invariant(std::uint64_t{range.offset} + range.length <= pool.size(),
                           "IR child range out of range");
  return std::span<const std::uint32_t>(pool).subspan(range.offset, range.length);
}

namespace {

std::size_t list_hash(std::span<const std::uint32_t> ids) {
  KeyHash h(ids.size());
  for (std::uint32_t id : ids) h.add(id);
  return h.value();
}

}  // namespace

void IdListPool::reserve_more(std::size_t more_ids, std::size_t more_lists,
                              std::size_t more_placed) {
  support::reserve_more(ids_, more_ids);
  support::reserve_more(lists_, more_lists);
  // Reads the capacity that the line before may have grown, so the order matters.
  index_.reserve(lists_.capacity(), index_.placed_size() + more_placed);
}

// Flattened: the vectors' appends were calls of an out-of-line copy, some 25 instructions each.
[[gnu::flatten]] ChildRange IdListPool::intern(std::span<const std::uint32_t> ids) {
  if (ids.empty()) return {};
  // The new list would start at the present end. `ids` must not view ids_ itself, whose storage
  // may move while appending.
  const std::uint32_t offset = checked_u32(ids_.size(), offset_overflow_);
  const std::uint32_t length = checked_u32(ids.size(), length_overflow_);
  const std::uint32_t most = *std::max_element(ids.begin(), ids.end());
  // After (1, 2) and (4) the bound is 5: (2, 5) must be new, while (2, 4) needs a lookup.
  if (most >= held_below_ && support::fast_road(support::FastRoad::kFreshEntries)) {
    index_.append_unplaced();
  } else {
    if (const ChildRange recent = recent_list(ids);
        recent.length > 0 && support::fast_road(support::FastRoad::kFreshEntries))
      return recent;
    // Lists appended without a lookup must be placed first, or an equal one would be missed and
    // stored twice.
    index_.place_unplaced([&](std::size_t at) { return list_hash(pool_slice(ids_, lists_[at])); });
    const auto [at, fresh] = index_.find_or_append(list_hash(ids), [&](std::size_t at) {
      const auto stored = pool_slice(ids_, lists_[at]);
      return std::equal(stored.begin(), stored.end(), ids.begin(), ids.end());
    });
    if (!fresh) {
      remember_recent(lists_[at]);
      return lists_[at];
    }
  }
  // Appended an id at a time: most lists are of one or two children, which a bulk copy costs
  // more than its ids.
  for (std::uint32_t id : ids) ids_.push_back(id);
  // Widened before adding, so id 0xFFFFFFFF gives 0x100000000 instead of wrapping to 0.
  held_below_ = std::max<std::uint64_t>(held_below_, std::uint64_t{most} + 1);
  const ChildRange range{offset, length};
  lists_.push_back(range);
  remember_recent(range);
  return range;
}

ChildRange IdListPool::recent_list(std::span<const std::uint32_t> ids) const {
  for (const ChildRange recent : recent_lists_) {
    // Unused slots have length 0 and cannot match, as `ids` is not empty here.
    if (recent.length == ids.size() &&
        std::equal(ids.begin(), ids.end(), ids_.begin() + recent.offset))
      return recent;
  }
  return {};
}

}  // namespace bq::compiler_ir
