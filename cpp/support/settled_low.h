// A long-lived list moved into a lower block of the heap when the allocator has one free, so
// that the blocks made after it start lower. A compile's scratch (a sum's records) is freed
// below the lists it was converted into; the encoded instance, made last, is placed past the
// highest block alive, and in a process's first compile every page it takes past the scratch
// is fresh memory, several times dearer than the move.
#pragma once

#include <cstddef>
#include <new>

namespace bq::support {

// Lists from this long are moved (below it the allocator's bins place a block wherever it
// fits), and shorter than this: a longer list goes with an encoded instance of more than 32 MiB,
// which is mapped apart from the heap and takes the pages the heap freed wherever they are.
inline constexpr std::size_t kSettledLowFrom = std::size_t{1} << 20;
inline constexpr std::size_t kSettledLowBelow = std::size_t{8} << 20;

// Whether a block at `to` lies lower in the main heap than one at `from` that is in it too: a
// block the heap took from the system past its end, or mapped apart, is no lower (its pages are
// fresh, where the heap's free blocks below its last one were written before).
bool lower_in_main_heap(const void* to, const void* from);

// Moves the elements of `list` (a vector of plain records) into a block of their size when the
// allocator hands one out lower in the main heap than the list's own; the list is left as it
// was otherwise, or when that block cannot be had. A short list holding a block of the moved
// lists' sizes moves into one of its own size. Pointers into the list are invalidated when it
// moves.
template <class Vector>
void settle_low(Vector& list) noexcept {
  const std::size_t bytes = list.size() * sizeof(typename Vector::value_type);
  if (bytes >= kSettledLowBelow) return;
  try {
    if (bytes < kSettledLowFrom) {
      // A short list in a long block (room reserved for terms a conversion then left to
      // another road) gives the block up; past kSettledLowBelow the block goes with an
      // instance mapped apart, whose room the heap's freed pages go into as they lie.
      const std::size_t held = list.capacity() * sizeof(typename Vector::value_type);
      if (held >= kSettledLowFrom && held < kSettledLowBelow)
        Vector(list.begin(), list.end(), list.get_allocator()).swap(list);
      return;
    }
    Vector low(list.get_allocator());
    low.reserve(list.size());
    if (!lower_in_main_heap(low.data(), list.data())) return;
    low.assign(list.begin(), list.end());
    list.swap(low);
  } catch (const std::bad_alloc&) {
    // The list stays where it is: the move only places later blocks lower.
  }
}

}  // namespace bq::support
