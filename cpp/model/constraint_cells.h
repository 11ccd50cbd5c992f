// The cells of shared constraint definitions, cut one after another out of 64 KiB blocks. A loop
// of named rows makes a cell a row and keeps it in the problem, so no freed block is ever at
// hand to reuse: the heap would give each its own block (some 180 instructions), where cutting
// the next slot of the thread's open block costs a tenth of that. A block counts its live cells
// and goes back to the heap with the last of them, on whatever thread that dies.
#pragma once

#include <cstddef>
#include <memory>

namespace bq::model {

namespace constraint_cells {

// The cells larger than this take a heap block of their own.
inline constexpr std::size_t kLargestCell = 512;

// `bytes` (at most kLargestCell) at the alignment of std::max_align_t, cut from the thread's
// open block.
void* take(std::size_t bytes);
// The cell taken from its block dies.
void give(void* cell) noexcept;

}  // namespace constraint_cells

// The allocator std::allocate_shared asks for the one block of the count and the definition.
template <class U>
class ConstraintCellAllocator {
 public:
  using value_type = U;
  ConstraintCellAllocator() = default;
  template <class V>
  ConstraintCellAllocator(const ConstraintCellAllocator<V>&) {}  // NOLINT(implicit)

  U* allocate(std::size_t n) {
    if constexpr (kCut) {
      if (n == 1) return static_cast<U*>(constraint_cells::take(sizeof(U)));
    }
    return std::allocator<U>().allocate(n);
  }
  void deallocate(U* block, std::size_t n) noexcept {
    if constexpr (kCut) {
      if (n == 1) {
        constraint_cells::give(block);
        return;
      }
    }
    std::allocator<U>().deallocate(block, n);
  }

  friend bool operator==(const ConstraintCellAllocator&, const ConstraintCellAllocator&) {
    return true;
  }

 private:
  // Under AddressSanitizer every cell keeps a block of its own, so that a use after the cell died
  // is still reported.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kCut = false;
#else
  static constexpr bool kCut =
      sizeof(U) <= constraint_cells::kLargestCell && alignof(U) <= alignof(std::max_align_t);
#endif
};

}  // namespace bq::model
