#include "model/pooled_nodes.h"

namespace bq::model {

NodeSlots::~NodeSlots() {
  for (std::byte* block : blocks_) ::operator delete(block);
}

// The first slot, a slot of a new block, or nullptr for a request the slots do not serve.
void* NodeSlots::take_slowly(std::size_t size, std::size_t align) {
  if (slot_size_ == 0 && align <= alignof(std::max_align_t)) slot_size_ = rounded(size);
  if (!holds(size, align)) return nullptr;
  if (free_ != nullptr || used_in_last_ < kSlotsPerBlock) return take(size, align);
  blocks_.reserve(blocks_.size() + 1);  // the block is listed before it can be lost
  // operator new aligns for any fundamental type, and each slot keeps to that alignment.
  blocks_.push_back(static_cast<std::byte*>(::operator new(slot_size_* kSlotsPerBlock)));
  used_in_last_ = 0;
  return take(size, align);
}

}  // namespace bq::model
