// The blocks of dead objects of one layout, kept for the next objects of that layout. A loop's
// row makes a few objects and drops them at once (`x[u, c] + x[v, c] <= 1` makes four
// Expressions): the interpreter's allocator would take a block for each and give it back, some
// 60 instructions an object, where a list of the layout's own costs a few. A layout opts in by
// `template <> inline constexpr bool kKeepsDeadBlocks<Layout> = true;` beside its definition,
// so that every file creating or freeing its objects sees it. Use with the interpreter lock.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>

namespace bq::binding {

template <class Instance>
inline constexpr bool kKeepsDeadBlocks = false;

namespace detail {

// A few thousand objects' worth: as many as a row or a short loop drops at once; a list of
// dead objects beyond that goes back to the interpreter's allocator.
inline constexpr std::size_t kKeptBlocksPerLayout = 1024;

template <class Instance>
class KeptBlocks {
 public:
  // A block of sizeof(Instance) bytes from the interpreter's object allocator, or nullptr.
  static void* take() {
    if (count_ == 0) return nullptr;
    return blocks_[--count_];
  }
  // Keeps the block (given up by its dead object); false when the list is full.
  static bool keep(void* block) {
    if (count_ == kKeptBlocksPerLayout) return false;
    blocks_[count_++] = block;
    return true;
  }

 private:
  // Never freed: the process ends with them, as with the interpreter's own lists.
  static inline constinit std::array<void*, kKeptBlocksPerLayout> blocks_{};
  static inline constinit std::size_t count_ = 0;
};

// Whether the blocks of `type`'s objects may be kept: its layout opts in and its blocks are the
// object allocator's own, of the layout's size (a type that allocates otherwise, or a larger
// subclass, frees its objects as usual). Under AddressSanitizer every object keeps a block of its
// own, so that a use after it died is still reported.
template <class Instance>
bool keeps_dead_blocks(PyTypeObject* type) {
#if defined(__SANITIZE_ADDRESS__) || defined(Py_GIL_DISABLED)
  return false;
#else
  if constexpr (!kKeepsDeadBlocks<Instance>) {
    return false;
  } else {
    return type->tp_free == &PyObject_Free &&
           type->tp_basicsize == static_cast<Py_ssize_t>(sizeof(Instance));
  }
#endif
}

}  // namespace detail

}  // namespace bq::binding
