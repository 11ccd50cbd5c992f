// Pull-based, cloneable streams of elements, and the leaf stream of a delayed jagged array
// (its elements in row-major, depth-first order, rows reached only when pulled).
//
// Skipping contract of every stream kind: skip(n) behaves as n calls of next() whose results
// are dropped (a skipped element is computed, tested and converted as if it were returned)
// and returns how many of the n were left unskipped because the stream ended; nth(n) is
// skip(n) followed by next(). An exhausted stream stays exhausted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "containers/delayed_jagged.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::containers {

struct SizeHint {
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;
  friend bool operator==(const SizeHint&, const SizeHint&) = default;
};

template <class T>
class ElementStream {
 public:
  virtual ~ElementStream() = default;
  virtual std::optional<T> next() = 0;
  // `next()` into an element the caller reuses (a stream may overwrite it in place); false at
  // the end, with `slot` unchanged.
  virtual bool next_into(T& slot) {
    std::optional<T> element = next();
    if (!element) return false;
    slot = std::move(*element);
    return true;
  }
  virtual SizeHint size_hint() const = 0;
  virtual std::uint64_t skip(std::uint64_t n) {
    for (; n > 0; --n)
      if (!next()) return n;
    return 0;
  }
  virtual std::optional<T> nth(std::uint64_t n) {
    if (skip(n) != 0) return std::nullopt;
    return next();
  }
  virtual std::unique_ptr<ElementStream> clone() const = 0;
};

template <class T>
using StreamBox = std::unique_ptr<ElementStream<T>>;

template <class T>
class EmptyStream final : public ElementStream<T> {
 public:
  std::optional<T> next() override { return std::nullopt; }
  SizeHint size_hint() const override { return {0, 0}; }
  std::uint64_t skip(std::uint64_t n) override { return n; }
  StreamBox<T> clone() const override { return std::make_unique<EmptyStream>(); }
};

template <class T>
class SingleStream final : public ElementStream<T> {
 public:
  explicit SingleStream(std::optional<T> element) : element_(std::move(element)) {}
  std::optional<T> next() override { return std::exchange(element_, std::nullopt); }
  SizeHint size_hint() const override {
    const std::uint64_t n = element_ ? 1 : 0;
    return {n, n};
  }
  std::uint64_t skip(std::uint64_t n) override {
    if (n == 0) return 0;
    if (!element_) return n;
    element_.reset();
    return n - 1;
  }
  StreamBox<T> clone() const override { return std::make_unique<SingleStream>(element_); }

 private:
  std::optional<T> element_;
};

template <class T>
StreamBox<T> leaf_stream(DelayedJaggedArray<T> array);

// One list level being walked: the array, the next row to visit, the row count, and the leaf
// stream of the row being walked.
template <class T>
struct RowWalk {
  DelayedJaggedArray<T> array;
  std::uint64_t next_row = 0;
  std::uint64_t rows = 0;
  StreamBox<T> current;
};

// Skips k leaves over the rows not yet reached (the current row's stream is drained by the
// caller first): each row is made into its leaf stream when it is reached and becomes the
// current one; returns the leaves still to skip when the rows run out, 0 when done.
template <class T>
std::uint64_t skip_jagged_leaves(RowWalk<T>& walk, std::uint64_t k) {
  while (walk.next_row < walk.rows) {
    const std::uint64_t i = walk.next_row++;
    walk.current = leaf_stream(walk.array.row_unchecked(i));
    if (k == 0) return 0;
    k = walk.current->skip(k);
    if (k == 0) return 0;
  }
  return k;
}

template <class T>
class RowStream final : public ElementStream<T> {
 public:
  RowStream(DelayedJaggedArray<T> array, std::uint64_t rows)
      : walk_{std::move(array), 0, rows, nullptr} {}

  std::optional<T> next() override {
    if (leaf_rows() && !walk_.current) {
      while (walk_.next_row < walk_.rows) {
        const std::uint64_t path[1] = {walk_.next_row++};
        const LengthAnswer here = walk_.array.node_at(path);
        if (here.is_leaf()) return walk_.array.element_at(path);
        if (here.is_list()) {
          walk_.current = leaf_stream(walk_.array.row_unchecked(path[0]));
          return next_from_current();
        }
      }
      return std::nullopt;
    }
    return next_from_current();
  }
  std::optional<T> next_from_current() {
    for (;;) {
      support::poll_interrupt();  // rows without leaves are passed over here
      if (walk_.current) {
        if (std::optional<T> element = walk_.current->next()) return element;
        walk_.current.reset();
      }
      if (walk_.next_row >= walk_.rows) return std::nullopt;
      walk_.current = leaf_stream(walk_.array.row_unchecked(walk_.next_row++));
    }
  }
  SizeHint size_hint() const override {
    if (!walk_.current && walk_.next_row >= walk_.rows) return {0, 0};
    return {0, std::nullopt};
  }
  std::uint64_t skip(std::uint64_t n) override {
    if (n == 0) return 0;
    if (leaf_rows() && !walk_.current) {
      // Rows that are leaves count one each; nothing needs computing to drop them.
      while (n > 0 && walk_.next_row < walk_.rows) {
        const std::uint64_t path[1] = {walk_.next_row++};
        const LengthAnswer here = walk_.array.node_at(path);
        if (here.is_leaf()) {
          --n;
        } else if (here.is_list()) {
          walk_.current = leaf_stream(walk_.array.row_unchecked(path[0]));
          n = walk_.current->skip(n);
          if (n > 0) walk_.current.reset();
        }
      }
      return n;
    }
    if (walk_.current) {
      n = walk_.current->skip(n);
      if (n == 0) return 0;
      walk_.current.reset();
    }
    return skip_jagged_leaves(walk_, n);
  }
  StreamBox<T> clone() const override {
    auto copy = std::make_unique<RowStream>(walk_.array, walk_.rows);
    copy->walk_.next_row = walk_.next_row;
    if (walk_.current) copy->walk_.current = walk_.current->clone();
    return copy;
  }

 private:
  // One level above the elements: leaves are read in place, without a row view each.
  bool leaf_rows() const { return walk_.array.depth() == 1; }
  RowWalk<T> walk_;
};

// A row stream for a list root, a single stream for a leaf root, the empty stream otherwise.
template <class T>
StreamBox<T> leaf_stream(DelayedJaggedArray<T> array) {
  const LengthAnswer root = array.node_at({});
  if (root.is_list()) return std::make_unique<RowStream<T>>(std::move(array), root.len);
  if (root.is_leaf()) return std::make_unique<SingleStream<T>>(array.element_at({}));
  return std::make_unique<EmptyStream<T>>();
}

}  // namespace bq::containers
