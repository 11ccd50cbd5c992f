// Protocol-buffer wire format writer: appends tagged fields to one growing byte buffer.
//
// Each write claims room for its largest possible size once and encodes through a raw
// pointer, so no byte is appended on its own. Nested messages whose size is known beforehand get
// their length written first (message_header); otherwise begin_message() reserves one byte for the
// length and end_message() patches it, shifting the body only when the length needs more
// bytes. Each body byte moves at most once per enclosing level, so encoding stays linear.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace bq::ommx {

// Where a writer's bytes go when they are not to end in a string of its own (a buffer the
// caller hands on without copying it).
class ByteStorage {
 public:
  // Room for `size` bytes of which the first `keep` are kept; returns where they start.
  // Failing to make room throws (std::bad_alloc).
  virtual char* resize(std::size_t keep, std::size_t size) = 0;

 protected:
  ByteStorage() = default;
  ByteStorage(const ByteStorage&) = default;
  ByteStorage& operator=(const ByteStorage&) = default;
  ~ByteStorage() = default;
};

// Room another writer claimed, for a writer of one part of it (the parts of a long run written
// at once, each at its own place): it never moves, and asking for more than it holds is a
// broken invariant.
class RegionStorage final : public ByteStorage {
 public:
  RegionStorage(char* begin, std::size_t capacity) : begin_(begin), capacity_(capacity) {}
  char* resize(std::size_t keep, std::size_t size) override;

 private:
  char* begin_;
  std::size_t capacity_;
};

class WireWriter {
 public:
  enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2 };

  // The bytes end in the writer's own string (take()).
  WireWriter() = default;
  // The bytes go to `storage`, whose first size() bytes are the message once written.
  explicit WireWriter(ByteStorage& storage) : storage_(&storage) {}
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;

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

  // A length-delimited submessage of a size known beforehand: exactly `size` bytes of fields
  // must follow.
  void message_header(std::uint32_t field, std::size_t size);
  // A length-delimited submessage: write its fields between the two calls.
  std::size_t begin_message(std::uint32_t field);
  void end_message(std::size_t mark);

  // Raw access for encoders of long runs: reserve at most `max_bytes`, write them through the
  // returned pointer, then commit the end of what was written.
  char* claim(std::size_t max_bytes) {
    if (ready_ - length_ < max_bytes) make_ready(max_bytes);
    return data_ + length_;
  }
  void commit(const char* end) { length_ = static_cast<std::size_t>(end - data_); }
  // Room for `max_bytes` more, grown as claim() grows it, none of it faulted in yet: for a long
  // run claimed a stretch at a time, each stretch faulted in as it comes.
  void make_room(std::size_t max_bytes) {
    if (capacity_ - length_ < max_bytes) grow(max_bytes);
  }

  // The room past what is faulted in ahead, which no write has reached: its pages may be
  // filled from elsewhere before the writes come (their contents are overwritten).
  std::span<char> room_ahead() { return {data_ + ready_, capacity_ - ready_}; }
  std::string_view bytes() const { return {data_, length_}; }
  std::size_t size() const { return length_; }
  // The bytes of a writer with its own string; the writer is left empty.
  std::string take();
  void reserve(std::size_t n);

  static std::size_t varint_size(std::uint64_t value) {
    // 7 payload bits per byte; zero still takes one byte.
    return static_cast<std::size_t>((64 - __builtin_clzll(value | 1) + 6) / 7);
  }
  static std::size_t tag_size(std::uint32_t field) {
    return varint_size(std::uint64_t{field} << 3);
  }
  // The varint an int32 field carries: negative values sign-extended to 64 bits.
  static std::uint64_t int32_bits(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  }

  // Encoders into claimed space; each returns the end of what it wrote.
  static char* put_varint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
      *out++ = static_cast<char>((value & 0x7f) | 0x80);
      value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
  }
  static char* put_tag(char* out, std::uint32_t field, WireType type) {
    return put_varint(out, (static_cast<std::uint64_t>(field) << 3) | type);
  }
  // Copies `n` bytes (a part of one message, not overlapping `out`) inline, where a call to
  // memcpy would cost more than the copy: blocks of 8, the last one ending at the end.
  static char* put_bytes(char* out, const char* from, std::size_t n) {
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(out + i, from + i, 8);
      std::memcpy(out + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(out, from, 4);
      std::memcpy(out + n - 4, from + n - 4, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) out[i] = from[i];
    }
    return out + n;
  }
  static char* put_fixed64(char* out, double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    if constexpr (std::endian::native != std::endian::little) bits = std::byteswap(bits);
    std::memcpy(out, &bits, 8);
    return out + 8;
  }

 private:
  // Room for `max_bytes` more, faulted in ahead where the buffer is long (ready_).
  void make_ready(std::size_t max_bytes);
  void grow(std::size_t max_bytes);
  // A body of 128 bytes or more: its length needs more than the reserved byte.
  void end_long_message(std::size_t mark);

  void resize(std::size_t capacity);

  // data_[0, length_) is written; the rest, up to capacity_, is room claimed ahead.
  std::string own_;  // the storage of a writer without an outside one
  ByteStorage* storage_ = nullptr;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  // The room from length_ to ready_ (at most capacity_) may be claimed without a call: in a
  // long buffer, the room whose pages are faulted in; in a short one, all of it.
  std::size_t ready_ = 0;
};

// The short writers are inline: encoders call them for every field of millions of messages.

inline void WireWriter::uint64_field(std::uint32_t field, std::uint64_t value) {
  char* out = claim(20);
  out = put_tag(out, field, kVarint);
  commit(put_varint(out, value));
}

inline void WireWriter::int64_field(std::uint32_t field, std::int64_t value) {
  uint64_field(field, static_cast<std::uint64_t>(value));
}

inline void WireWriter::double_field(std::uint32_t field, double value) {
  char* out = claim(18);
  out = put_tag(out, field, kFixed64);
  commit(put_fixed64(out, value));
}

inline void WireWriter::message_header(std::uint32_t field, std::size_t size) {
  char* out = claim(20);
  out = put_tag(out, field, kLengthDelimited);
  commit(put_varint(out, size));
}

inline std::size_t WireWriter::begin_message(std::uint32_t field) {
  char* out = claim(11);
  out = put_tag(out, field, kLengthDelimited);
  *out++ = '\0';  // length placeholder, patched by end_message
  commit(out);
  return length_;
}

inline void WireWriter::end_message(std::size_t mark) {
  const std::size_t body = length_ - mark;
  if (mark > 0 && mark <= length_ && body < 0x80) {
    data_[mark - 1] = static_cast<char>(body);
  } else {
    end_long_message(mark);
  }
}

// The double is not +0.0 (proto3 omits only the bit pattern of +0.0; -0.0 is written).
inline bool is_default_double(double value) { return value == 0.0 && !__builtin_signbit(value); }

}  // namespace bq::ommx
