// The materialised form of jagged data: a tree whose inner nodes are ordered lists and whose
// leaves hold one element each, with its hash, JSON and debug forms. The depth is kept beside
// the tree (JaggedArray), not in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "containers/byte_hasher.h"
#include "support/debug_writer.h"
#include "support/ndarray.h"
#include "support/reserve_count.h"

namespace bq::containers {

template <class T>
class NestedVec {
 public:
  using Rows = std::vector<NestedVec>;

  static NestedVec element(T value) { return NestedVec(std::in_place_index<0>, std::move(value)); }
  static NestedVec rows(Rows children = {}) {
    return NestedVec(std::in_place_index<1>, std::move(children));
  }

  bool is_element() const { return node_.index() == 0; }
  const T& element() const { return std::get<0>(node_); }
  T& element() { return std::get<0>(node_); }
  const Rows& children() const { return std::get<1>(node_); }
  Rows& children() { return std::get<1>(node_); }

  friend bool operator==(const NestedVec& a, const NestedVec& b) { return a.node_ == b.node_; }

 private:
  template <std::size_t I, class V>
  NestedVec(std::in_place_index_t<I> tag, V&& value) : node_(tag, std::forward<V>(value)) {}
  std::variant<T, Rows> node_;
};

// A jagged array held whole: the tree and its number of list levels above the elements.
template <class T>
struct JaggedArray {
  NestedVec<T> data;
  std::uint64_t dim = 0;
  friend bool operator==(const JaggedArray&, const JaggedArray&) = default;
};

// The depth of a tree: nothing when leaves and non-empty lists meet at one level. Empty lists
// fix nothing below them (a list of empty lists has depth 2).
template <class T>
std::optional<std::uint64_t> nested_vec_depth(const NestedVec<T>& tree) {
  if (tree.is_element()) return 0;
  const auto& children = tree.children();
  if (children.empty()) return 1;
  std::optional<std::uint64_t> fixed;
  for (const NestedVec<T>& child : children) {
    if (!child.is_element() && child.children().empty()) continue;
    const std::optional<std::uint64_t> d = nested_vec_depth(child);
    if (!d) return std::nullopt;
    if (fixed && *fixed != *d) return std::nullopt;
    fixed = d;
  }
  return fixed ? *fixed + 1 : 2;
}

namespace detail {
template <class T, class It>
NestedVec<T> nested_from_elements(std::span<const std::size_t> shape, std::size_t level, It& it) {
  if (level == shape.size()) return NestedVec<T>::element(*it++);
  typename NestedVec<T>::Rows rows;
  support::reserve_count(rows, shape[level]);
  for (std::size_t i = 0; i < shape[level]; ++i)
    rows.push_back(nested_from_elements<T>(shape, level + 1, it));
  return NestedVec<T>::rows(std::move(rows));
}
}  // namespace detail

// An n-dimensional array as a tree of its axes, in one pass over its elements in logical order.
template <class T>
NestedVec<T> nested_vec_from_array(const support::NdArray<T>& array) {
  auto it = array.begin();
  return detail::nested_from_elements<T>(array.shape(), 0, it);
}

// Feeds the variant (0 leaf, 1 list), then the element by `element_hash(hasher, element)` or
// the child count and the children.
template <class T, class ElementHash>
void hash_nested_vec(const NestedVec<T>& tree, ByteHasher& hasher,
                     const ElementHash& element_hash) {
  if (tree.is_element()) {
    hasher.write_u64(0);
    element_hash(hasher, tree.element());
    return;
  }
  hasher.write_u64(1);
  hasher.write_u64(tree.children().size());
  for (const NestedVec<T>& child : tree.children()) hash_nested_vec(child, hasher, element_hash);
}

// A leaf as `write_element(out, element)` writes it (false stops the text), a list as
// "[" children separated by "," "]".
template <class T, class WriteElement>
bool write_json_nested_vec(std::string& out, const NestedVec<T>& tree,
                           const WriteElement& write_element) {
  if (tree.is_element()) return write_element(out, tree.element());
  out.push_back('[');
  bool first = true;
  for (const NestedVec<T>& child : tree.children()) {
    if (!first) out.push_back(',');
    first = false;
    if (!write_json_nested_vec(out, child, write_element)) return false;
  }
  out.push_back(']');
  return true;
}

// A leaf in its element's form (`write_element(w, element)`), a list as a debug list.
template <class T, class WriteElement>
void debug_nested_vec(support::DebugWriter& w, const NestedVec<T>& tree,
                      const WriteElement& write_element) {
  if (tree.is_element()) {
    write_element(w, tree.element());
    return;
  }
  auto list = w.list();
  for (const NestedVec<T>& child : tree.children())
    list.entry_with([&](support::DebugWriter& w) { debug_nested_vec(w, child, write_element); });
}

template <class T>
void debug_fmt(support::DebugWriter& w, const NestedVec<T>& tree) {
  debug_nested_vec(w, tree, [](support::DebugWriter& w, const T& element) { w.value(element); });
}

// "JaggedArray { data: ..., dim: ... }" with the elements written by `write_element`.
template <class T, class WriteElement>
void debug_jagged_array(support::DebugWriter& w, const JaggedArray<T>& array,
                        const WriteElement& write_element) {
  w.record("JaggedArray")
      .field_with("data",
                  [&](support::DebugWriter& w) { debug_nested_vec(w, array.data, write_element); })
      .field("dim", array.dim);
}

template <class T>
void debug_fmt(support::DebugWriter& w, const JaggedArray<T>& array) {
  debug_jagged_array(w, array, [](support::DebugWriter& w, const T& element) { w.value(element); });
}

}  // namespace bq::containers
