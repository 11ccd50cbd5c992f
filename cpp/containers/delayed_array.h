// The lazily computed n-dimensional array: axis lengths and a shared element producer. No
// element is stored; deriving an array wraps the producer, and every read recomputes the
// element from its index. Producers are immutable once made, so copies of an array share
// theirs (and, through it, everything it captured).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/fn_producer.h"
#include "containers/small_vec.h"
#include "support/ndarray_shape.h"
#include "support/internal_error.h"
#include "support/ordered_map.h"
#include "support/reserve_count.h"
#include "support/interrupt.h"

namespace bq::containers {

// Axis lengths (and indices): four axes inline, more on the heap.
using Dims = SmallVec<std::size_t, 4>;
// A scratch index of a derived producer: up to eight coordinates without allocating.
using IndexBuffer = SmallVec<std::size_t, 8>;
using Index = std::span<const std::size_t>;

template <class T>
class ArrayProducer {
 public:
  virtual ~ArrayProducer() = default;
  // The element at an in-bounds index (an index that is not is a broken invariant).
  virtual T call(Index index) const = 0;

  // How many producers a read passes through below this one (0: it reads no other producer).
  std::uint32_t chain_depth() const { return chain_depth_; }
  // Set by the maker before the producer is shared.
  void set_chain_depth(std::uint32_t depth) { chain_depth_ = depth; }

 private:
  std::uint32_t chain_depth_ = 0;
};

template <class T>
using ArrayProducerRef = std::shared_ptr<const ArrayProducer<T>>;

// A producer from a callable `T(Index)`; `chain_depth` is depth_over(the producers the callable
// reads), 0 when it reads none.
template <class T, class F>
ArrayProducerRef<T> array_producer(F f, std::uint32_t chain_depth = 0) {
  auto producer = std::make_shared<FnProducer<ArrayProducer<T>, T, Index, F>>(std::move(f));
  producer->set_chain_depth(chain_depth);
  return producer;
}

// Elements kept in row-major order.
template <class T>
class StoredProducer final : public ArrayProducer<T> {
 public:
  StoredProducer(std::span<const std::size_t> shape, std::vector<T> items)
      : shape_(shape), items_(std::move(items)) {}
  T call(Index index) const override {
    std::size_t offset = 0;
    for (std::size_t axis = 0; axis < shape_.size(); ++axis)
      offset = offset * shape_[axis] + (axis < index.size() ? index[axis] : 0);
    support::check_invariant(offset < items_.size(), "index out of range of stored elements");
    return items_[offset];
  }

 private:
  SmallVec<std::size_t, 4> shape_;
  std::vector<T> items_;
};

// The element count: the product of the lengths, 1 for no axes, 0 when an axis is empty;
// a count beyond the machine word saturates (no array that large can be walked anyway).
inline std::size_t element_count(std::span<const std::size_t> shape) {
  std::size_t n = 1;
  bool saturated = false;
  for (std::size_t d : shape) {
    if (d == 0) return 0;
    saturated = saturated || __builtin_mul_overflow(n, d, &n);
  }
  return saturated ? ~std::size_t{0} : n;
}

// The axes of an array whose length its data does not tell: `[]` given for a placeholder of
// more than one axis tells only that the first axis is empty, so each later undeclared axis
// has length 0 and is open. An open axis agrees with any length as long as the combined arrays
// have no element (see combined_shape); every other axis, a length 0 included, is exact. Bit k
// stands for axis k; axes from 64 on are never open (they are then exact, which refuses more
// and reads nothing wrong).
class OpenAxes {
 public:
  static constexpr std::size_t kMaxAxes = 64;

  OpenAxes() = default;

  bool any() const { return bits_ != 0; }
  bool contains(std::size_t axis) const { return axis < kMaxAxes && (bits_ >> axis & 1U) != 0; }
  void add(std::size_t axis) {
    if (axis < kMaxAxes) bits_ |= std::uint64_t{1} << axis;
  }
  // The axes after `axis` drop by one, as when that axis is removed from the shape.
  OpenAxes without(std::size_t axis) const {
    if (axis >= kMaxAxes) return *this;
    const std::uint64_t below = bits_ & ((std::uint64_t{1} << axis) - 1);
    const std::uint64_t above = axis + 1 < kMaxAxes ? bits_ >> (axis + 1) << axis : 0;
    return OpenAxes(below | above);
  }
  // The axes move up by `count`, as when that many exact axes are put in front.
  OpenAxes after_new_axes(std::size_t count) const {
    return OpenAxes(count >= kMaxAxes ? 0 : bits_ << count);
  }
  // The axes open on both sides.
  friend OpenAxes operator&(OpenAxes a, OpenAxes b) { return OpenAxes(a.bits_ & b.bits_); }
  friend bool operator==(OpenAxes, OpenAxes) = default;

