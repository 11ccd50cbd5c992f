#include "protobuf/wire_reader.h"

#include <cstring>

namespace bq::protobuf {

bool WireReader::long_varint(std::uint32_t field, std::uint64_t& out) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ == end_) return fail(WireFailureKind::Truncated, field);
    const std::uint8_t byte = *pos_++;
    if (i == 9 && byte > 1) return fail(WireFailureKind::MalformedVarint, field);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      out = value;
      return true;
    }
  }
  return fail(WireFailureKind::MalformedVarint, field);
}

bool WireReader::long_key(std::uint32_t& field, std::uint32_t& wire) {
  std::uint64_t key = 0;
  if (!varint(0, key)) return false;
  if (key > 0xffffffffu) return fail(WireFailureKind::InvalidKey, 0);
  field = static_cast<std::uint32_t>(key >> 3);
  wire = static_cast<std::uint32_t>(key & 7);
  if (field == 0 || wire > kFixed32) return fail(WireFailureKind::InvalidKey, field);
  return true;
}

bool WireReader::skip(std::uint32_t field, std::uint32_t wire) {
  if (!spend_budget(field)) return false;
  switch (wire) {
    case kVarint: {
      std::uint64_t ignored = 0;
      return varint(field, ignored);
    }
    case kFixed64:
    case kFixed32: {
      const std::size_t width = wire == kFixed64 ? 8 : 4;
      if (static_cast<std::size_t>(end_ - pos_) < width) {
        return fail(WireFailureKind::Truncated, field);
      }
      pos_ += width;
      return true;
    }
    case kLengthDelimited: {
      const std::uint8_t* begin = nullptr;
      std::size_t size = 0;
      return length_delimited(field, begin, size);
    }
    case kStartGroup:
      return skip_group(field, budget_ - 1);
    default:  // an end-group key outside a group
      return fail(WireFailureKind::UnmatchedGroup, field);
  }
}

// The fields of a group up to its end-group key; each costs budget like a skipped field of a
// message one level down. Nested groups recurse at most `budget` levels.
bool WireReader::skip_group(std::uint32_t field, std::uint32_t budget) {
  const std::uint32_t outer_budget = budget_;
  budget_ = budget;
  for (;;) {
    if (done()) return fail(WireFailureKind::UnmatchedGroup, field);
    std::uint32_t inner = 0;
    std::uint32_t wire = 0;
    if (!next(inner, wire)) return false;
    if (wire == kEndGroup) {
      if (inner != field) return fail(WireFailureKind::UnmatchedGroup, inner);
      budget_ = outer_budget;
      return true;
    }
    if (!skip(inner, wire)) return false;
  }
}

std::size_t WireReader::count_length_delimited(std::uint32_t field) const {
  WireFailure ignored;
  WireReader scan(pos_, end_, budget_, message_, ignored);
  std::size_t count = 0;
  while (!scan.done()) {
    std::uint32_t number = 0;
    std::uint32_t wire = 0;
    if (!scan.next(number, wire)) break;
    if (wire == kLengthDelimited) {
      const std::uint8_t* begin = nullptr;
      std::size_t size = 0;
      if (!scan.length_delimited(number, begin, size)) break;
      if (number == field) ++count;
    } else if (wire == kVarint) {
      std::uint64_t value = 0;
      if (!scan.varint(number, value)) break;
    } else {
      break;
    }
  }
  return count;
}

bool WireReader::read_int32(std::uint32_t field, std::uint32_t wire, std::int32_t& out) {
  std::uint64_t value = 0;
  if (!read_uint64(field, wire, value)) return false;
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

bool WireReader::read_bool(std::uint32_t field, std::uint32_t wire, bool& out) {
  std::uint64_t value = 0;
  if (!read_uint64(field, wire, value)) return false;
  out = value != 0;
  return true;
}

bool WireReader::read_string(std::uint32_t field, std::uint32_t wire, std::string& out) {
  const std::uint8_t* begin = nullptr;
  std::size_t size = 0;
  if (!expect(field, wire, kLengthDelimited) || !length_delimited(field, begin, size)) return false;
  if (!is_valid_utf8(begin, size)) return fail(WireFailureKind::InvalidUtf8, field);
  out.assign(reinterpret_cast<const char*>(begin), size);
  return true;
}

bool WireReader::read_uint64_list(std::uint32_t field, std::uint32_t wire,
                                  std::vector<std::uint64_t>& out) {
  std::uint64_t value = 0;
  if (wire == kVarint) {
    if (!varint(field, value)) return false;
    out.push_back(value);
    return true;
  }
  const std::uint8_t* begin = nullptr;
  std::size_t size = 0;
  if (!expect(field, wire, kLengthDelimited) || !length_delimited(field, begin, size)) return false;
  WireReader packed(begin, begin + size, budget_, message_, *failure_);
  while (!packed.done()) {
    if (!packed.varint(field, value)) return false;
    out.push_back(value);
  }
  return true;
}

bool WireReader::read_int32_list(std::uint32_t field, std::uint32_t wire,
                                 std::vector<std::int32_t>& out) {
  std::vector<std::uint64_t> values;
  if (!read_uint64_list(field, wire, values)) return false;
  for (const std::uint64_t value : values) {
    out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  }
  return true;
}

bool is_valid_utf8(const std::uint8_t* s, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= size) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, s + i, 8);
      if ((chunk & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;  // the allowed range of the second byte
    if (b >= 0xc2 && b <= 0xdf) {
      length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
      length = 3;
      if (b == 0xe0) low = 0xa0;   // no overlong forms
      if (b == 0xed) high = 0x9f;  // no surrogates
    } else if (b >= 0xf0 && b <= 0xf4) {
      length = 4;
      if (b == 0xf0) low = 0x90;
      if (b == 0xf4) high = 0x8f;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (size - i < length) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xbf) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace bq::protobuf
