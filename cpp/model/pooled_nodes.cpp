#include "model/pooled_nodes.h"

namespace bq::model {

NodeSlots::~NodeSlots() {
  for (std::byte* block : blocks_) ::operator delete(block);
}

void* NodeSlots::take(std::size_t size, std::size_t align) {
  if (slot_size_ == 0 && align <= alignof(std::max_align_t)) slot_size_ = rounded(size);
  if (!holds(size, align)) return nullptr;
  if (free_ != nullptr) {
    FreeSlot* slot = free_;
    free_ = slot->next;
    return slot;
  }
  if (used_in_last_ == kSlotsPerBlock) {
    blocks_.reserve(blocks_.size() + 1);  // the block is listed before it can be lost
    // operator new aligns for any fundamental type, and each slot keeps to that alignment.
    blocks_.push_back(static_cast<std::byte*>(::operator new(slot_size_ * kSlotsPerBlock)));
    used_in_last_ = 0;
  }
  return blocks_.back() + slot_size_ * used_in_last_++;
}

void NodeSlots::give_back(void* slot) noexcept {
  free_ = new (slot) FreeSlot{free_};
}

}  // namespace bq::model
