// A persistent ordered map: copies are O(1) and share structure (reference-counted nodes);
// insert() and erase() return a new version in O(log n), leaving the old ones untouched.
// An AVL tree with path copying; iteration is in key order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "support/internal_error.h"

namespace bq::support {

// Each version is a root pointer and a count. Nodes are never changed once built, which is what
// lets versions share them: an update rebuilds the nodes from the root to the changed place and
// points at the old subtrees beside that path.
template <class K, class V, class Compare = std::less<>>
class PersistentMap {
  struct Node;
  using NodePtr = std::shared_ptr<const Node>;
  struct Node {
    std::pair<K, V> entry;
    NodePtr left;
    NodePtr right;
    int height;
  };

 public:
  using Entry = std::pair<K, V>;
  class const_iterator;

  PersistentMap() = default;
  // With duplicate keys the last value wins under the first stored key: {1, a}, {1, b} gives one
  // entry, 1 to b.
  PersistentMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) *this = insert(e.first, e.second);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Two keys are equal when neither orders before the other; operator== of the key is not used.
  // The pointer returned points into a node, so it holds only while some version keeps that node
  // alive.
  template <class Q = K>
  const V* find(const Q& key) const {
    const Node* n = root_.get();
    while (n) {
      if (less_(key, n->entry.first))
        n = n->left.get();
      else if (less_(n->entry.first, key))
        n = n->right.get();
      else
        return &n->entry.second;
    }
    return nullptr;
  }
  // Whether `other` is this very version (a copy of it, or it): then every look-up finds the
  // same entry in both.
  bool same_version(const PersistentMap& other) const { return root_ == other.root_; }
  template <class Q = K>
  bool contains(const Q& key) const {
    return find(key) != nullptr;
  }
  template <class Q = K>
  const V& at(const Q& key) const {
    const V* v = find(key);
    if (!v) throw_internal_error("key missing from a persistent map");
    return *v;
  }

  // A version with `key` mapped to `value` (an existing key keeps its stored key).
  PersistentMap insert(K key, V value) const {
    PersistentMap out;
    bool added = false;
    out.root_ = insert_at(root_, key, value, added);
    // The count grows only when insert_at reached an empty place; replacing a value leaves it
    // alone. Even then the root is new, so same_version() is false after an insert of an equal
    // value.
    out.size_ = size_ + (added ? 1 : 0);
    return out;
  }
  // A version without `key`; the same version when the key is absent.
  template <class Q = K>
  PersistentMap erase(const Q& key) const {
    bool removed = false;
    NodePtr root = erase_at(root_, key, removed);
    if (!removed) return *this;
    PersistentMap out;
    out.root_ = std::move(root);
    out.size_ = size_ - 1;
    return out;
  }

  const_iterator begin() const { return const_iterator(root_.get()); }
  const_iterator end() const { return const_iterator(); }

  // Height of the tree (0 when empty); for balance checks.
  int height() const { return height_of(root_); }

  // Compares entries in key order, not nodes, since equal contents can sit in trees of different
  // shapes. The size check comes first so that `it` cannot run past the end of `b`.
  friend bool operator==(const PersistentMap& a, const PersistentMap& b) {
    if (a.size_ != b.size_) return false;
    auto it = b.begin();
    for (const Entry& e : a) {
      if (a.less_(e.first, it->first) || a.less_(it->first, e.first) || !(e.second == it->second))
        return false;
      ++it;
    }
    return true;
  }

  // Holds plain node pointers and owns nothing: a version containing the nodes must outlive the
  // iterator. An empty path is the end, so the end must be neither dereferenced nor advanced.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    const_iterator() = default;
    reference operator*() const { return path_.back()->entry; }
    pointer operator->() const { return &path_.back()->entry; }
    const_iterator& operator++() {
      // The successor is the leftmost node of the right subtree, or else the nearest pending
      // ancestor, which popping uncovers. For a root 2 over 1 and 3 the path goes [2, 1], [2],
      // [3], then empty.
      const Node* n = path_.back();
      path_.pop_back();
      descend_left(n->right.get());
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      if (a.path_.empty() || b.path_.empty()) return a.path_.empty() && b.path_.empty();
      return a.path_.back() == b.path_.back();
    }

