// The lazily computed jagged array: a value producer, a length producer (the authority on
// structure) and the number of list levels above the elements. Nothing is stored or cached;
// derived arrays wrap the producers of their source. Producers are immutable once made, so
// copies share them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/fn_producer.h"
#include "containers/jagged_structure.h"
#include "containers/nested_vec.h"
#include "diagnostics/records/delayed_array_error.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"

namespace bq::containers {

template <class T>
class ValueProducer {
 public:
  virtual ~ValueProducer() = default;
  // The element at a path the length producer answers Leaf for (any other path is a broken
  // invariant).
  virtual T call(PathView path) const = 0;
  virtual const PathPrefix* prefix() const { return nullptr; }
  virtual const PlanView* view() const { return nullptr; }
  // The identity of the stored nodes of a producer over a whole array (see
  // LengthProducer::stored_nodes): a `JaggedArray<T>` whose leaves it reads.
  virtual const void* stored_nodes() const { return nullptr; }

  // As for array producers (kMaxProducerChain): how many producers a read passes through
  // below this one; set by the maker before the producer is shared.
  std::uint32_t chain_depth() const { return chain_depth_; }
  void set_chain_depth(std::uint32_t depth) { chain_depth_ = depth; }

 private:
  std::uint32_t chain_depth_ = 0;
};

template <class T>
using ValueRef = std::shared_ptr<const ValueProducer<T>>;

// A value producer from a callable `T(PathView)`; `chain_depth` as for array_producer.
template <class T, class F>
ValueRef<T> value_producer(F f, std::uint32_t chain_depth = 0) {
  auto producer = std::make_shared<FnProducer<ValueProducer<T>, T, PathView, F>>(std::move(f));
  producer->set_chain_depth(chain_depth);
  return producer;
}

namespace detail {
// The node of a tree at a path; null when the path names none.
template <class T>
const NestedVec<T>* nested_node(const NestedVec<T>& root, PathView path) {
  const NestedVec<T>* node = &root;
  for (std::uint64_t i : path) {
    if (node->is_element() || i >= node->children().size()) return nullptr;
    node = &node->children()[i];
  }
  return node;
}
}  // namespace detail

// The leaves of a whole jagged array; a path reaches one only at the record's depth.
template <class T>
class StoredLeaves final : public ValueProducer<T> {
 public:
  explicit StoredLeaves(std::shared_ptr<const JaggedArray<T>> record)
      : record_(std::move(record)) {}
  T call(PathView path) const override {
    const NestedVec<T>* node =
        path.size() == record_->dim ? detail::nested_node(record_->data, path) : nullptr;
    support::check_invariant(node && node->is_element(), "no element at a jagged path");
    return node->element();
  }
  const void* stored_nodes() const override { return record_.get(); }

 private:
  std::shared_ptr<const JaggedArray<T>> record_;
};

template <class T>
class PrefixedValue final : public ValueProducer<T> {
 public:
  explicit PrefixedValue(PathPrefix prefix) : prefix_(std::move(prefix)) {
    this->set_chain_depth(depth_over(static_cast<const ValueProducer<T>*>(prefix_.root.get())));
  }
  T call(PathView path) const override {
    const PathBuffer full = prefixed_path(prefix_.prefix, path);
    return static_cast<const ValueProducer<T>*>(prefix_.root.get())->call(full.span());
  }
  const PathPrefix* prefix() const override { return &prefix_; }

 private:
  PathPrefix prefix_;
};

inline constexpr char kEmptyJaggedToNested[] =
    "Cannot convert an empty DelayedJaggedArray to NestedVec";

template <class T>
class DelayedJaggedArray;

namespace detail {
// The subtree at `path` (restored on return), rows in index order; an absent node is a
// broken invariant.
template <class T>
NestedVec<T> nested_at(const DelayedJaggedArray<T>& array, PathBuffer& path);
}  // namespace detail

template <class T>
class DelayedJaggedArray {
 public:
  using Element = T;

