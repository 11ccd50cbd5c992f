// Dropping a tree whose nodes own their children through unique_ptr. The destructors' own
// recursion would go as deep as the tree, and a union of a Python loop's terms nests 10^5 levels.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace bq::support {

// Moves every descendant of `root` out, one level at a time, so that each node is destroyed
// with no children left. `take_children(node, out)` moves node's owned children into `out`.
template <class T, class TakeChildren>
void release_iteratively(T& root, TakeChildren take_children) {
  std::vector<std::unique_ptr<T>> pending;
  try {
    take_children(root, pending);
    while (!pending.empty()) {
      std::unique_ptr<T> next = std::move(pending.back());
      pending.pop_back();
      take_children(*next, pending);
    }
  } catch (const std::bad_alloc&) {
    // No memory to grow the list: what is left dies in place, recursively (this runs in
    // destructors, which must not throw).
  }
}

}  // namespace bq::support
