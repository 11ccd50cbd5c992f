// Boxed<T>: a value of a rare node kind held through one word, copied with its node. A node is as
// wide as its widest kind and a Python loop keeps a cell per node it writes, so a kind whose
// fields are wider than the common nodes need keeps them here. Equality compares the values.
#pragma once

#include <memory>
#include <utility>

namespace bq::ast {

template <class T>
class Boxed {
 public:
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT(implicit)
  Boxed(const Boxed& other) : value_(std::make_unique<T>(*other.value_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  // False once the box was moved from (a node's teardown asks); the value is read only otherwise.
  bool has_value() const { return value_ != nullptr; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  T& operator*() { return *value_; }
  T* operator->() { return value_.get(); }

  friend bool operator==(const Boxed& a, const Boxed& b) { return *a.value_ == *b.value_; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace bq::ast
