// Helpers shared by the message encoders (not part of the layer's interface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "ommx/encode.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1::detail {

// Sizes of fields numbered below 16, which take one tag byte.
inline constexpr std::size_t kDoubleField = 9;  // the tag and 8 bytes

// A nested message of `body` bytes: its tag, its length and the body.
// Copies a kept message of `size` bytes to `out` as whole blocks of `kBlock`, the last one
// past the message's end (written over next), where `limit` leaves room for that; byte for byte
// otherwise. Returns the message's end.
template <std::size_t kBlock>
char* put_in_blocks(char* out, const char* limit, const char* from, std::size_t size) {
  if (limit - out >= static_cast<std::ptrdiff_t>(size + kBlock)) {
    for (std::size_t at = 0; at < size; at += kBlock) std::memcpy(out + at, from + at, kBlock);
  } else {
    std::memcpy(out, from, size);
  }
  return out + size;
}

inline std::size_t nested_size(std::size_t body) {
  return 1 + WireWriter::varint_size(body) + body;
}

// A double field that proto3 writes unless it is +0.0.
inline std::size_t double_if_set_size(double value) {
  return is_default_double(value) ? 0 : kDoubleField;
}

// The sum over the values 0, ..., m - 1 of the bytes of their varints: each value takes one
// more from each power of 128 it reaches.
inline std::uint64_t varint_bytes_below(std::uint64_t m) {
  std::uint64_t sum = m;
  for (std::uint64_t power = 128; power < m; power <<= 7) {
    sum += m - power;
    if (power > (UINT64_MAX >> 7)) break;
  }
  return sum;
}

// The bytes of the id fields (field 1, a varint) of the ids [first, end): none for the id 0.
inline std::uint64_t id_fields_size(std::uint64_t first, std::uint64_t end) {
  if (first >= end) return 0;
  const std::uint64_t zero = first == 0 ? 1 : 0;
  // A tag byte and a varint for each id but 0 (whose varint would be one byte).
  return (end - first - zero) + (varint_bytes_below(end) - varint_bytes_below(first)) - zero;
}

// 1 when `x` is not zero, else 0: shifts and ors, which the compiler runs on several values at
// once (a 64-bit comparison it cannot without SSE4).
constexpr std::uint64_t is_nonzero(std::uint64_t x) { return (x | (0 - x)) >> 63; }

template <class Message>
void write_message_field(WireWriter& out, std::uint32_t field, const Message& message) {
  const auto mark = out.begin_message(field);
  write_fields(out, message);
  out.end_message(mark);
}

// Function messages know their size before they are written: the length goes first.
void write_message_field(WireWriter& out, std::uint32_t field, const Linear& message);
void write_message_field(WireWriter& out, std::uint32_t field, const Function& message);
void write_message_field(WireWriter& out, std::uint32_t field, const Sos1& message);
// The same function message, a long linear one's terms given back to the system as they are
// written (huge_pages.h) and dropped after: for the function's last reader.
void write_message_field_giving_back(WireWriter& out, std::uint32_t field, Function& message);
// The room past the bytes that function's terms, given back as they are written, are moved
// ahead of the writer into: their pages run ahead of its bytes (16 bytes a term read for at most
// 15 written, and the huge page the writes faulted in whole), and those that do not fit are
// dropped, the bytes then taking fresh pages. 0 when they are not given back.
std::size_t room_for_giving_back(const Function& message);

template <class Message>
void write_whole_message(WireWriter& out, const Message& message) {
  if constexpr (requires { size_hint(message); }) out.reserve(size_hint(message));
  write_fields(out, message);
}

template <class Message>
std::string encode_message(const Message& message) {
  WireWriter out;
  write_whole_message(out, message);
  return out.take();
}

// A map field: one entry message per pair, key 1 and value 2, both always written.
inline void write_string_map(WireWriter& out, std::uint32_t field,
                             const std::map<std::string, std::string>& map) {
  for (const auto& [key, value] : map) {
    const auto mark = out.begin_message(field);
    out.string_field(1, key);
    out.string_field(2, value);
    out.end_message(mark);
  }
}

inline void write_uint64_if_set(WireWriter& out, std::uint32_t field, std::uint64_t value) {
  if (value != 0) out.uint64_field(field, value);
}

inline void write_double_if_set(WireWriter& out, std::uint32_t field, double value) {
  if (!is_default_double(value)) out.double_field(field, value);
}

template <class Enum>
void write_enum_if_set(WireWriter& out, std::uint32_t field, Enum value) {
  if (static_cast<std::int32_t>(value) != 0)
    out.int64_field(field, static_cast<std::int32_t>(value));
}

}  // namespace bq::ommx::v1::detail
