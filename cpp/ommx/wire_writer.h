// Protocol-buffer wire format writer: appends tagged fields to one growing byte buffer.
//
// Nested messages are written in place: begin_message() reserves one byte for the length
// and end_message() patches it, shifting the body only when the length needs more bytes.
// Each body byte moves at most once per enclosing level, so encoding stays linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bq::ommx {

class WireWriter {
 public:
  enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2 };

  // Fields written unconditionally (proto3 default omission is the caller's choice).
  void uint64_field(std::uint32_t field, std::uint64_t value);
  // int64 and enums: two's complement as a varint (negative values take ten bytes).
  void int64_field(std::uint32_t field, std::int64_t value);
  void double_field(std::uint32_t field, double value);
  void string_field(std::uint32_t field, std::string_view value);

  // Packed repeated scalars; nothing is written for an empty list.
  void packed_uint64_field(std::uint32_t field, std::span<const std::uint64_t> values);
  void packed_int64_field(std::uint32_t field, std::span<const std::int64_t> values);
  void packed_double_field(std::uint32_t field, std::span<const double> values);

  // A length-delimited submessage: write its fields between the two calls.
  std::size_t begin_message(std::uint32_t field);
  void end_message(std::size_t mark);

  const std::string& bytes() const { return buffer_; }
  std::string take() { return std::move(buffer_); }
  void reserve(std::size_t n) { buffer_.reserve(n); }

  static std::size_t varint_size(std::uint64_t value);

 private:
  void tag(std::uint32_t field, WireType type);
  void varint(std::uint64_t value);

  std::string buffer_;
};

// The double is not +0.0 (proto3 omits only the bit pattern of +0.0; -0.0 is written).
inline bool is_default_double(double value) { return value == 0.0 && !__builtin_signbit(value); }

}  // namespace bq::ommx