  DelayedJaggedArray(ValueRef<T> value, LengthRef length, std::uint64_t depth)
      : value_(std::move(value)), length_(std::move(length)), depth_(depth) {
    bound_chain();
    const PlanView* length_view = length_->view();
    const PlanView* value_view = value_->view();
    if (length_view && value_view && length_view->plan == value_view->plan) {
      view_ = length_view;
      view_value_root_ = static_cast<const ValueProducer<T>*>(value_view->root.get());
      view_length_root_ = static_cast<const LengthProducer*>(view_->root.get());
      const void* nodes = view_length_root_->stored_nodes();
      read_nodes_ = nodes != nullptr && nodes == view_value_root_->stored_nodes();
    }
  }

  const ValueRef<T>& value_producer() const { return value_; }
  const LengthRef& length_producer() const { return length_; }
  std::uint64_t depth() const { return depth_; }

  LengthAnswer node_at(PathView path) const { return length_->call(path); }
  T element_at(PathView path) const { return value_->call(path); }

  // Row i as an array of its own (reading through the root producers with a longer prefix);
  // nothing unless the root is a list longer than i.
  std::optional<DelayedJaggedArray> row_at(std::uint64_t i) const {
    const LengthAnswer root = node_at({});
    if (!root.is_list() || root.len <= i) return std::nullopt;
    return row_unchecked(i);
  }
  DelayedJaggedArray row_unchecked(std::uint64_t i) const {
    return DelayedJaggedArray(
        std::make_shared<const PrefixedValue<T>>(row_prefix(value_, value_->prefix(), i)),
        length_row_view(length_, i), depth_ == 0 ? 0 : depth_ - 1);
  }

  // The element at a path that reaches a leaf, nothing otherwise: what a consumer reads (the
  // structure confirms a leaf, then the element is computed). Through a subscript view the
  // path is mapped onto the root once for both questions; over a root of stored nodes the
  // mapping, the bound checks and the read are one walk down the root.
  std::optional<T> leaf_at(PathView path) const {
    if (!view_) {
      if (!node_at(path).is_leaf()) return std::nullopt;
      return element_at(path);
    }
    if (read_nodes_) {
      // The length and value roots share one record of this element type.
      const void* node = leaf_node(*view_->plan, path, *view_length_root_);
      if (!node) return std::nullopt;
      return static_cast<const NestedVec<T>*>(node)->element();
    }
    PathBuffer mapped;
    if (!map_to_leaf(*view_, path, mapped)) return std::nullopt;
    return view_value_root_->call(mapped.span());
  }

  // The element at the root when the root is a leaf.
  std::optional<T> into_scalar() const {
    if (!node_at({}).is_leaf()) return std::nullopt;
    return element_at({});
  }

 private:
  // See kMaxProducerChain: a deep chain of value producers is replaced by the leaves it
  // computes (the structure is not derived by element transforms, so it stays as it is).
  void bound_chain() {
    if constexpr (std::is_copy_constructible_v<T>) {
      if (value_->chain_depth() < kMaxProducerChain) [[likely]]
        return;
      PathBuffer path;
      auto record = std::make_shared<const JaggedArray<T>>(
          JaggedArray<T>{detail::nested_at(*this, path), depth_});
      value_ = std::make_shared<const StoredLeaves<T>>(std::move(record));
    }
  }

