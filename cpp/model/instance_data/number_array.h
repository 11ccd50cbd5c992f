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
  std::unique_ptr<std::uint64_t[]> payloads;
  std::size_t size = 0;
  std::vector<numbers::Number::Kind> kinds;  // one per payload when mixed, else empty
  numbers::Number::Kind kind = numbers::Number::Kind::Integer;
};

class NumberArray {
 public:
  using Kind = numbers::Number::Kind;

  // Appends numbers in row-major order, one at a time or as runs of payloads of one kind
  // written straight into the buffer; `finish` hands the array over.
  class Builder {
   public:
    // `capacity`: the numbers expected (more may come, at the cost of a copy).
    explicit Builder(std::size_t capacity);
    Builder(Builder&&) = default;
    Builder(const Builder&) = delete;  // two builders would write one buffer
    void push(numbers::Number n) {
      *reserve(1) = payload_of(n);
      commit(1, n.kind());
    }
    // Room for `count` more payloads; write some of them in order, then commit those.
    std::uint64_t* reserve(std::size_t count) {
      if (count > capacity_ - storage_->size) [[unlikely]]
        grow(count);
      return storage_->payloads.get() + storage_->size;
    }
    void commit(std::size_t count, Kind kind) {
      if (count == 0) return;
      NumberStorage& s = *storage_;
      if (!s.kinds.empty() || (kind != s.kind && s.size != 0)) [[unlikely]]
        mark_kinds(count, kind);
      else
        s.kind = kind;
      s.size += count;
    }
    std::size_t size() const { return storage_->size; }
    // Precondition: the numbers pushed fill `shape`.
    NumberArray finish(std::vector<std::size_t> shape) &&;

   private:
    void grow(std::size_t count);
    void mark_kinds(std::size_t count, Kind kind);
    std::shared_ptr<NumberStorage> storage_;
    std::size_t capacity_;
  };

  // The numbers in row-major order over `shape`. Precondition: they fill it.
  static NumberArray from_numbers(std::vector<std::size_t> shape,
                                  std::span<const numbers::Number> numbers);

  const std::vector<std::size_t>& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t size() const;
  // The kind shared by every element, or nothing when the kinds are mixed.
  std::optional<Kind> uniform_kind() const;
  // The 8-byte payloads in row-major order: the bits of each integer or float.
  std::span<const std::uint64_t> payloads() const {
    return {storage_->payloads.get(), storage_->size};
  }
  // The payloads held by their buffer's owner, for a reader that outlives this array, and
  // whether this array is the buffer's only holder.
  std::shared_ptr<const std::uint64_t> shared_payloads() const {
    return {storage_, storage_->payloads.get()};
  }
  bool holds_payloads_alone() const { return storage_.use_count() == 1; }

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

inline std::size_t NumberArray::size() const { return storage_->size; }

inline numbers::Number NumberArray::at_offset(std::size_t offset) const {
  const NumberStorage& s = *storage_;
  const Kind kind = s.kinds.empty() ? s.kind : s.kinds[offset];
  const std::uint64_t bits = s.payloads[offset];
  return kind == Kind::Integer ? numbers::Number::integer(std::bit_cast<std::int64_t>(bits))
                               : numbers::Number::floating(std::bit_cast<double>(bits));
}

}  // namespace bq::model
