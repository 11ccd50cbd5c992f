// A column of one value per instance that most families hold the same for every instance (the
// form of the function, its constant, its number of terms): one value while they agree, the
// whole list only from the first that differs. A million instances then cost nothing here.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bq::compiler {

template <class T>
class UniformColumn {
 public:
  void push_back(T value) {
    if (values_.empty()) {
      if (count_ == 0 || same(value, first_)) {
        first_ = value;
        ++count_;
        return;
      }
      values_.reserve(reserved_ > count_ ? reserved_ : count_ + 1);
      values_.assign(count_, first_);
    }
    values_.push_back(value);
    ++count_;
  }
  // `n` values alike.
  void push_back_n(T value, std::size_t n) {
    if (n == 0) return;
    if (values_.empty() && (count_ == 0 || same(value, first_))) {
      first_ = value;
      count_ += n;
      return;
    }
    push_back(value);
    values_.insert(values_.end(), n - 1, value);
    count_ += n - 1;
  }
  // The values of `other` after these.
  void append(const UniformColumn& other) {
    if (other.values_.empty()) {
      push_back_n(other.first_, other.count_);
      return;
    }
    if (values_.empty()) {
      values_.reserve(std::max(reserved_, count_ + other.count_));
      values_.assign(count_, first_);
    }
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    count_ += other.count_;
  }
  T operator[](std::size_t k) const { return values_.empty() ? first_ : values_[k]; }
  std::size_t size() const { return count_; }
  // Whether every value is the first one.
  bool uniform() const { return values_.empty(); }
  // Room, should the values come to differ.
  void reserve(std::size_t n) { reserved_ = n; }

 private:
  // Bit for bit for floats: -0.0 is not 0.0.
  static bool same(T a, T b) {
    if constexpr (sizeof(T) == 8 && !std::is_integral_v<T> && !std::is_enum_v<T>)
      return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    else
      return a == b;
  }

  T first_{};
  std::size_t count_ = 0;
  std::size_t reserved_ = 0;
  std::vector<T> values_;
};

}  // namespace bq::compiler
