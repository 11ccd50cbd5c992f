// Streams of the elements of a delayed array with their positions, in row-major order: the
// multi-index with the element, or the index as one integer subscript value per axis. Elements
// are computed only when pulled.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "containers/delayed_array.h"
#include "containers/element_stream.h"
#include "containers/subscript_value.h"

namespace bq::containers {

template <class T>
class ArrayEnumerateStream final : public ElementStream<std::pair<IndexBuffer, T>> {
 public:
  using Item = std::pair<IndexBuffer, T>;

  explicit ArrayEnumerateStream(DelayedArray<T> array)
      : array_(std::move(array)), left_(array_.len()) {
    for (std::size_t i = 0; i < array_.ndim(); ++i) index_.push_back(0);
  }

  std::optional<Item> next() override {
    if (left_ == 0) return std::nullopt;
    Item item{index_, array_.at(index_.span())};
    --left_;
    advance();
    return item;
  }
  SizeHint size_hint() const override { return {left_, left_}; }
  StreamBox<Item> clone() const override { return std::make_unique<ArrayEnumerateStream>(*this); }

 private:
  // The next multi-index in row-major order (the last axis fastest).
  void advance() {
    const Dims& shape = array_.shape();
    for (std::size_t axis = shape.size(); axis-- > 0;) {
      if (++index_[axis] < shape[axis]) return;
      index_[axis] = 0;
    }
  }

  DelayedArray<T> array_;
  IndexBuffer index_;
  std::uint64_t left_;
};

template <class T>
StreamBox<std::pair<IndexBuffer, T>> enumerate_array(DelayedArray<T> array) {
  return std::make_unique<ArrayEnumerateStream<T>>(std::move(array));
}

// The same items with the index as integer subscript values.
template <class T>
class ArraySubscriptStream final : public ElementStream<std::pair<std::vector<SubscriptValue>, T>> {
 public:
  using Item = std::pair<std::vector<SubscriptValue>, T>;

  explicit ArraySubscriptStream(DelayedArray<T> array) : inner_(std::move(array)) {}

  std::optional<Item> next() override {
    auto item = inner_.next();
    if (!item) return std::nullopt;
    std::vector<SubscriptValue> subscripts;
    subscripts.reserve(item->first.size());
    for (std::size_t i : item->first)
      subscripts.push_back(SubscriptValue::integer(static_cast<std::int64_t>(i)));
    return Item{std::move(subscripts), std::move(item->second)};
  }
  SizeHint size_hint() const override { return inner_.size_hint(); }
  StreamBox<Item> clone() const override { return std::make_unique<ArraySubscriptStream>(*this); }

 private:
  ArrayEnumerateStream<T> inner_;
};

template <class T>
StreamBox<std::pair<std::vector<SubscriptValue>, T>> enumerate_array_subscripts(
    DelayedArray<T> array) {
  return std::make_unique<ArraySubscriptStream<T>>(std::move(array));
}

}  // namespace bq::containers
