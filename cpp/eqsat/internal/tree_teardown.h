#pragma once
// Destruction of tree nodes without recursion: the children of a node are moved to an explicit
// list before they are destroyed, so trees of any depth are safe to drop.

#include <new>
#include <utility>
#include <vector>

namespace eqsat {

template <class Node>
void tear_down(std::vector<Node>& children, std::vector<Node> Node::*member) {
  if (children.empty()) return;
  // Children without children of their own are dropped by the vector (most calls in practice).
  bool leaves = true;
  for (const Node& c : children) leaves &= (c.*member).empty();
  if (leaves) return;
  // Lists of children are what moves, three pointers each: a node whose own children were
  // taken out dies in place, and no node is moved (moving one moves its literal and name).
  std::vector<std::vector<Node>> pending;
  try {
    pending.push_back(std::move(children));
    while (!pending.empty()) {
      std::vector<Node> list = std::move(pending.back());
      pending.pop_back();
      for (Node& c : list) {
        if ((c.*member).empty()) continue;
        pending.push_back(std::move(c.*member));
        (c.*member).clear();
      }
    }
  } catch (const std::bad_alloc&) {
    // No memory to grow the list: what is left dies in place, recursively (this runs in
    // destructors, which must not throw).
  }
}

}  // namespace eqsat
