/*
 * Decodes the slow and general paths of protobuf wire reading: varints longer than one byte, keys
 * and lengths that miss the inline one-byte cases, skipped fields, strings and repeated integers.
 * Everything moves one cursor, `pos_`, forward to `end_`, while `readable_` only limits how far a
 * varint may be loaded ahead. Keys, lengths and values all go through the same varint code, which
 * takes eight bytes at once where it can and otherwise goes byte by byte. The first failure is
 * written to the shared failure record and passed up as false (0 for a key), and the position is
 * not rewound, so a reader that failed must not be read further.
 */
#include "protobuf/wire_reader.h"

#include <bit>
#include <cstring>

#include "support/interrupt.h"

namespace bq::protobuf {

namespace {

// The payload of the first `bytes` bytes of a little-endian word of varint bytes (seven bits
// each), joined: pairs of groups, then pairs of pairs, then the two halves.
std::uint64_t join_varint_groups(std::uint64_t word, int bytes) {
  // Clears the bytes after the varint. Eight bytes need no mask, and a shift by 64 would be
  // undefined.
  if (bytes < 8) word &= (std::uint64_t{1} << (8 * bytes)) - 1;
  word &= 0x7f7f7f7f7f7f7f7fu;
  // For 300, stored as AC 02, the word is 0x022C once the top bits are cleared; this step gives
  // 0x2C | 0x100 = 0x12C, and the next two leave it unchanged.
  word = (word & 0x007f007f007f007fu) | ((word & 0x7f007f007f007f00u) >> 1);
  word = (word & 0x00003fff00003fffu) | ((word & 0x3fff00003fff0000u) >> 2);
  return (word & 0x000000000fffffffu) | ((word & 0x0fffffff00000000u) >> 4);
}

}  // namespace

// With ten bytes of the input left, a varint ends within them or is malformed: its bytes are
// loaded eight at a time without checking each. One that would end past its message (or is
// malformed) is read again byte by byte, which tells which failure it is.
bool WireReader::long_varint(std::uint32_t field, std::uint64_t& out) {
  if constexpr (std::endian::native != std::endian::little) return checked_varint(field, out);
  // The test uses `readable_`, not `end_`: the load may run into bytes after this message, but not
  // out of the input.
  if (readable_ - pos_ < 10) return checked_varint(field, out);
  std::uint64_t word = 0;
  std::memcpy(&word, pos_, 8);
  // A varint's last byte is the first with a clear top bit, which becomes a set bit here. For AC
  // 02 the lowest set bit is 15, and 15 / 8 + 1 gives two bytes.
  const std::uint64_t stops = ~word & 0x8080808080808080u;
  std::uint64_t value = 0;
  std::ptrdiff_t bytes = 0;
  if (stops != 0) {
    bytes = std::countr_zero(stops) / 8 + 1;
    value = join_varint_groups(word, static_cast<int>(bytes));
  } else if (pos_[8] < 0x80) {
    bytes = 9;
    value = join_varint_groups(word, 8) | (std::uint64_t{pos_[8]} << 56);
  } else if (pos_[9] <= 1) {
    bytes = 10;
    value = join_varint_groups(word, 8) | (std::uint64_t{pos_[8] & 0x7fu} << 56) |
            (std::uint64_t{pos_[9]} << 63);
  } else {
    return checked_varint(field, out);
  }
  // Nothing is committed yet: `pos_` still stands at the first byte, so the slow path can start
  // over from it.
  if (bytes > end_ - pos_) return checked_varint(field, out);
  out = value;
  pos_ += bytes;
  return true;
}

bool WireReader::checked_varint(std::uint32_t field, std::uint64_t& out) {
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

// Also reached at the end of the message, where the varint read reports Truncated. Field 0 is
// reported until a number is known. Bytes 82 01 give key 130: field 16, wire type 2.
std::uint32_t WireReader::long_key() {
  std::uint64_t key = 0;
  if (!varint(0, key)) return 0;
  if (key > 0xffffffffu) {
    fail(WireFailureKind::InvalidKey, 0);
    return 0;
  }
  const auto field = static_cast<std::uint32_t>(key >> 3);
  if (field == 0 || (key & 7) > kFixed32) {
    fail(WireFailureKind::InvalidKey, field);
    return 0;
  }
  return static_cast<std::uint32_t>(key);
}

bool WireReader::long_length(std::uint32_t field, std::size_t& size) {
  std::uint64_t value = 0;
  if (!varint(field, value)) return false;
  // Compared in 64 bits before narrowing to size_t. The prefix is already consumed, so a length
  // equal to the bytes left is accepted.
  if (value > static_cast<std::uint64_t>(end_ - pos_)) {
    return fail(WireFailureKind::LengthPastEnd, field);
  }
  size = static_cast<std::size_t>(value);
  return true;
}

bool WireReader::skip(std::uint32_t field, std::uint32_t wire) {
  // This only checks that budget is left, so with none left even an unknown varint fails. It also
  // keeps `budget_ - 1` below from wrapping.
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
  // Put back only when the group closes properly; after a failure the lowered budget stays.
  const std::uint32_t outer_budget = budget_;
  budget_ = budget;
  for (;;) {
    // Tested before reading a key, so a group left open is reported as unmatched and not as
    // truncated input.
    if (done()) return fail(WireFailureKind::UnmatchedGroup, field);
    const std::uint32_t key = this->key();
    if (key == 0) return false;
    const std::uint32_t inner = key >> 3;
    const std::uint32_t wire = key & 7;
    // Must come before `skip`, which rejects every end-group key.
    if (wire == kEndGroup) {
      if (inner != field) return fail(WireFailureKind::UnmatchedGroup, inner);
      budget_ = outer_budget;
      return true;
    }
    if (!skip(inner, wire)) return false;
  }
}

std::size_t WireReader::count_length_delimited(std::uint32_t field) const {
  // The scan has its own position and failure record, so neither this reader nor the caller's
  // failure changes.
  WireFailure ignored;
  WireReader scan(pos_, end_, readable_, budget_, message_, ignored);
  std::size_t count = 0;
  support::InterruptCountdown countdown;  // a problem's 10^6 constraint entries
  while (!scan.done()) {
    countdown.tick();
    const std::uint32_t key = scan.key();
    if (key == 0) break;
    const std::uint32_t number = key >> 3;
    const std::uint32_t wire = key & 7;
    if (wire == kLengthDelimited) {
      const std::uint8_t* begin = nullptr;
      std::size_t size = 0;
      if (!scan.length_delimited(number, begin, size)) break;
      if (number == field) ++count;
    } else if (wire == kVarint) {
      std::uint64_t value = 0;
      if (!scan.varint(number, value)) break;
    } else {
      // Fixed-width fields and groups end the count even when well formed, so the result can be
      // too low but not too high.
      break;
    }
  }
  return count;
}

bool WireReader::read_string(std::uint32_t field, std::uint32_t wire, std::string& out) {
  const std::uint8_t* begin = nullptr;
  std::size_t size = 0;
  if (!expect(field, wire, kLengthDelimited) || !length_delimited(field, begin, size)) return false;
  // Checked before assigning, so `out` keeps its old text on failure.
  if (!is_valid_utf8(begin, size)) return fail(WireFailureKind::InvalidUtf8, field);
  out.assign(reinterpret_cast<const char*>(begin), size);
  return true;
}

bool WireReader::read_uint64_list(std::uint32_t field, std::uint32_t wire,
                                  std::vector<std::uint64_t>& out, std::size_t at) {
  // `at` must not exceed the size. Values are gathered apart and inserted together, so the tail
  // moves once: 8, 9 at 1 in {1, 2, 3} gives {1, 8, 9, 2, 3}. Those read before a failure are
  // inserted too.
  if (at != out.size()) {
    std::vector<std::uint64_t> values;
    const bool read = read_uint64_list(field, wire, values, 0);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), values.begin(), values.end());
    return read;
  }
  std::uint64_t value = 0;
  if (wire == kVarint) {
    if (!varint(field, value)) return false;
    out.push_back(value);
    return true;
  }
  const std::uint8_t* begin = nullptr;
  std::size_t size = 0;
  if (!expect(field, wire, kLengthDelimited) || !length_delimited(field, begin, size)) return false;
  // `pos_` is already past the payload. The inner reader ends at the payload's end, so no value
  // can cross it, and it reports into the same failure record. An empty payload adds nothing and
  // succeeds.
  WireReader packed(begin, begin + size, readable_, budget_, message_, *failure_);
  while (!packed.done()) {
    if (!packed.varint(field, value)) return false;
    out.push_back(value);
  }
  return true;
}

bool WireReader::read_int32_list(std::uint32_t field, std::uint32_t wire,
                                 std::vector<std::int32_t>& out) {
  std::vector<std::uint64_t> values;
  // Unlike the uint64 list, `out` gets nothing unless the whole field reads. A ten-byte varint of
  // all ones keeps its low 32 bits and becomes -1.
  if (!read_uint64_list(field, wire, values, 0)) return false;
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
    // Leads C0 and C1 could only encode values below 0x80, and 80 to BF are continuation bytes, so
    // all of these fall through to the rejection.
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
    // Needed before the continuation bytes are read. For E2 82 AC the length is 3, so a buffer
    // ending after 82 fails here.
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