  ValueRef<T> value_;
  LengthRef length_;
  std::uint64_t depth_;
  const PlanView* view_ = nullptr;  // owned by length_
  const ValueProducer<T>* view_value_root_ = nullptr;
  const LengthProducer* view_length_root_ = nullptr;
  bool read_nodes_ = false;  // the view's root value and length producers share stored nodes
};

namespace detail {
template <class T>
NestedVec<T> nested_at(const DelayedJaggedArray<T>& array, PathBuffer& path) {
  const LengthAnswer here = array.node_at(path.span());
  if (here.is_leaf()) return NestedVec<T>::element(array.element_at(path.span()));
  if (!here.is_list()) support::throw_internal_error(kEmptyJaggedToNested);
  typename NestedVec<T>::Rows children;
  support::reserve_count(children, here.len);
  path.push_back(0);
  for (std::uint64_t i = 0; i < here.len; ++i) {
    support::poll_interrupt();
    path.back() = i;
    children.push_back(nested_at(array, path));
  }
  path.pop_back();
  return NestedVec<T>::rows(std::move(children));
}
}  // namespace detail

template <class T>
std::optional<DelayedJaggedArray<T>> delayed_jagged_row_at(const DelayedJaggedArray<T>& array,
                                                           std::uint64_t i) {
  return array.row_at(i);
}

template <class T>
LevelLengths delayed_jagged_shape(const DelayedJaggedArray<T>& array) {
  return jagged_shape(*array.length_producer());
}

// No rows (depth 1).
template <class T>
DelayedJaggedArray<T> empty_jagged() {
  return DelayedJaggedArray<T>(value_producer<T>([](PathView) -> T {
                                 support::throw_internal_error("Index out of bounds");
                               }),
                               empty_length_producer(), 1);
}

// One level over a vector of elements.
template <class T>
DelayedJaggedArray<T> jagged_from_values(std::vector<T> values) {
  auto items = std::make_shared<const std::vector<T>>(std::move(values));
  const std::uint64_t n = items->size();
  return DelayedJaggedArray<T>(value_producer<T>([items = std::move(items)](PathView path) {
                                 support::check_invariant(!path.empty() && path[0] < items->size(),
                                                          "jagged index out of range");
                                 return (*items)[path[0]];
                               }),
                               vector_length_producer(n), 1);
}

// Rows of one depth stacked under a new root; rows of differing depths are refused with
// every row's depth.
template <class T>
std::expected<DelayedJaggedArray<T>, diagnostics::JaggedArrayError> jagged_from_rows(
    std::vector<DelayedJaggedArray<T>> rows) {
  if (rows.empty()) return empty_jagged<T>();
  const std::uint64_t depth = rows.front().depth();
  for (const auto& row : rows) {
    if (row.depth() == depth) continue;
    diagnostics::JaggedArrayError error;
    for (const auto& r : rows) error.dims.push_back(r.depth());
    return std::unexpected(std::move(error));
  }
  std::vector<ValueRef<T>> values;
  std::vector<LengthRef> lengths;
  values.reserve(rows.size());
  lengths.reserve(rows.size());
  std::uint32_t chain_depth = 0;
  for (auto& row : rows) {
    values.push_back(row.value_producer());
    lengths.push_back(row.length_producer());
    chain_depth = std::max(chain_depth, depth_over(row.value_producer()));
  }
  return DelayedJaggedArray<T>(value_producer<T>(
                                   [values = std::move(values)](PathView path) {
                                     support::check_invariant(
                                         !path.empty() && path[0] < values.size(),
                                         "jagged row index out of range");
                                     return values[path[0]]->call(path.subspan(1));
                                   },
                                   chain_depth),
                               rows_length_producer(std::move(lengths)), depth + 1);
}

// An array over a shared whole jagged array; its depth is the record's `dim`.
template <class T>
DelayedJaggedArray<T> jagged_from_nested_vec(std::shared_ptr<const JaggedArray<T>> record) {
  class NestedLength final : public LengthProducer {
   public:
    explicit NestedLength(std::shared_ptr<const JaggedArray<T>> r) : r_(std::move(r)) {}
    LengthAnswer call(PathView path) const override {
      if (path.size() > r_->dim) return LengthAnswer::absent();
      const NestedVec<T>* node = detail::nested_node(r_->data, path);
      if (!node) return LengthAnswer::absent();
      return answer(*node);
    }
    const void* stored_nodes() const override { return r_.get(); }
    const void* root_node() const override { return &r_->data; }
    const void* child_node(const void* n, std::uint64_t i, std::size_t depth,
                           LengthAnswer& out) const override {
      const auto* node = static_cast<const NestedVec<T>*>(n);
      if (depth > r_->dim || node->is_element() || i >= node->children().size()) return nullptr;
      const NestedVec<T>* child = &node->children()[i];
      out = answer(*child);
      return child;
    }

   private:
    static LengthAnswer answer(const NestedVec<T>& node) {
      return node.is_element() ? LengthAnswer::leaf() : LengthAnswer::list(node.children().size());
    }

    std::shared_ptr<const JaggedArray<T>> r_;
  };
  const std::uint64_t dim = record->dim;
  auto length = std::make_shared<const NestedLength>(record);
  return DelayedJaggedArray<T>(std::make_shared<const StoredLeaves<T>>(std::move(record)),
                               std::move(length), dim);
}

}  // namespace bq::containers
