// The cells of the typed rows the comparison memo makes, carved from slabs of a few kilobytes
// one after the other rather than each asked of the heap: a loop's rows keep their cells, so
// the heap has none freed to give back and takes each from its slow road, most of a node's
// cost. A slab goes back to the heap when its last cell dies and the memo has moved on to
// another; a cell may die on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace bq::typing {

class RowCells {
 public:
  // The largest cell (a node with its shared count) a slab gives, its alignment included.
  static constexpr std::size_t kMostCellBytes = 256;
  static constexpr std::size_t kSlabBytes = 8192;

  RowCells() = default;
  // A copy starts slabs of its own: the cells are no part of what is copied.
  RowCells(const RowCells&) {}
  RowCells& operator=(const RowCells&) { return *this; }
  RowCells(RowCells&& other) noexcept : slab_(std::exchange(other.slab_, nullptr)) {}
  RowCells& operator=(RowCells&& other) noexcept {
    std::swap(slab_, other.slab_);
    return *this;
  }
  ~RowCells();

  // `T(args...)` in a cell of the current slab.
  template <class T, class... Args>
  std::shared_ptr<const T> make(Args&&... args) {
    return std::allocate_shared<const T>(Allocator<T>(room()), std::forward<Args>(args)...);
  }

 private:
  struct Slab {
    std::atomic<std::uint32_t> live{1};  // its cells and, while it is current, the memo
    std::uint32_t used = 0;
    alignas(std::max_align_t) std::byte bytes[kSlabBytes - 2 * alignof(std::max_align_t)];
  };
  static void release(Slab* slab) noexcept {
    if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) delete slab;
  }

  // Gives the one block allocate_shared asks for (the shared count with the value) from a
  // slab with room for it, which room() made sure of.
  template <class U>
  class Allocator {
   public:
    using value_type = U;
    explicit Allocator(Slab* slab) : slab_(slab) {}
    template <class V>
    Allocator(const Allocator<V>& other) : slab_(other.slab_) {}  // NOLINT(implicit)

    U* allocate(std::size_t n) {
      static_assert(sizeof(U) + alignof(U) - 1 <= kMostCellBytes &&
                    alignof(U) <= alignof(std::max_align_t));
      if (n != 1) throw std::bad_alloc();  // never asked of a shared cell
      // Packed at the cell's own alignment (the heap would round each to 16 bytes).
      const std::size_t at = (slab_->used + alignof(U) - 1) / alignof(U) * alignof(U);
      void* cell = slab_->bytes + at;
      slab_->used = static_cast<std::uint32_t>(at + sizeof(U));
      slab_->live.fetch_add(1, std::memory_order_relaxed);
      return static_cast<U*>(cell);
    }
    void deallocate(U*, std::size_t) noexcept { release(slab_); }

    friend bool operator==(const Allocator& a, const Allocator& b) { return a.slab_ == b.slab_; }

   private:
    template <class V>
    friend class Allocator;
    Slab* slab_;
  };

  // The current slab, a new one when it has no room left for the largest cell.
  Slab* room() {
    if (slab_ != nullptr && slab_->used + kMostCellBytes <= sizeof(slab_->bytes)) [[likely]]
      return slab_;
    return next_slab();
  }
  Slab* next_slab();

  Slab* slab_ = nullptr;
};

}  // namespace bq::typing
