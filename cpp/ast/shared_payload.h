// SharedPayload<T>: an immutable value shared by its copies and freed with the last, held through
// one word (null: no value): an IntrusiveRef to a cell of the value and its count, the count
// after the value (nodes carry several spans and LaTeX records each).
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

#include "ast/intrusive_ref.h"

namespace bq::ast {

template <class T>
class SharedPayload {
 public:
  SharedPayload() = default;  // no value
  template <class... Args>
  static SharedPayload make(Args&&... args) {
    return SharedPayload(IntrusiveRef<Cell>::adopt_new(new Cell{T{std::forward<Args>(args)...}}));
  }

  // The value, or nullptr when there is none (the value starts its cell: no test for null).
  const T* get() const { return cell_ ? &cell_->value : nullptr; }
  const T& operator*() const { return cell_->value; }
  explicit operator bool() const { return static_cast<bool>(cell_); }
  // Whether this holder is the value's only one (true with no value): a cache may then drop it,
  // since no other holder can tell a new value made later from it.
  bool held_alone() const { return cell_.held_alone(); }

 private:
  struct Cell {
    const T value;
    mutable std::atomic<std::size_t> holders{1};
    friend std::atomic<std::size_t>& intrusive_holders(const Cell& cell) { return cell.holders; }
  };
  explicit SharedPayload(IntrusiveRef<Cell> cell) : cell_(std::move(cell)) {}
  IntrusiveRef<Cell> cell_;
};

}  // namespace bq::ast
