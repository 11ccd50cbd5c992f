// Rc<T>: a non-null, shared, immutable cell. Trees hold their children through it, so a
// rewrite can share untouched subtrees. Equality and hashing look through the pointer. Cells
// are made in pooled blocks (cell_pool.h).
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "ast/cell_pool.h"

namespace bq::ast {

template <class T>
class Rc {
 public:
  // Moves or copies a finished value into a new cell.
  // (A template, so that copying an Rc never needs T to be complete.)
  template <class U>
  requires std::is_same_v<std::remove_cvref_t<U>, T> Rc(U&& value)
      : ptr_(make_cell<T>(std::forward<U>(value))) {}  // NOLINT(implicit)

  template <class... Args>
  static Rc make(Args&&... args) {
    return Rc(make_cell<T>(T{std::forward<Args>(args)...}));
  }
  static Rc adopt(std::shared_ptr<const T> ptr) { return Rc(std::move(ptr)); }

  const T& operator*() const { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }
  const std::shared_ptr<const T>& shared() const { return ptr_; }
  bool same_cell(const Rc& other) const { return ptr_ == other.ptr_; }
  // Gives up the cell (the Rc is left empty); only for tearing down trees without recursion.
  std::shared_ptr<const T> release() && { return std::move(ptr_); }

  // Deep equality. No shortcut on identical cells: a NaN literal must not equal itself.
  friend bool operator==(const Rc& a, const Rc& b) { return *a.ptr_ == *b.ptr_; }

 private:
  explicit Rc(std::shared_ptr<const T> ptr) : ptr_(std::move(ptr)) {}
  std::shared_ptr<const T> ptr_;
};

}  // namespace bq::ast
