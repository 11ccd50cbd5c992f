#include "ommx/wire_writer.h"

#include <bit>
#include <algorithm>
#include <cstring>

#include "support/internal_error.h"

namespace bq::ommx {

char* WireWriter::put_fixed64(char* out, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  if constexpr (std::endian::native != std::endian::little) bits = std::byteswap(bits);
  std::memcpy(out, &bits, 8);
  return out + 8;
}

void WireWriter::grow(std::size_t max_bytes) {
  // Geometric growth; the new room is left unwritten (it is claimed before it is written).
  const std::size_t wanted = std::max(length_ + max_bytes, 2 * buffer_.size());
  buffer_.resize_and_overwrite(wanted, [](char*, std::size_t n) { return n; });
}

void WireWriter::reserve(std::size_t n) {
  if (n > buffer_.size()) buffer_.resize_and_overwrite(n, [](char*, std::size_t m) { return m; });
}

std::string WireWriter::take() {
  buffer_.resize(length_);
  length_ = 0;
  return std::move(buffer_);
}

void WireWriter::uint64_field(std::uint32_t field, std::uint64_t value) {
  char* out = claim(20);
  out = put_tag(out, field, kVarint);
  commit(put_varint(out, value));
}

void WireWriter::int64_field(std::uint32_t field, std::int64_t value) {
  uint64_field(field, static_cast<std::uint64_t>(value));
}

void WireWriter::double_field(std::uint32_t field, double value) {
  char* out = claim(18);
  out = put_tag(out, field, kFixed64);
  commit(put_fixed64(out, value));
}

void WireWriter::string_field(std::uint32_t field, std::string_view value) {
  char* out = claim(20 + value.size());
  out = put_tag(out, field, kLengthDelimited);
  out = put_varint(out, value.size());
  if (!value.empty()) std::memcpy(out, value.data(), value.size());
  commit(out + value.size());
}

namespace {

template <class Value>
void packed_varints(WireWriter& writer, std::uint32_t field, std::span<const Value> values) {
  if (values.empty()) return;
  std::size_t size = 0;
  for (auto v : values) size += WireWriter::varint_size(static_cast<std::uint64_t>(v));
  char* out = writer.claim(20 + size);
  out = WireWriter::put_tag(out, field, WireWriter::kLengthDelimited);
  out = WireWriter::put_varint(out, size);
  for (auto v : values) out = WireWriter::put_varint(out, static_cast<std::uint64_t>(v));
  writer.commit(out);
}

}  // namespace

void WireWriter::packed_uint64_field(std::uint32_t field, std::span<const std::uint64_t> values) {
  packed_varints(*this, field, values);
}

void WireWriter::packed_int64_field(std::uint32_t field, std::span<const std::int64_t> values) {
  packed_varints(*this, field, values);
}

void WireWriter::packed_double_field(std::uint32_t field, std::span<const double> values) {
  if (values.empty()) return;
  char* out = claim(20 + 8 * values.size());
  out = put_tag(out, field, kLengthDelimited);
  out = put_varint(out, values.size() * 8);
  for (double value : values) out = put_fixed64(out, value);
  commit(out);
}

void WireWriter::message_header(std::uint32_t field, std::size_t size) {
  char* out = claim(20);
  out = put_tag(out, field, kLengthDelimited);
  commit(put_varint(out, size));
}

std::size_t WireWriter::begin_message(std::uint32_t field) {
  char* out = claim(11);
  out = put_tag(out, field, kLengthDelimited);
  *out++ = '\0';  // length placeholder, patched by end_message
  commit(out);
  return length_;
}

void WireWriter::end_message(std::size_t mark) {
  support::check_invariant(mark <= length_, "end_message without its begin_message");
  const std::size_t body = length_ - mark;
  const std::size_t width = varint_size(body);
  if (width > 1) {
    const std::size_t extra = width - 1;
    commit(claim(extra) + extra);
    char* data = buffer_.data();
    std::memmove(data + mark + extra, data + mark, body);
  }
  put_varint(buffer_.data() + mark - 1, body);
}

}  // namespace bq::ommx
