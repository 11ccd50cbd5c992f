// A persistent vector: copies are O(1) and share structure (reference-counted nodes), and
// every update returns a new version, leaving the old ones untouched. A 32-way trie with a
// separate tail block: indexing and set() are O(log32 n), push_back and pop_back amortised
// O(1) apart from one path copy every 32 elements.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/internal_error.h"

namespace bq::support {

// Full blocks of 32 live in the trie and the last 1 to 32 elements in the tail, so most calls of
// push_back() and pop_back() touch only the tail. Updates start from a cheap copy of `*this` and
// replace just the blocks and nodes they change.
template <class T>
class PersistentVector {
  // std::vector<bool> packs its elements and cannot give out the `const T&` that indexing returns.
  static_assert(!std::is_same_v<T, bool>, "use a vector of std::uint8_t for flags");
  // The low five bits of an index pick the element in its block, and each five above them a child
  // one level up. Index 1100 is 1 * 1024 + 2 * 32 + 12: child 1, child 2, element 12.
  static constexpr unsigned kBits = 5;
  static constexpr std::size_t kWidth = std::size_t(1) << kBits;
  static constexpr std::size_t kMask = kWidth - 1;

  struct Node {
    std::vector<std::shared_ptr<const Node>> children;  // inner nodes
    std::vector<T> values;                              // leaves: exactly 32 values
  };
  using NodePtr = std::shared_ptr<const Node>;
  using Block = std::shared_ptr<const std::vector<T>>;

 public:
  class const_iterator;

  PersistentVector() : root_(std::make_shared<const Node>()), tail_(empty_block()) {}
  PersistentVector(std::initializer_list<T> values) : PersistentVector() {
    for (const T& v : values) *this = push_back(v);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Does not check `i`; at() does.
  const T& operator[](std::size_t i) const { return leaf_for(i)[i & kMask]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw_internal_error("persistent vector index out of bounds");
    return (*this)[i];
  }
  // On an empty vector `size_ - 1` wraps to the largest std::size_t, which at() refuses.
  const T& back() const { return at(size_ - 1); }

  PersistentVector push_back(T value) const {
    PersistentVector out = *this;
    if (size_ - tail_offset() < kWidth) {
      auto tail = std::make_shared<std::vector<T>>(*tail_);
      tail->push_back(std::move(value));
      out.tail_ = std::move(tail);
    } else {
      auto leaf = std::make_shared<Node>();
      leaf->values = *tail_;
      // Here the tail is full, so `size_ >> kBits` counts the trie's leaves with the tail as one
      // more. With shift_ 5 the root has room for 32: at size 1024 the count is 32 and the leaf
      // still fits, at 1056 it is 33 and a level is added.
      if ((size_ >> kBits) > (std::size_t(1) << shift_)) {  // the root is full: grow a level
        auto root = std::make_shared<Node>();
        // The old root becomes child 0, so existing indices still lead to the same leaves.
        root->children = {root_, new_path(shift_, std::move(leaf))};
        out.root_ = std::move(root);
        out.shift_ = shift_ + kBits;
      } else {
        out.root_ = push_tail(shift_, root_, std::move(leaf));
      }
      out.tail_ = std::make_shared<const std::vector<T>>(1, std::move(value));
    }
    out.size_ = size_ + 1;
    return out;
  }

  PersistentVector set(std::size_t i, T value) const {
    if (i >= size_) throw_internal_error("persistent vector index out of bounds");
    PersistentVector out = *this;
    if (i >= tail_offset()) {
      auto tail = std::make_shared<std::vector<T>>(*tail_);
      (*tail)[i - tail_offset()] = std::move(value);
      out.tail_ = std::move(tail);
    } else {
      out.root_ = assoc(shift_, root_, i, std::move(value));
    }
    return out;
  }

  PersistentVector pop_back() const {
    if (size_ == 0) throw_internal_error("pop_back of an empty persistent vector");
    // A lone element sits in the tail with no leaf behind it to take over, so this case cannot go
    // on to the code below.
    if (size_ == 1) return PersistentVector();
    PersistentVector out = *this;
    out.size_ = size_ - 1;
    if (size_ - tail_offset() > 1) {
      auto tail = std::make_shared<std::vector<T>>(*tail_);
      tail->pop_back();
      out.tail_ = std::move(tail);
      return out;
    }
    // The tail empties: the last leaf of the trie becomes the tail.
    out.tail_ = std::make_shared<const std::vector<T>>(leaf_for(size_ - 2));
    // pop_tail() reads this version's size_, not the reduced one in `out`.
    NodePtr root = pop_tail(shift_, root_);
    if (!root) root = std::make_shared<const Node>();
    // A root with one child is dropped to undo the growth in push_back(). Popping from 1057
    // elements leaves 32 leaves under child 0, so that child becomes the root and shift_ goes from
    // 10 to 5.
    if (shift_ > kBits && root->children.size() == 1) {
      out.root_ = root->children[0];
      out.shift_ = shift_ - kBits;
    } else {
      out.root_ = std::move(root);
    }
    return out;
  }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const PersistentVector& a, const PersistentVector& b) {
    if (a.size_ != b.size_) return false;
    auto it = b.begin();
    for (const T& v : a) {
      if (!(v == *it)) return false;
      ++it;
    }
    return true;
  }

