// An allocator for the nodes of a node-based container that gives them out of shared blocks
// instead of one heap allocation each. A problem's constraint map gains one node per named
// row; from the heap each came through malloc's slow road (a growing map frees nothing to
// reuse), costing more than placing the node in the tree. Nodes given back are kept for the
// next ones, and the blocks are freed with the last container using them: copies of the
// allocator share them (a moved-from map may still hold one), and a copied container starts
// blocks of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace bq::model {

// Blocks of equal-sized slots, each the size of the first slot asked for.
class NodeSlots {
 public:
  NodeSlots() = default;
  NodeSlots(const NodeSlots&) = delete;
  NodeSlots& operator=(const NodeSlots&) = delete;
  ~NodeSlots();

  // Room for one object of `size` bytes at `align`; nullptr when those differ from the slots'
  // (the caller then asks the heap). Inline for the common case: a slot of the last block.
  void* take(std::size_t size, std::size_t align) {
    if (holds(size, align)) [[likely]] {
      if (free_ != nullptr) {
        FreeSlot* slot = free_;
        free_ = slot->next;
        return slot;
      }
      if (used_in_last_ < slots_in_last_) return blocks_.back() + slot_size_ * used_in_last_++;
    }
    return take_slowly(size, align);
  }
  // A slot `take` gave, kept for the next one.
  void give_back(void* slot) noexcept { free_ = new (slot) FreeSlot{free_}; }
  bool holds(std::size_t size, std::size_t align) const {
    // rounded(size, slot_align_) == slot_size_, without a division (slot_size_ is a multiple).
    return align <= slot_align_ && size <= slot_size_ && size + slot_align_ > slot_size_;
  }

 private:
  static std::size_t rounded(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
  }
  void* take_slowly(std::size_t size, std::size_t align);

  // Blocks double from one slot (the room a problem keeps unused is at most what its rows use)
  // up to a size that makes their allocation a small part of their slots' use.
  static constexpr std::size_t kFirstBlockSlots = 1;
  static constexpr std::size_t kMostBlockSlots = 256;
  struct FreeSlot {
    FreeSlot* next;
  };

  // Slots keep to the first object's alignment (a free slot's link at least), not to the
  // heap's: a node of 296 bytes takes 296, not 304.
  std::size_t slot_align_ = alignof(FreeSlot);
  std::size_t slot_size_ = 0;  // 0 until the first slot is taken
  std::vector<std::byte*> blocks_;
  std::size_t slots_in_last_ = 0;
  std::size_t used_in_last_ = 0;
  FreeSlot* free_ = nullptr;
};

template <class T>
class PooledNodes {
 public:
  using value_type = T;
  // A copy of the container keeps to blocks of its own; the allocator moves with its elements.
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  PooledNodes() : slots_(std::make_shared<NodeSlots>()) {}
  // Moving copies: an allocator's source keeps its value (a moved-from map stays usable).
  PooledNodes(const PooledNodes&) noexcept = default;
  PooledNodes& operator=(const PooledNodes&) noexcept = default;
  template <class U>
  PooledNodes(const PooledNodes<U>& other) noexcept : slots_(other.slots_) {}  // NOLINT(implicit)

  PooledNodes select_on_container_copy_construction() const { return PooledNodes(); }

  T* allocate(std::size_t n) {
    if (n == 1) {
      if (void* slot = slots_->take(sizeof(T), alignof(T))) return static_cast<T*>(slot);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && slots_->holds(sizeof(T), alignof(T))) {
      slots_->give_back(p);
      return;
    }
    std::allocator<T>().deallocate(p, n);
  }

  friend bool operator==(const PooledNodes& a, const PooledNodes& b) noexcept {
    return a.slots_ == b.slots_;
  }

 private:
  template <class U>
  friend class PooledNodes;
  std::shared_ptr<NodeSlots> slots_;
};

}  // namespace bq::model
