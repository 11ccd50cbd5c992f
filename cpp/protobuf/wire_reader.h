// The strict reader of the protobuf wire format for the problem schema. Stricter than the
// standard's decoders: a known field with another wire type than its type takes fails, a
// varint's tenth byte above 1 fails, and skipping unknown fields (groups included) spends the
// nesting budget like nested messages do. Lengths are compared with the bytes that remain, so
// no length, however large, can wrap a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bq::protobuf {

enum class WireFailureKind : std::uint8_t {
  Truncated,         // the input ends inside a key, a value or a length
  MalformedVarint,   // more than ten bytes, or a tenth byte above 1
  InvalidKey,        // above 32 bits, field number 0, wire type above 5
  LengthPastEnd,     // a length reaching past the enclosing message
  WrongWireType,     // a known field with another wire type than its type's
  InvalidUtf8,       // a string field that is no UTF-8
  NestingTooDeep,    // the nesting budget is used up
  UnmatchedGroup,    // an end-group key without its start, or a group left open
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
// failure; the caller then returns false at once.
class WireReader {
 public:
  WireReader(const std::uint8_t* begin, const std::uint8_t* end, std::uint32_t budget,
             const char* message, WireFailure& failure)
      : pos_(begin), end_(end), budget_(budget), message_(message), failure_(&failure) {}

  bool done() const { return pos_ == end_; }
  // The next key: its field number and wire type.
  bool next(std::uint32_t& field, std::uint32_t& wire) {
    if (pos_ != end_ && *pos_ < 0x80 && *pos_ >= 8 && (*pos_ & 7) <= kFixed32) {  // one byte
      field = *pos_ >> 3;
      wire = *pos_++ & 7;
      return true;
    }
    return long_key(field, wire);
  }
  // Skips the value of a field this message does not define.
  bool skip(std::uint32_t field, std::uint32_t wire);

  bool read_uint64(std::uint32_t field, std::uint32_t wire, std::uint64_t& out) {
    return expect(field, wire, kVarint) && varint(field, out);
  }
  // int32 and enumerations: the low 32 bits of the varint.
  bool read_int32(std::uint32_t field, std::uint32_t wire, std::int32_t& out);
  bool read_bool(std::uint32_t field, std::uint32_t wire, bool& out);
  bool read_string(std::uint32_t field, std::uint32_t wire, std::string& out);
  // Repeated uint64 or enumeration values, packed or one per field, in any mixture.
  bool read_uint64_list(std::uint32_t field, std::uint32_t wire, std::vector<std::uint64_t>& out);
  bool read_int32_list(std::uint32_t field, std::uint32_t wire, std::vector<std::int32_t>& out);

  // Reads a nested message with `read(WireReader&)`, one budget level down; the nested
  // message must end exactly at its length.
  template <class Read>
  bool read_message(std::uint32_t field, std::uint32_t wire, const char* name, Read&& read) {
    const std::uint8_t* begin = nullptr;
    std::size_t size = 0;
    if (!expect(field, wire, kLengthDelimited) || !spend_budget(field) ||
        !length_delimited(field, begin, size)) {
      return false;
    }
    WireReader nested(begin, begin + size, budget_ - 1, name, *failure_);
    return read(nested);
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
  bool varint(std::uint32_t field, std::uint64_t& out) {
    if (pos_ != end_ && *pos_ < 0x80) {  // the common one-byte case
      out = *pos_++;
      return true;
    }
    return long_varint(field, out);
  }
  bool long_varint(std::uint32_t field, std::uint64_t& out);
  bool long_key(std::uint32_t& field, std::uint32_t& wire);
  bool length_delimited(std::uint32_t field, const std::uint8_t*& begin, std::size_t& size) {
    std::uint64_t length = 0;
    if (!varint(field, length)) return false;
    if (length > static_cast<std::uint64_t>(end_ - pos_)) {
      return fail(WireFailureKind::LengthPastEnd, field);
    }
    begin = pos_;
    size = static_cast<std::size_t>(length);
    pos_ += size;
    return true;
  }
  bool skip_group(std::uint32_t field, std::uint32_t budget);

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  std::uint32_t budget_;
  const char* message_;
  WireFailure* failure_;
};

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(const std::uint8_t* begin, std::size_t size);

}  // namespace bq::protobuf
