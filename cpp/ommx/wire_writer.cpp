#include "ommx/wire_writer.h"

#include <bit>
#include <cstring>

namespace bq::ommx {

std::size_t WireWriter::varint_size(std::uint64_t value) {
  // 7 payload bits per byte; zero still takes one byte.
  return value == 0 ? 1 : (64 - std::countl_zero(value) + 6) / 7;
}

void WireWriter::varint(std::uint64_t value) {
  char bytes[10];
  std::size_t n = 0;
  while (value >= 0x80) {
    bytes[n++] = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<char>(value);
  buffer_.append(bytes, n);
}

void WireWriter::tag(std::uint32_t field, WireType type) {
  varint((static_cast<std::uint64_t>(field) << 3) | type);
}

void WireWriter::uint64_field(std::uint32_t field, std::uint64_t value) {
  tag(field, kVarint);
  varint(value);
}

void WireWriter::int64_field(std::uint32_t field, std::int64_t value) {
  tag(field, kVarint);
  varint(static_cast<std::uint64_t>(value));
}

void WireWriter::double_field(std::uint32_t field, double value) {
  tag(field, kFixed64);
  auto bits = std::bit_cast<std::uint64_t>(value);
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  buffer_.append(bytes, 8);
}

void WireWriter::string_field(std::uint32_t field, std::string_view value) {
  tag(field, kLengthDelimited);
  varint(value.size());
  buffer_.append(value.data(), value.size());
}

void WireWriter::packed_uint64_field(std::uint32_t field, std::span<const std::uint64_t> values) {
  if (values.empty()) return;
  std::size_t size = 0;
  for (auto v : values) size += varint_size(v);
  tag(field, kLengthDelimited);
  varint(size);
  for (auto v : values) varint(v);
}

void WireWriter::packed_int64_field(std::uint32_t field, std::span<const std::int64_t> values) {
  if (values.empty()) return;
  std::size_t size = 0;
  for (auto v : values) size += varint_size(static_cast<std::uint64_t>(v));
  tag(field, kLengthDelimited);
  varint(size);
  for (auto v : values) varint(static_cast<std::uint64_t>(v));
}

void WireWriter::packed_double_field(std::uint32_t field, std::span<const double> values) {
  if (values.empty()) return;
  tag(field, kLengthDelimited);
  varint(values.size() * 8);
  for (double value : values) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
    buffer_.append(bytes, 8);
  }
}

std::size_t WireWriter::begin_message(std::uint32_t field) {
  tag(field, kLengthDelimited);
  buffer_.push_back('\0');  // length placeholder, patched by end_message
  return buffer_.size();
}

void WireWriter::end_message(std::size_t mark) {
  const std::size_t body = buffer_.size() - mark;
  const std::size_t width = varint_size(body);
  if (width > 1) {
    const std::size_t extra = width - 1;
    buffer_.resize(buffer_.size() + extra);
    std::memmove(buffer_.data() + mark + extra, buffer_.data() + mark, body);
  }
  std::uint64_t value = body;
  char* out = buffer_.data() + mark - 1;
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *out = static_cast<char>(value);
}

}  // namespace bq::ommx
