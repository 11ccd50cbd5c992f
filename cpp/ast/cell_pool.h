// The blocks of shared tree cells, carved from runs of blocks of one size and kept per thread
// once freed for the next cell of the same size. A Python loop writes a row of a few nodes and
// either drops it at once or keeps it in the model: a heap block would cost some 150 to 200
// instructions a node either way, where the thread's own list of free blocks, or the next block
// of its run, costs a tenth of that. A block freed on another thread joins that thread's list; a
// list keeps a few dozen kilobytes of a size and gives the rest back to their runs, a run goes
// back to the heap once all its blocks are back, and a thread's lists and runs are given back
// when it ends.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace bq::ast {

namespace cell_pool {

// Block sizes are multiples of the grain, less the word kept before each block (the heap's own
// before each of its blocks, the block's run in a run), up to the largest block; larger cells
// use the heap. A block of a multiple of the grain would take the next grain for that word: 16
// bytes more for a tree node's cell, one in ten of a term's bytes.
inline constexpr std::size_t kGrain = 16;
inline constexpr std::size_t kHeapWord = sizeof(void*);
inline constexpr std::size_t kSizeClasses = 16;
inline constexpr std::size_t kLargestBlock = kSizeClasses * kGrain - kHeapWord;

constexpr std::size_t block_bytes(std::size_t size_class) {
  return (size_class + 1) * kGrain - kHeapWord;
}
// The class of the smallest block that holds `bytes` (at most kLargestBlock).
constexpr std::size_t size_class_of(std::size_t bytes) {
  return (bytes + kHeapWord + kGrain - 1) / kGrain - 1;
}

// A block of `block_bytes(size_class)` bytes: one of the thread's, or the next of its run.
void* take(std::size_t size_class);
// Keeps a block taken with the same class (on any thread) for the thread, or gives it back to
// its run.
void give(void* block, std::size_t size_class) noexcept;

}  // namespace cell_pool

// The allocator of shared cells (std::allocate_shared asks it for the one block of the count
// and the value): pooled blocks for cells up to cell_pool::kLargestBlock bytes.
template <class U>
class CellAllocator {
 public:
  using value_type = U;
  CellAllocator() = default;
  template <class V>
  CellAllocator(const CellAllocator<V>&) {}  // NOLINT(implicit)

  U* allocate(std::size_t n) {
    if constexpr (kPooled) {
      if (n == 1) return static_cast<U*>(cell_pool::take(kSizeClass));
    }
    return std::allocator<U>().allocate(n);
  }
  void deallocate(U* block, std::size_t n) noexcept {
    if constexpr (kPooled) {
      if (n == 1) {
        cell_pool::give(block, kSizeClass);
        return;
      }
    }
    std::allocator<U>().deallocate(block, n);
  }

  friend bool operator==(const CellAllocator&, const CellAllocator&) { return true; }

 private:
  // Under AddressSanitizer every cell keeps a block of its own, so that a use after the cell died
  // is still reported.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kPooled = false;
#else
  static constexpr bool kPooled =
      sizeof(U) <= cell_pool::kLargestBlock && alignof(U) <= alignof(std::max_align_t);
#endif
  static constexpr std::size_t kSizeClass = cell_pool::size_class_of(sizeof(U));
};

// `T(args...)` in a shared cell whose block is pooled.
template <class T, class... Args>
std::shared_ptr<const T> make_cell(Args&&... args) {
  return std::allocate_shared<const T>(CellAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace bq::ast