 private:
  explicit OpenAxes(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 0;
};

// The shape of two arrays combined element by element, with its open axes.
struct CombinedShape {
  Dims shape;
  OpenAxes open;
};

// When two arrays combine element by element (no broadcasting): equal shapes always do (an
// axis stays open only where it is open on both sides). Otherwise the ranks must be equal and
// every axis whose lengths differ must be open on one side (its length 0), which then takes the
// other side's length; and the result must have no element, as the open side has none to
// read. Nothing when they disagree.
inline std::optional<CombinedShape> combined_shape(std::span<const std::size_t> lhs,
                                                   OpenAxes lhs_open,
                                                   std::span<const std::size_t> rhs,
                                                   OpenAxes rhs_open) {
  if (lhs.size() != rhs.size()) return std::nullopt;
  CombinedShape combined{Dims(lhs), {}};
  bool equal = true;
  for (std::size_t axis = 0; axis < lhs.size(); ++axis) {
    const bool left_open = lhs_open.contains(axis);
    const bool right_open = rhs_open.contains(axis);
    if (lhs[axis] == rhs[axis]) {
      if (left_open && right_open) combined.open.add(axis);
      continue;
    }
    equal = false;
    if (left_open)
      combined.shape[axis] = rhs[axis];
    else if (!right_open)
      return std::nullopt;
  }
  if (!equal && element_count(combined.shape) != 0) return std::nullopt;
  return combined;
}

// The element count of an array about to be materialised. A count beyond the signed word
// range is an allocation no memory holds: it fails as one (std::bad_alloc, a MemoryError at
// the boundary), as a count just inside the range would when reserved.
inline std::size_t materialized_count(std::span<const std::size_t> shape) {
  auto count = support::checked_element_count(shape);
  if (!count) throw std::bad_alloc();
  return *count;
}

// Advances a row-major index within `shape` (last coordinate fastest); false once the carry
// leaves axis 0.
inline bool next_row_major(std::span<std::size_t> index, std::span<const std::size_t> shape) {
  for (std::size_t axis = index.size(); axis-- > 0;) {
    if (++index[axis] < shape[axis]) return true;
    index[axis] = 0;
  }
  return false;
}

template <class T>
class DelayedArray {
 public:
  using Element = T;

  DelayedArray(Dims shape, ArrayProducerRef<T> producer, OpenAxes open = {})
      : shape_(std::move(shape)), producer_(std::move(producer)), open_(open) {
    check_open();
    bound_chain();
  }
  DelayedArray(std::span<const std::size_t> shape, ArrayProducerRef<T> producer, OpenAxes open = {})
      : shape_(shape), producer_(std::move(producer)), open_(open) {
    check_open();
    bound_chain();
  }

  const Dims& shape() const { return shape_; }
  // The axes whose length the data did not tell (each of length 0); see OpenAxes.
  OpenAxes open_axes() const { return open_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t len() const { return element_count(shape_); }
  const ArrayProducerRef<T>& producer() const { return producer_; }

  // The element at an index, or nothing when a coordinate is out of bounds (the coordinates
  // and lengths are compared pairwise, as far as the shorter of the two reaches).
  std::optional<T> get(Index index) const {
    const std::size_t n = std::min(index.size(), shape_.size());
    for (std::size_t i = 0; i < n; ++i)
      if (index[i] >= shape_[i]) return std::nullopt;
    return producer_->call(index);
  }
  // The element at an index known to be in bounds.
  T at(Index index) const { return producer_->call(index); }

  // The only element of a zero-axis array; nothing for an array with axes.
  std::optional<T> into_scalar() && {
    if (!shape_.empty()) return std::nullopt;
    return producer_->call(Index{});
  }

  // Calls f(index, element) for every element in row-major order; f returns false to stop.
  // Returns false when f stopped the walk.
  template <class F>
  bool for_each_indexed(F&& f) const {
    if (len() == 0) return true;
    IndexBuffer index(shape_.size(), 0);
    do {
      support::poll_interrupt();
      if (!f(Index(index.span()), producer_->call(index.span()))) return false;
    } while (next_row_major(std::span<std::size_t>(index.data(), index.size()), shape_));
    return true;
  }
  // The elements in row-major order.
  std::vector<T> to_vec() const {
    std::vector<T> out;
    support::reserve_count(out, materialized_count(shape_));
    for_each_indexed([&](Index, T element) {
      out.push_back(std::move(element));
      return true;
    });
    return out;
  }

 private:
  void check_open() const {
    if (!open_.any()) [[likely]]
      return;
    for (std::size_t axis = 0; axis < OpenAxes::kMaxAxes; ++axis)
      if (open_.contains(axis))
        support::check_invariant(axis < shape_.size() && shape_[axis] == 0,
                                 "an open axis has a length or lies beyond the array");
  }
  // See kMaxProducerChain. Elements that cannot be copied (read-once results of adapters)
  // cannot be kept; such adapters only ever end a chain.
  void bound_chain() {
    if constexpr (std::is_copy_constructible_v<T>) {
      if (producer_->chain_depth() < kMaxProducerChain) [[likely]]
        return;
      producer_ = std::make_shared<const StoredProducer<T>>(shape_, to_vec());
    }
  }

  Dims shape_;
  ArrayProducerRef<T> producer_;
  OpenAxes open_;
};

// The shape two arrays combine to element by element (see the span form).
template <class L, class R>
std::optional<CombinedShape> combined_shape(const DelayedArray<L>& lhs,
                                            const DelayedArray<R>& rhs) {
  return combined_shape(lhs.shape(), lhs.open_axes(), rhs.shape(), rhs.open_axes());
}

// The elements of an array pulled one at a time in row-major order.
template <class T>
class ArrayElements {
 public:
  explicit ArrayElements(DelayedArray<T> array)
      : array_(std::move(array)), index_(array_.ndim(), 0), done_(array_.len() == 0) {}
  std::optional<T> next() {
    if (done_) return std::nullopt;
    T element = array_.at(index_.span());
    done_ = !next_row_major(std::span<std::size_t>(index_.data(), index_.size()), array_.shape());
    return element;
  }

