// The strict reader of the protobuf wire format for the problem schema. Stricter than the
// standard's decoders: a known field with another wire type than its type takes fails, a
// varint's tenth byte above 1 fails, and skipping unknown fields (groups included) spends the
// nesting budget like nested messages do. Lengths are compared with the bytes that remain, so
// no length, however large, can wrap a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bq::protobuf {

enum class WireFailureKind : std::uint8_t {
  Truncated,        // the input ends inside a key, a value or a length
  MalformedVarint,  // more than ten bytes, or a tenth byte above 1
  InvalidKey,       // above 32 bits, field number 0, wire type above 5
  LengthPastEnd,    // a length reaching past the enclosing message
  WrongWireType,    // a known field with another wire type than its type's
  InvalidUtf8,      // a string field that is no UTF-8
  NestingTooDeep,   // the nesting budget is used up
  UnmatchedGroup,   // an end-group key without its start, or a group left open
};

// Where the read stopped: what went wrong, in which message, at which field.
struct WireFailure {
  WireFailureKind kind = WireFailureKind::Truncated;
  const char* message = "";
  std::uint32_t field = 0;
};

// The wire types of the standard.
enum WireType : std::uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

// The budget of the top-level message.
inline constexpr std::uint32_t kNestingBudget = 100;

// Reads the fields of one message. Every reading call returns false after recording the
// failure; the caller then returns false at once. A nested message is read by the same
// reader with its end, budget and name narrowed for the length of the read.
class WireReader {
 public:
  WireReader(const std::uint8_t* begin, const std::uint8_t* end, std::uint32_t budget,
             const char* message, WireFailure& failure)
      : WireReader(begin, end, end, budget, message, failure) {}

  bool done() const { return pos_ == end_; }
  // The nesting budget left to the message being read.
  std::uint32_t budget() const { return budget_; }
  // Moves past `size` bytes of the rest that the caller has read and checked itself.
  void advance(std::size_t size) { pos_ += size; }
  // The bytes of the message being read that are not read yet.
  std::span<const std::uint8_t> rest() const {
    return {pos_, static_cast<std::size_t>(end_ - pos_)};
  }
  // The next key (field number times 8 plus wire type), or 0 after a failure: a valid key
  // has a field number of at least 1.
  [[gnu::always_inline]] std::uint32_t key() {
    if (pos_ != end_) {
      const std::uint32_t byte = *pos_;
      if (byte < 0x80 && byte >= 8 && (byte & 7) <= kFixed32) {  // one byte
        ++pos_;
        return byte;
      }
    }
    return long_key();
  }
  // Skips the value of a field this message does not define.
  bool skip(std::uint32_t field, std::uint32_t wire);

  bool read_uint64(std::uint32_t field, std::uint32_t wire, std::uint64_t& out) {
    return expect(field, wire, kVarint) && varint(field, out);
  }
  // int32 and enumerations: the low 32 bits of the varint.
  bool read_int32(std::uint32_t field, std::uint32_t wire, std::int32_t& out) {
    std::uint64_t value = 0;
    if (!read_uint64(field, wire, value)) return false;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
  }
  bool read_bool(std::uint32_t field, std::uint32_t wire, bool& out) {
    std::uint64_t value = 0;
    if (!read_uint64(field, wire, value)) return false;
    out = value != 0;
    return true;
  }
  bool read_string(std::uint32_t field, std::uint32_t wire, std::string& out);
  // Repeated uint64 or enumeration values, packed or one per field, in any mixture; the
  // values read are inserted into `out` at `at`.
  bool read_uint64_list(std::uint32_t field, std::uint32_t wire, std::vector<std::uint64_t>& out,
                        std::size_t at);
  bool read_int32_list(std::uint32_t field, std::uint32_t wire, std::vector<std::int32_t>& out);

  // Reads a nested message with `read(WireReader&)`, one budget level down; the nested
  // message must end exactly at its length.
  template <class Read>
  bool read_message(std::uint32_t field, std::uint32_t wire, const char* name, Read&& read) {
    std::size_t size = 0;
    if (!expect(field, wire, kLengthDelimited) || !spend_budget(field) || !length(field, size)) {
      return false;
    }
    const std::uint8_t* const outer_end = end_;
    const char* const outer_message = message_;
    end_ = pos_ + size;
    --budget_;
    message_ = name;
    if (!read(*this)) return false;
    pos_ = end_;
    end_ = outer_end;
    ++budget_;
    message_ = outer_message;
    return true;
  }

  // How many length-delimited fields numbered `field` the rest of this message holds, counted
  // without reading them (a reservation hint; a malformed rest stops the count).
  std::size_t count_length_delimited(std::uint32_t field) const;

  bool fail(WireFailureKind kind, std::uint32_t field) {
    *failure_ = WireFailure{kind, message_, field};
    return false;
  }

 private:
  bool expect(std::uint32_t field, std::uint32_t wire, std::uint32_t wanted) {
    return wire == wanted || fail(WireFailureKind::WrongWireType, field);
  }
  bool spend_budget(std::uint32_t field) {
    return budget_ > 0 || fail(WireFailureKind::NestingTooDeep, field);
  }
  [[gnu::always_inline]] bool varint(std::uint32_t field, std::uint64_t& out) {
    if (pos_ != end_ && *pos_ < 0x80) {  // the common one-byte case
      out = *pos_++;
      return true;
    }
    return long_varint(field, out);
  }
  bool long_varint(std::uint32_t field, std::uint64_t& out);
  bool checked_varint(std::uint32_t field, std::uint64_t& out);
  std::uint32_t long_key();
  // A length prefix, compared with the bytes left (never added to the position).
  [[gnu::always_inline]] bool length(std::uint32_t field, std::size_t& size) {
    if (pos_ != end_ && *pos_ < 0x80 && *pos_ <= end_ - pos_ - 1) {  // one byte, in bounds
      size = *pos_++;
      return true;
    }
    return long_length(field, size);
  }
  bool long_length(std::uint32_t field, std::size_t& size);
  bool length_delimited(std::uint32_t field, const std::uint8_t*& begin, std::size_t& size) {
    if (!length(field, size)) return false;
    begin = pos_;
    pos_ += size;
    return true;
  }
  bool skip_group(std::uint32_t field, std::uint32_t budget);

  // A reader of [begin, end) inside a buffer readable up to `readable`.
  WireReader(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* readable,
             std::uint32_t budget, const char* message, WireFailure& failure)
      : pos_(begin),
        end_(end),
        readable_(readable),
        budget_(budget),
        message_(message),
        failure_(&failure) {}

  const std::uint8_t* pos_;
  const std::uint8_t* end_;       // of the message being read
  const std::uint8_t* readable_;  // of the whole input: varints may be loaded up to it
  std::uint32_t budget_;
  const char* message_;
  WireFailure* failure_;
};

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(const std::uint8_t* begin, std::size_t size);

}  // namespace bq::protobuf
