// A problem's constraints by name, in std::string's order of the names: a red-black tree whose
// new entries are placed where the caller found their name belongs. A loop's names land beside
// the one met last (`LastConstraintName`), which the caller has compared already: std::map's
// insertion with a hint compares the name with the hint and its neighbour again, steps to that
// neighbour and compares once more before it links the node, as much work as the rebalance.
// Nodes come from blocks of the map's own (a problem of 10^5 named rows makes 10^5 of them).
// A key is a view of the name of its entry's first definition, in the shared cell the entry
// holds (a copy of the map holds the same cells): the name is kept once.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/constraint_definitions.h"
#include "model/constraint_name_order.h"
#include "model/pooled_nodes.h"

namespace bq::model {

class ConstraintMap {
  struct Node;

 public:
  using key_type = std::string_view;
  using mapped_type = ConstraintDefinitions;
  using value_type = std::pair<const std::string_view, ConstraintDefinitions>;
  using size_type = std::size_t;

  template <bool kConst>
  class basic_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ConstraintMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<kConst, const value_type*, value_type*>;
    using reference = std::conditional_t<kConst, const value_type&, value_type&>;

    basic_iterator() = default;
    // An iterator reads as a const one.
    operator basic_iterator<true>() const  // NOLINT(google-explicit-constructor)
        requires(!kConst) {
      return {node_, map_};
    }

    reference operator*() const { return node_->value; }
    pointer operator->() const { return &node_->value; }
    basic_iterator& operator++() {
      node_ = next_node(node_);
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator before = *this;
      ++*this;
      return before;
    }
    // From the end to the last entry.
    basic_iterator& operator--() {
      node_ = node_ == nullptr ? map_->last_node() : previous_node(node_);
      return *this;
    }
    basic_iterator operator--(int) {
      basic_iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) {
      return a.node_ == b.node_;
    }

   private:
    friend class ConstraintMap;
    friend class basic_iterator<!kConst>;
    basic_iterator(Node* node, const ConstraintMap* map) : node_(node), map_(map) {}
    Node* node_ = nullptr;  // null at the end
    const ConstraintMap* map_ = nullptr;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;

  ConstraintMap() = default;
  // A copy keeps to blocks of its own and shares the definitions' cells.
  ConstraintMap(const ConstraintMap& other);
  ConstraintMap(ConstraintMap&& other) noexcept;
  ConstraintMap& operator=(const ConstraintMap& other);
  ConstraintMap& operator=(ConstraintMap&& other) noexcept;
  ~ConstraintMap();

  iterator begin() { return {first_node(), this}; }
  iterator end() { return {nullptr, this}; }
  const_iterator begin() const { return {first_node(), this}; }
  const_iterator end() const { return {nullptr, this}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  iterator find(std::string_view name);
  const_iterator find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != end(); }
  // The definitions under `name`; std::out_of_range when there is no such entry.
  const ConstraintDefinitions& at(std::string_view name) const;
  // The entry for `name`, made empty when it is new (whose key views `name`, which must outlive
  // it); whether it was made.
  std::pair<iterator, bool> try_emplace(std::string_view name);
  // A new empty entry for `name` just before `at` (the end for the last place): `name` sorts
  // after the entry before `at` and before `at`'s, unchecked. Inline: a loop's row makes one.
  iterator emplace_before(const_iterator at, std::string_view name) {
    Node* node = new_node(name);
    link_before(at.node_, node);
    return {node, this};
  }
  void clear() noexcept;
  // The most nodes on a path from the root down: at most twice the binary logarithm of the size
  // once balanced. For checks.
  std::size_t height() const;

 private:
  struct Node {
    explicit Node(std::string_view name)
        : value(std::piecewise_construct, std::tuple(name), std::tuple()) {}
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
    bool red = true;
    value_type value;
  };

  static Node* next_node(Node* node);
  static Node* previous_node(Node* node);
  Node* first_node() const;
  Node* last_node() const;

  Node* new_node(std::string_view name) {
    void* room = nodes_.allocate(1);
    return ::new (room) Node(name);
  }
  void free_node(Node* node) noexcept {
    node->~Node();
    nodes_.deallocate(node, 1);
  }
  // `node` linked as a leaf just before `at` (after the last node when null), then rebalanced.
  void link_before(Node* at, Node* node);
  void rebalance_after_insert(Node* node);
  void rotate_left(Node* node);
  void rotate_right(Node* node);
  // The copy of `from` and its subtree, hung under `parent` at `slot`.
  void copy_subtree(const Node* from, Node* parent, Node*& slot);
  void free_subtree(Node* node) noexcept;
  static std::size_t subtree_height(const Node* node);

  PooledNodes<Node> nodes_;
  Node* root_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace bq::model
