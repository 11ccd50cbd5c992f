// A value held behind one pointer, for the large alternatives of a variant most of whose values
// are small: the variant then takes the room of its small alternatives, and only a value of a
// large one pays for its own block. Copied deeply, compared by value, read as the value itself.
#pragma once

#include <memory>
#include <utility>

#include "support/debug_writer.h"

namespace bq::support {

template <class T>
class OutOfLine {
 public:
  OutOfLine(T value) : held_(std::make_unique<T>(std::move(value))) {}  // NOLINT(implicit)
  OutOfLine(const OutOfLine& other) : held_(std::make_unique<T>(*other)) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    if (this != &other) held_ = std::make_unique<T>(*other);
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  ~OutOfLine() = default;

  // Not on a value moved from.
  const T& operator*() const { return *held_; }
  const T* operator->() const { return held_.get(); }
  operator const T&() const { return *held_; }  // NOLINT(implicit): read as the value

  friend bool operator==(const OutOfLine& a, const OutOfLine& b) { return *a == *b; }

 private:
  std::unique_ptr<T> held_;
};

// Written as the value itself.
template <class T>
void debug_fmt(DebugWriter& w, const OutOfLine<T>& value) {
  debug_fmt(w, *value);
}

}  // namespace bq::support