  // Points at the vector object itself, not just its blocks, so that object must outlive the
  // iterator and stay unchanged meanwhile.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const {
      // Looked up on first use, so that making end() or stepping onto it searches for no block.
      if (!leaf_) leaf_ = &vector_->leaf_for(index_);
      return (*leaf_)[index_ & kMask];
    }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++index_;
      if ((index_ & kMask) == 0) leaf_ = nullptr;  // the next element lies in the next block
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    // Compares positions only; both iterators must come from the same vector.
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }

   private:
    friend class PersistentVector;
    const_iterator(const PersistentVector* v, std::size_t index) : vector_(v), index_(index) {}
    const PersistentVector* vector_ = nullptr;
    std::size_t index_ = 0;
    mutable const std::vector<T>* leaf_ = nullptr;  // the block of index_, found lazily
  };

 private:
  static Block empty_block() {
    static const Block empty = std::make_shared<const std::vector<T>>();
    return empty;
  }
  // A full tail stays the tail until the next push_back(): size 32 gives 0, size 33 gives 32, size
  // 64 still 32. The small case also keeps `size_ - 1` from wrapping at zero.
  std::size_t tail_offset() const { return size_ < kWidth ? 0 : ((size_ - 1) >> kBits) << kBits; }

  // The block (trie leaf or tail) holding element i.
  const std::vector<T>& leaf_for(std::size_t i) const {
    if (i >= tail_offset()) return *tail_;
    const Node* node = root_.get();
    for (unsigned level = shift_; level > 0; level -= kBits)
      node = node->children[(i >> level) & kMask].get();
    return node->values;
  }

  // Wraps the leaf in single-child nodes, one for each level, so that all leaves lie at the same
  // depth.
  static NodePtr new_path(unsigned level, NodePtr leaf) {
    if (level == 0) return leaf;
    auto node = std::make_shared<Node>();
    node->children.push_back(new_path(level - kBits, std::move(leaf)));
    return node;
  }

  NodePtr push_tail(unsigned level, const NodePtr& parent, NodePtr leaf) const {
    auto node = std::make_shared<Node>(*parent);
    // size_ is still the size before the push, so `size_ - 1` is the last element of the leaf
    // being added. At size 64 that is 63, which gives slot 1 at level 5.
    const std::size_t slot = ((size_ - 1) >> level) & kMask;
    NodePtr child = level == kBits ? std::move(leaf)
                    : slot < parent->children.size()
                        ? push_tail(level - kBits, parent->children[slot], std::move(leaf))
                        : new_path(level - kBits, std::move(leaf));
    if (slot < node->children.size())
      node->children[slot] = std::move(child);
    else
      node->children.push_back(std::move(child));
    return node;
  }

  // Copies one node per level on the way to element `i`; the other children stay shared.
  static NodePtr assoc(unsigned level, const NodePtr& node, std::size_t i, T value) {
    auto copy = std::make_shared<Node>(*node);
    if (level == 0) {
      copy->values[i & kMask] = std::move(value);
    } else {
      const std::size_t slot = (i >> level) & kMask;
      copy->children[slot] = assoc(level - kBits, node->children[slot], i, std::move(value));
    }
    return copy;
  }

  // The trie without its last leaf (for a vector of size_ elements whose tail has one);
  // null when nothing remains below this node.
  NodePtr pop_tail(unsigned level, const NodePtr& node) const {
    // `size_ - 2` is the last element in the trie, since the tail holds just one.
    const std::size_t slot = ((size_ - 2) >> level) & kMask;
    if (level > kBits) {
      NodePtr child = pop_tail(level - kBits, node->children[slot]);
      // An emptied child in slot 0 leaves this node empty too, so the null is passed up. In a
      // later slot only that child is cut off.
      if (!child && slot == 0) return nullptr;
      auto copy = std::make_shared<Node>(*node);
      if (child)
        copy->children[slot] = std::move(child);
      else
        copy->children.resize(slot);
      return copy;
    }
    if (slot == 0) return nullptr;
    auto copy = std::make_shared<Node>(*node);
    copy->children.resize(slot);
    return copy;
  }

  NodePtr root_;
  Block tail_;
  std::size_t size_ = 0;
  // The root's level in index bits, never below 5: even the smallest trie has an inner root above
  // its leaves.
  unsigned shift_ = kBits;
};

}  // namespace bq::support
