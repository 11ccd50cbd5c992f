// The cells of the typed rows the comparison memo makes, carved from slabs of a few kilobytes
// one after the other rather than each asked of the heap: a loop's rows keep their cells, so
// the heap has none freed to give back and takes each from its slow road, most of a node's
// cost. A slab stands at an address that is a multiple of its size, so a cell finds its slab
// from its own address and its shared count keeps no allocator beside it (a word a cell, a
// tenth of a row's bytes). Slabs are cut from regions of a few of them, one aligned block
// each: a block of the slab's alignment asked of the heap alone costs it as much room again. A
// fresh region's pages are faulted in with one call, not a trap a page as its cells are carved.
// A region goes back to the heap when the last cell of its slabs dies and the memo has moved
// on to another; a cell may die on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "support/main_thread.h"

namespace bq::typing {

class RowCells {
 public:
  // The largest cell (a node with its shared count) a slab gives, its alignment included.
  static constexpr std::size_t kMostCellBytes = 256;
  static constexpr std::size_t kSlabBytes = 8192;
  static constexpr std::size_t kSlabsPerRegion = 16;

  RowCells() = default;
  // A copy starts slabs of its own: the cells are no part of what is copied.
  RowCells(const RowCells&) {}
  RowCells& operator=(const RowCells&) { return *this; }
  RowCells(RowCells&& other) noexcept
      : slab_(std::exchange(other.slab_, nullptr)),
        region_(std::exchange(other.region_, nullptr)) {}
  RowCells& operator=(RowCells&& other) noexcept {
    std::swap(slab_, other.slab_);
    std::swap(region_, other.region_);
    return *this;
  }
  ~RowCells();

  // `T(args...)` in a cell of the current slab.
  template <class T, class... Args>
  std::shared_ptr<const T> make(Args&&... args) {
    const Carving carving(room());
    return std::allocate_shared<const T>(Allocator<T>(), std::forward<Args>(args)...);
  }

 private:
  struct Region {
    std::byte* block = nullptr;  // kSlabsPerRegion slabs, aligned at kSlabBytes
    // Its slabs not yet let go of and, while it is current, the memo.
    std::atomic<std::uint32_t> live{1};
    std::uint32_t cut = 0;  // slabs cut so far
  };
  // A cell holds at least its shared count (two words): a slab has room for fewer cells than
  // this, which its count is raised by in advance.
  static constexpr std::uint32_t kCellsCredited = kSlabBytes / 16;
  struct Slab {
    Region* region = nullptr;
    // Its cells and, while it is current, the memo and the credit for the cells it has not made
    // yet: carving a cell raises no shared count (a locked instruction a cell), and leaving the
    // slab gives back the credit left in one step (retire).
    std::atomic<std::uint32_t> live{1 + kCellsCredited};
    std::uint16_t used = 0;
    std::uint16_t made = 0;  // cells carved, each paid from the credit
    alignas(std::max_align_t) std::byte bytes[kSlabBytes - alignof(std::max_align_t)];
  };
  static_assert(sizeof(Slab) == kSlabBytes);  // a slab's address tells where it starts
  static_assert(kSlabBytes <= UINT16_MAX);

  static void release(Region* region) noexcept;
  static void release(Slab* slab, std::uint32_t count = 1) noexcept {
    if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) release(slab->region);
  }
  // The memo leaves `slab`: its own count and the credit its cells did not use.
  static void retire(Slab* slab) noexcept { release(slab, 1 + kCellsCredited - slab->made); }
  static Slab* slab_of(const void* cell) noexcept {
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(cell) & ~(kSlabBytes - 1));
  }

  // The slab `make` carves from on this thread, for the allocator, which holds nothing. The main
  // thread's is a global beside every other thread's thread_local, which the extension reaches
  // through a call into the dynamic loader, a few times a cell (support/main_thread.h).
  static thread_local Slab* carving_;
  static constinit inline Slab* main_carving_ = nullptr;
  static Slab*& carving() noexcept { return support::on_main_thread() ? main_carving_ : carving_; }
  class Carving {
   public:
    explicit Carving(Slab* slab) noexcept : at_(carving()), before_(std::exchange(at_, slab)) {}
    Carving(const Carving&) = delete;
    Carving& operator=(const Carving&) = delete;
    ~Carving() { at_ = before_; }

   private:
    Slab*& at_;
    Slab* before_;
  };

  // Gives the one block allocate_shared asks for (the shared count with the value) from the
  // slab `make` carves from, which room() made sure has room for it; takes it back by the
  // slab its address is in.
  template <class U>
  class Allocator {
   public:
    using value_type = U;
    Allocator() = default;
    template <class V>
    Allocator(const Allocator<V>&) noexcept {}  // NOLINT(implicit)

    U* allocate(std::size_t n) {
      static_assert(sizeof(U) + alignof(U) - 1 <= kMostCellBytes &&
                    alignof(U) <= alignof(std::max_align_t));
      // The credit covers every cell a slab can hold.
      static_assert(sizeof(U) * kCellsCredited >= kSlabBytes);
      if (n != 1) throw std::bad_alloc();  // never asked of a shared cell
      Slab* slab = carving();
      // Packed at the cell's own alignment (the heap would round each to 16 bytes).
      const std::size_t at = (slab->used + alignof(U) - 1) / alignof(U) * alignof(U);
      void* cell = slab->bytes + at;
      slab->used = static_cast<std::uint16_t>(at + sizeof(U));
      ++slab->made;
      return static_cast<U*>(cell);
    }
    void deallocate(U* cell, std::size_t) noexcept { release(slab_of(cell)); }

    friend bool operator==(const Allocator&, const Allocator&) { return true; }
  };

  // The current slab, a new one when it has no room left for the largest cell.
  Slab* room() {
    if (slab_ != nullptr && slab_->used + kMostCellBytes <= sizeof(slab_->bytes)) [[likely]]
      return slab_;
    return next_slab();
  }
  Slab* next_slab();

  Slab* slab_ = nullptr;
  Region* region_ = nullptr;  // the one slabs are cut from next
};

}  // namespace bq::typing
