// Where instance data is read from: the conversion asks a source for the structure it needs
// (a number, a label, a sequence, an array, a nested node, a dictionary) and never looks at
// Python objects or converted values directly. Children are sources of the same kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ast/conversion_error.h"
#include "containers/nested_vec.h"
#include "model/instance_data/dict_key.h"
#include "numbers/number.h"
#include "support/hash_index.h"
#include "support/interrupt.h"

namespace bq::model {

class ValueSource;
using SourcePtr = std::unique_ptr<ValueSource>;

template <class T>
using SourceRead = std::expected<T, ast::ConversionError>;

// Children laid out in row-major order over `shape` (no axes: one child).
struct SourceArray {
  std::vector<std::size_t> shape;
  std::vector<SourcePtr> elements;
};
// A nested node whose leaves are children, with its number of list levels.
using SourceNode = containers::JaggedArray<SourcePtr>;
// The numbers of a source that holds them densely (a numeric array), laid out row-major over
// `shape()`: exactly what as_number of each element, in row-major order, would give, handed
// over a chunk at a time so that no copy of them all is made.
class NumberBlock {
 public:
  using Take = std::function<bool(std::span<const numbers::Number>)>;

  explicit NumberBlock(std::vector<std::size_t> shape) : shape_(std::move(shape)) {}
  virtual ~NumberBlock() = default;
  const std::vector<std::size_t>& shape() const { return shape_; }
  // Hands the numbers to `take` in order until it returns false or all are handed over. An
  // element that cannot be read ends the read with its failure, once every number before it
  // has been handed over.
  virtual std::optional<ast::ConversionError> read(const Take& take) = 0;

 private:
  std::vector<std::size_t> shape_;
};
using NumberBlockPtr = std::unique_ptr<NumberBlock>;

// Gathers numbers for a block's `take`, handing them over a chunk at a time.
class NumberChunks {
 public:
  explicit NumberChunks(const NumberBlock::Take& take) : take_(take) { buffer_.reserve(kSize); }
  // False once `take` has asked to stop.
  bool push(numbers::Number n) {
    buffer_.push_back(n);
    return buffer_.size() < kSize || flush();
  }
  bool flush() {
    if (buffer_.empty()) return true;
    support::poll_interrupt();  // a block may hold hundreds of millions of numbers
    const bool more = take_(buffer_);
    buffer_.clear();
    return more;
  }

 private:
  static constexpr std::size_t kSize = 512;
  const NumberBlock::Take& take_;
  std::vector<numbers::Number> buffer_;
};

struct SourceEntry {
  DictKey key;
  SourcePtr value;
};

// A failed read leaves the source as it was, so the caller may try another read of it; a
// successful read may take the source's content, after which the source is not read again.
// Every failure is CouldNotConvertValue naming what was found and the read ("scalar",
// "category label value", "vector", "array", "jagged array", "dict").
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  virtual SourceRead<numbers::Number> as_number() = 0;
  virtual SourceRead<DictKeyElement> as_category_label() = 0;
  virtual SourceRead<std::vector<SourcePtr>> as_sequence() = 0;
  // A sequence of category label values: as_sequence, then as_category_label of each item in
  // order, the first failure the result. A source may read them without a child per item.
  virtual SourceRead<std::vector<DictKeyElement>> as_category_labels() {
    auto items = as_sequence();
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<DictKeyElement> labels;
    labels.reserve(items->size());
    for (SourcePtr& item : *items) {
      support::poll_interrupt();
      auto label = item->as_category_label();
      if (!label) return std::unexpected(std::move(label.error()));
      labels.push_back(std::move(*label));
    }
    return labels;
  }
  virtual SourceRead<SourceArray> as_array() = 0;
  virtual SourceRead<SourceNode> as_jagged() = 0;
  virtual SourceRead<std::vector<SourceEntry>> as_dict() = 0;
  // After a successful as_dict, the index of its entries' keys (by DictKeyHash, positions in
  // the entries' order) when the source built one to find repeated keys; nothing otherwise.
  virtual std::optional<support::HashIndex> take_dict_index() { return std::nullopt; }
  // The entries of a dict whose keys, in its order, are exactly `labels` (each key equal to the
  // label at its position, as as_dict reads and compares keys), so none repeats; nothing, the
  // source unchanged, for any other value, which as_dict then reads as usual.
  virtual std::optional<std::vector<SourceEntry>> as_dict_in_order(
      std::span<const DictKeyElement> labels) {
    (void)labels;
    return std::nullopt;
  }
  // As as_dict_in_order, for a dict whose values are all numbers a source reads without
  // running any code (exact floats and integers of 64 bits, each as as_number reads it): the
  // values alone, in order, with no source per value; nothing, the source unchanged, for any
  // other value, which as_dict_in_order or as_dict then reads as usual.
  virtual std::optional<std::vector<numbers::Number>> as_numbers_in_order(
      std::span<const DictKeyElement> labels) {
    (void)labels;
    return std::nullopt;
  }
  // The axis lengths of a source that is an n-dimensional array whatever its elements (a NumPy
  // array), so that one without elements still tells its shape; nothing otherwise.
  virtual std::optional<std::vector<std::size_t>> array_shape() { return std::nullopt; }
  // A fast path that readers of arrays try first: the block of a source that holds as many
  // axes of numbers as `declared` has entries, and at least one element; null (the source
  // unchanged) otherwise. A source may also decline a block whose sizes differ from those
  // declared, leaving its own reads to word the mismatch. The block may read the source: use
  // it before any other read.
  virtual NumberBlockPtr as_number_block(std::span<const std::optional<std::uint64_t>> declared) {
    (void)declared;
    return nullptr;
  }
};

}  // namespace bq::model
