/*
 * Keeps constraint definitions in a red-black tree ordered by constraint_name_order. A lookup
 * walks down from the root, while iteration follows parent links and so needs no stack. A new node
 * is hung as a leaf, by try_emplace after a search or by link_before at a place the caller names,
 * and rebalance_after_insert then restores the colours. Insertions relink nodes without moving
 * them in memory, so pointers to them stay good.
 */
#include "model/constraint_map.h"

#include <algorithm>
#include <stdexcept>

namespace bq::model {

ConstraintMap::ConstraintMap(const ConstraintMap& other) {
  // The destructor does not run for an object whose constructor throws, so the nodes made so far
  // have to be freed by hand.
  try {
    if (other.root_ != nullptr) copy_subtree(other.root_, nullptr, root_);
  } catch (...) {  // no thread is ended here: the copied nodes are freed, the failure goes on
    free_subtree(root_);
    throw;
  }
  size_ = other.size_;
}

// The allocator moves with the nodes; the source keeps one of its own for new ones.
ConstraintMap::ConstraintMap(ConstraintMap&& other) noexcept
    : nodes_(std::exchange(other.nodes_, PooledNodes<Node>())),
      root_(std::exchange(other.root_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

ConstraintMap& ConstraintMap::operator=(const ConstraintMap& other) {
  // The copy is finished before the move assignment clears this map, so a failed copy leaves the
  // old contents in place.
  if (this != &other) *this = ConstraintMap(other);
  return *this;
}

ConstraintMap& ConstraintMap::operator=(ConstraintMap&& other) noexcept {
  if (this != &other) {
    // The old nodes are freed while nodes_ is still the pool they came from.
    clear();
    nodes_ = std::exchange(other.nodes_, PooledNodes<Node>());
    root_ = std::exchange(other.root_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ConstraintMap::~ConstraintMap() { free_subtree(root_); }

void ConstraintMap::clear() noexcept {
  free_subtree(root_);
  root_ = nullptr;
  size_ = 0;
}

// Each node linked before its children are copied: a failure leaves a tree that can be freed.
void ConstraintMap::copy_subtree(const Node* from, Node* parent, Node*& slot) {
  Node* node = new_node(from->value.first);
  node->red = from->red;
  node->parent = parent;
  slot = node;
  node->value.second = from->value.second;
  if (from->left != nullptr) copy_subtree(from->left, node, node->left);
  if (from->right != nullptr) copy_subtree(from->right, node, node->right);
}

// Down the left spine, each node freed after its right subtree: the tree's height bounds the
// recursion.
void ConstraintMap::free_subtree(Node* node) noexcept {
  while (node != nullptr) {
    free_subtree(node->right);
    Node* left = node->left;
    free_node(node);
    node = left;
  }
}

std::size_t ConstraintMap::height() const { return subtree_height(root_); }

std::size_t ConstraintMap::subtree_height(const Node* node) {
  if (node == nullptr) return 0;
  return 1 + std::max(subtree_height(node->left), subtree_height(node->right));
}

// With 2 above 1 and 3, the node after 1 is its parent 2, the node after 2 is 3, and from 3 the
// climb runs past the root and gives null.
ConstraintMap::Node* ConstraintMap::next_node(Node* node) {
  if (node->right != nullptr) {
    node = node->right;
    while (node->left != nullptr) node = node->left;
    return node;
  }
  Node* parent = node->parent;
  while (parent != nullptr && node == parent->right) {
    node = parent;
    parent = parent->parent;
  }
  return parent;
}

ConstraintMap::Node* ConstraintMap::previous_node(Node* node) {
  if (node->left != nullptr) {
    node = node->left;
    while (node->right != nullptr) node = node->right;
    return node;
  }
  Node* parent = node->parent;
  while (parent != nullptr && node == parent->left) {
    node = parent;
    parent = parent->parent;
  }
  return parent;
}

ConstraintMap::Node* ConstraintMap::first_node() const {
  Node* node = root_;
  if (node != nullptr)
    while (node->left != nullptr) node = node->left;
  return node;
}

ConstraintMap::Node* ConstraintMap::last_node() const {
  Node* node = root_;
  if (node != nullptr)
    while (node->right != nullptr) node = node->right;
  return node;
}

ConstraintMap::const_iterator ConstraintMap::find(std::string_view name) const {
  Node* node = root_;
  while (node != nullptr) {
    const int order = constraint_name_order(name, node->value.first);
    if (order == 0) return {node, this};
    node = order < 0 ? node->left : node->right;
  }
  return end();
}

ConstraintMap::iterator ConstraintMap::find(std::string_view name) {
  // Without as_const this call would pick the same overload again and recurse without end.
  const const_iterator found = std::as_const(*this).find(name);
  return {found.node_, this};
}

const ConstraintDefinitions& ConstraintMap::at(std::string_view name) const {
  const const_iterator found = find(name);
  if (found == end()) throw std::out_of_range("no constraint of this name");
  return found->second;
}

std::pair<ConstraintMap::iterator, bool> ConstraintMap::try_emplace(std::string_view name) {
  Node* parent = nullptr;
  Node* node = root_;
  bool left = false;
  while (node != nullptr) {
    const int order = constraint_name_order(name, node->value.first);
    if (order == 0) return {{node, this}, false};
    parent = node;
    left = order < 0;
    node = left ? node->left : node->right;
  }
  // The node is made before any link or count changes, so a failed allocation leaves the map as it
  // was.
  Node* made = new_node(name);
  made->parent = parent;
  if (parent == nullptr)
    root_ = made;
  else
    (left ? parent->left : parent->right) = made;
  ++size_;
  rebalance_after_insert(made);
  return {{made, this}, true};
}

// Puts node directly before at, or last when at is null. No names are compared, so the caller must
// know that the place fits the order and the name is new; node must arrive red and without
// children.
void ConstraintMap::link_before(Node* at, Node* node) {
  if (at == nullptr) {
    Node* last = last_node();
    node->parent = last;
    if (last == nullptr)
      root_ = node;
    else
      last->right = node;
  } else if (at->left == nullptr) {
    node->parent = at;
    at->left = node;
  } else {
    Node* before = at->left;
    while (before->right != nullptr) before = before->right;
    node->parent = before;
    before->right = node;
  }
  ++size_;
  rebalance_after_insert(node);
}

// Needs a right child. From 1 with right child 2 and its right child 3, 2 ends on top of 1 and 3;
// a left child of 2 would become the right child of 1, which keeps the order. Colours are left to
// the caller.
void ConstraintMap::rotate_left(Node* node) {
  Node* up = node->right;
  node->right = up->left;
  if (up->left != nullptr) up->left->parent = node;
  up->parent = node->parent;
  if (node->parent == nullptr)
    root_ = up;
  else if (node == node->parent->left)
    node->parent->left = up;
  else
    node->parent->right = up;
  up->left = node;
  node->parent = up;
}

void ConstraintMap::rotate_right(Node* node) {
  Node* up = node->left;
  node->left = up->right;
  if (up->right != nullptr) up->right->parent = node;
  up->parent = node->parent;
  if (node->parent == nullptr)
    root_ = up;
  else if (node == node->parent->right)
    node->parent->right = up;
  else
    node->parent->left = up;
  up->right = node;
  node->parent = up;
}

// A red node under a red parent recoloured upwards, or rotated once or twice.
void ConstraintMap::rebalance_after_insert(Node* node) {
  while (node->parent != nullptr && node->parent->red) {
    Node* parent = node->parent;
    Node* grand = parent->parent;  // a red parent is never the root
    if (parent == grand->left) {
      Node* uncle = grand->right;
      // With a red uncle, recolouring keeps the number of black nodes on each path, but the
      // grandparent, now red, may clash with its own parent, so the loop goes on from there.
      if (uncle != nullptr && uncle->red) {
        parent->red = false;
        uncle->red = false;
        grand->red = true;
        node = grand;
        continue;
      }
      // An inner child is first turned outwards. Inserting 3, 1, 2 hangs 2 to the right of 1: the
      // first rotation puts 2 above 1, the second puts it above 3 as well.
      if (node == parent->right) {
        rotate_left(parent);
        node = parent;
        parent = node->parent;
      }
      parent->red = false;
      grand->red = true;
      rotate_right(grand);
    } else {
      Node* uncle = grand->left;
      if (uncle != nullptr && uncle->red) {
        parent->red = false;
        uncle->red = false;
        grand->red = true;
        node = grand;
        continue;
      }
      if (node == parent->left) {
        rotate_right(parent);
        node = parent;
        parent = node->parent;
      }
      parent->red = false;
      grand->red = true;
      rotate_left(grand);
    }
  }
  // Recolouring may have reddened the root. Keeping it black is what guarantees that a red parent
  // has a grandparent in the loop above.
  root_->red = false;
}

}  // namespace bq::model