   private:
    friend class PersistentMap;
    explicit const_iterator(const Node* root) { descend_left(root); }
    void descend_left(const Node* n) {
      for (; n; n = n->left.get()) path_.push_back(n);
    }
    std::vector<const Node*> path_;  // the current node last, its pending ancestors before it
  };

 private:
  static int height_of(const NodePtr& n) { return n ? n->height : 0; }

  static NodePtr make(Entry entry, NodePtr left, NodePtr right) {
    // Reads the heights before the pointers are moved into the node.
    const int height = 1 + std::max(height_of(left), height_of(right));
    return std::make_shared<const Node>(
        Node{std::move(entry), std::move(left), std::move(right), height});
  }

  // A node over two subtrees whose heights differ by at most two, rebalanced by rotation.
  static NodePtr balance(Entry entry, NodePtr left, NodePtr right) {
    const int lh = height_of(left);
    const int rh = height_of(right);
    if (lh > rh + 1) {
      // On a tie, which an erase can produce, the single rotation is required: the double one
      // could leave left->left beside a subtree two shorter.
      if (height_of(left->left) >= height_of(left->right))
        return make(left->entry, left->left, make(std::move(entry), left->right, std::move(right)));
      // The inner grandchild is the taller, so it becomes the root. Inserting 3, 1, 2 arrives here
      // with 3 over 1 over 2 and leaves 2 over 1 and 3.
      const NodePtr& middle = left->right;
      return make(middle->entry, make(left->entry, left->left, middle->left),
                  make(std::move(entry), middle->right, std::move(right)));
    }
    if (rh > lh + 1) {
      if (height_of(right->right) >= height_of(right->left))
        return make(right->entry, make(std::move(entry), std::move(left), right->left),
                    right->right);
      const NodePtr& middle = right->left;
      return make(middle->entry, make(std::move(entry), std::move(left), middle->left),
                  make(right->entry, middle->right, right->right));
    }
    return make(std::move(entry), std::move(left), std::move(right));
  }

  // `key` and `value` are passed by reference down the recursion and moved from only where it
  // ends, after the last comparison. One insert changes a subtree's height by at most one, which
  // keeps within what balance() accepts.
  NodePtr insert_at(const NodePtr& n, K& key, V& value, bool& added) const {
    if (!n) {
      added = true;
      return make(Entry(std::move(key), std::move(value)), nullptr, nullptr);
    }
    if (less_(key, n->entry.first))
      return balance(n->entry, insert_at(n->left, key, value, added), n->right);
    if (less_(n->entry.first, key))
      return balance(n->entry, n->left, insert_at(n->right, key, value, added));
    // The heights do not change here, so the node is made without rebalancing.
    return make(Entry(n->entry.first, std::move(value)), n->left, n->right);
  }

  // Needs a non-null `n`. The smallest node has no left child, so its right subtree can take its
  // place.
  static NodePtr without_min(const NodePtr& n) {
    if (!n->left) return n->right;
    return balance(n->entry, without_min(n->left), n->right);
  }

  template <class Q>
  NodePtr erase_at(const NodePtr& n, const Q& key, bool& removed) const {
    if (!n) return nullptr;
    if (less_(key, n->entry.first)) {
      NodePtr left = erase_at(n->left, key, removed);
      // When nothing was removed the old node is returned, so a missing key copies no nodes.
      return removed ? balance(n->entry, std::move(left), n->right) : n;
    }
    if (less_(n->entry.first, key)) {
      NodePtr right = erase_at(n->right, key, removed);
      return removed ? balance(n->entry, n->left, std::move(right)) : n;
    }
    removed = true;
    if (!n->left) return n->right;
    if (!n->right) return n->left;
    // With two children, the smallest entry of the right subtree takes the removed one's place,
    // which keeps the key order. That subtree loses at most one level, so balance() can restore
    // the heights.
    const Node* successor = n->right.get();
    while (successor->left) successor = successor->left.get();
    return balance(successor->entry, n->left, without_min(n->right));
  }

  NodePtr root_;
  std::size_t size_ = 0;
  [[no_unique_address]] Compare less_;
};

}  // namespace bq::support