 private:
  DelayedArray<T> array_;
  IndexBuffer index_;
  bool done_;
};

template <class T>
ArrayElements<T> into_elements(DelayedArray<T> array) {
  return ArrayElements<T>(std::move(array));
}

// Equal shapes, then equal elements in row-major order by `eq(a, b, level)`; stops at the
// first unequal pair. The level is handed to the element equality unchanged.
template <class T, class Eq>
bool array_eq(const DelayedArray<T>& a, const DelayedArray<T>& b, std::uint64_t level, Eq&& eq) {
  if (!(a.shape() == b.shape())) return false;
  return a.for_each_indexed(
      [&](Index index, const T& left) { return eq(left, b.at(index), level); });
}

// The producer whose element at an index is f(the wrapped producer's element there).
template <class T, class F>
auto compose_producer(ArrayProducerRef<T> producer, F f)
    -> ArrayProducerRef<std::decay_t<std::invoke_result_t<const F&, T>>> {
  using U = std::decay_t<std::invoke_result_t<const F&, T>>;
  const std::uint32_t depth = depth_over(producer);
  return array_producer<U>([producer = std::move(producer),
                            f = std::move(f)](Index index) { return f(producer->call(index)); },
                           depth);
}

// The same shape with f applied to every element when it is read.
template <class T, class F>
auto map_array(DelayedArray<T> array, F f)
    -> DelayedArray<std::decay_t<std::invoke_result_t<const F&, T>>> {
  using U = std::decay_t<std::invoke_result_t<const F&, T>>;
  return DelayedArray<U>(array.shape(), compose_producer(array.producer(), std::move(f)),
                         array.open_axes());
}

// Pairs of (a copy of the index, the element).
template <class T>
DelayedArray<std::pair<std::vector<std::size_t>, T>> indexed(DelayedArray<T> array) {
  using P = std::pair<std::vector<std::size_t>, T>;
  return DelayedArray<P>(array.shape(),
                         array_producer<P>(
                             [source = array.producer()](Index index) {
                               return P(std::vector<std::size_t>(index.begin(), index.end()),
                                        source->call(index));
                             },
                             depth_over(array.producer())));
}

// One axis over shared items; the producer reads the first coordinate only.
template <class T>
DelayedArray<T> from_shared_vec(std::shared_ptr<const std::vector<T>> items) {
  const std::size_t n = items->size();
  return DelayedArray<T>(Dims{n}, array_producer<T>([items = std::move(items)](Index index) {
                           support::check_invariant(!index.empty() && index[0] < items->size(),
                                                    "index out of range of a vector of items");
                           return (*items)[index[0]];
                         }));
}
template <class T>
DelayedArray<T> from_vec(std::vector<T> items) {
  return from_shared_vec(std::make_shared<const std::vector<T>>(std::move(items)));
}

// One axis over copies of the items of a borrowed range.
template <class T>
DelayedArray<T> from_slice(std::span<const T> items) {
  return from_vec(std::vector<T>(items.begin(), items.end()));
}

// An array over a map from whole indices to elements; every in-bounds index must be a key.
template <class T, class Map>
DelayedArray<T> from_index_map(std::span<const std::size_t> shape, std::shared_ptr<const Map> map) {
  return DelayedArray<T>(
      shape, array_producer<T>([map = std::move(map)](Index index) -> T {
        const auto* found = map->find(std::vector<std::size_t>(index.begin(), index.end()));
        support::check_invariant(found != nullptr, "index missing from an index map");
        return T(*found);
      }));
}

// The keys of an insertion-ordered map, in order, as a one-axis array.
template <class K, class V, class H, class E>
DelayedArray<K> ordered_keys_array(std::shared_ptr<const support::OrderedMap<K, V, H, E>> map) {
  const std::size_t n = map->size();
  return DelayedArray<K>(Dims{n}, array_producer<K>([map = std::move(map)](Index index) {
                           support::check_invariant(!index.empty() && index[0] < map->size(),
                                                    "key position out of range");
                           return map->key_at(index[0]);
                         }));
}

}  // namespace bq::containers
