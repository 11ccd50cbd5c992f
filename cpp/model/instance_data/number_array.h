// The compact form of a converted array of numbers: the 8-byte payloads (64-bit integers or
// floats) in one contiguous row-major buffer, shared by copies, and the kind of the numbers:
// one kind for the whole array, or a kind per element when integers and floats are mixed.
// Elements are rebuilt as `Number`s when read, exactly as they were stored.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "numbers/number.h"

namespace bq::model {

// The buffer behind arrays, shared by the builder and the arrays it made.
struct NumberStorage {
  std::vector<std::uint64_t> payloads;
  std::vector<numbers::Number::Kind> kinds;  // one per payload when mixed, else empty
  numbers::Number::Kind kind = numbers::Number::Kind::Integer;
};

class NumberArray {
 public:
  using Kind = numbers::Number::Kind;

  // Appends numbers in row-major order; `finish` hands the array over.
  class Builder {
   public:
    explicit Builder(std::size_t capacity);
    void push(numbers::Number n) {
      NumberStorage& s = *storage_;
      if (!s.kinds.empty() || (n.kind() != s.kind && !s.payloads.empty())) [[unlikely]]
        return push_mixed(n);
      s.kind = n.kind();
      s.payloads.push_back(payload_of(n));
    }
    std::size_t size() const { return storage_->payloads.size(); }
    // Precondition: the numbers pushed fill `shape`.
    NumberArray finish(std::vector<std::size_t> shape) &&;

   private:
    void push_mixed(numbers::Number n);
    std::shared_ptr<NumberStorage> storage_;
  };

  // The numbers in row-major order over `shape`. Precondition: they fill it.
  static NumberArray from_numbers(std::vector<std::size_t> shape,
                                  std::span<const numbers::Number> numbers);

  const std::vector<std::size_t>& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t size() const;
  // The kind shared by every element, or nothing when the kinds are mixed.
  std::optional<Kind> uniform_kind() const;

  // The element at a row-major offset below size().
  numbers::Number at_offset(std::size_t offset) const;
  // The element at an in-bounds index of ndim() coordinates.
  numbers::Number at(std::span<const std::size_t> index) const {
    return at_offset(offset_of(index));
  }
  std::size_t offset_of(std::span<const std::size_t> index) const {
    std::size_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) offset = offset * shape_[k] + index[k];
    return offset;
  }

  // Calls f(Number) for every element in row-major order.
  template <class F>
  void for_each(F&& f) const {
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) f(at_offset(i));
  }

  // Whether both hold the same shape and identical numbers (same kinds, same payloads).
  friend bool operator==(const NumberArray& a, const NumberArray& b);

  static std::uint64_t payload_of(numbers::Number n) {
    return n.is_integer() ? std::bit_cast<std::uint64_t>(n.as_integer())
                          : std::bit_cast<std::uint64_t>(n.as_float());
  }

 private:
  NumberArray(std::vector<std::size_t> shape, std::shared_ptr<const NumberStorage> storage)
      : shape_(std::move(shape)), storage_(std::move(storage)) {}

  std::vector<std::size_t> shape_;
  std::shared_ptr<const NumberStorage> storage_;
};

inline std::size_t NumberArray::size() const { return storage_->payloads.size(); }

inline numbers::Number NumberArray::at_offset(std::size_t offset) const {
  const NumberStorage& s = *storage_;
  const Kind kind = s.kinds.empty() ? s.kind : s.kinds[offset];
  const std::uint64_t bits = s.payloads[offset];
  return kind == Kind::Integer ? numbers::Number::integer(std::bit_cast<std::int64_t>(bits))
                               : numbers::Number::floating(std::bit_cast<double>(bits));
}

}  // namespace bq::model
