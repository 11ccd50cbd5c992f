#include "model/pooled_nodes.h"

#include <algorithm>

namespace bq::model {

NodeSlots::~NodeSlots() {
  for (std::byte* block : blocks_) ::operator delete(block);
}

// The first slot, a slot of a new block, or nullptr for a request the slots do not serve.
void* NodeSlots::take_slowly(std::size_t size, std::size_t align) {
  if (slot_size_ == 0 && align <= alignof(std::max_align_t)) {
    slot_align_ = std::max(align, alignof(FreeSlot));
    slot_size_ = rounded(size, slot_align_);
  }
  if (!holds(size, align)) return nullptr;
  if (free_ != nullptr || used_in_last_ < slots_in_last_) return take(size, align);
  const std::size_t slots =
      slots_in_last_ == 0 ? kFirstBlockSlots : std::min(2 * slots_in_last_, kMostBlockSlots);
  blocks_.reserve(blocks_.size() + 1);  // the block is listed before it can be lost
  // operator new aligns for any fundamental type, and each slot keeps to the slots' alignment
  // (their size is a multiple of it).
  const std::size_t bytes = slot_size_ * slots;
  blocks_.push_back(static_cast<std::byte*>(::operator new(bytes)));
  slots_in_last_ = slots;
  used_in_last_ = 0;
  return take(size, align);
}

}  // namespace bq::model
