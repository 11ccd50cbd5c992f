#include "ommx/id_list.h"

#include <cstring>

#include "ommx/encode_support.h"
#include "ommx/wire_writer.h"
#include "support/interrupt.h"

namespace bq::ommx {

namespace {

// The varints of first, ..., end - 1, all of `Length` bytes, written without a branch a byte.
template <unsigned Length>
char* put_run_of_length(char* out, std::uint64_t first, std::uint64_t end) {
  for (std::uint64_t id = first; id != end; ++id) {
    for (unsigned b = 0; b + 1 < Length; ++b)
      out[b] = static_cast<char>(((id >> (7 * b)) & 0x7f) | 0x80);
    out[Length - 1] = static_cast<char>(id >> (7 * (Length - 1)));
    out += Length;
  }
  return out;
}

// The varints of 128 ids from a multiple of 128, all of `Length` bytes (at least 2), differ only
// in their first byte: they are written as words, a fixed pattern of first bytes with each
// higher byte, the same for all 128, laid in by a multiplication.
template <unsigned Length>
struct BlockPattern {
  static constexpr std::size_t kWords = 16 * Length;  // 128 · Length bytes
  std::uint64_t first_bytes[kWords] = {};
  std::uint64_t higher_bytes[Length - 1][kWords] = {};  // 1 in each byte of that position

  BlockPattern() {
    unsigned char bytes[8 * kWords] = {};
    for (unsigned j = 0; j < 128; ++j) bytes[Length * j] = static_cast<unsigned char>(0x80 | j);
    std::memcpy(first_bytes, bytes, sizeof bytes);
    for (unsigned b = 1; b < Length; ++b) {
      std::memset(bytes, 0, sizeof bytes);
      for (unsigned j = 0; j < 128; ++j) bytes[Length * j + b] = 1;
      std::memcpy(higher_bytes[b - 1], bytes, sizeof bytes);
    }
  }
};

// The varints of first, ..., end - 1 (multiples of 128), all of `Length` bytes.
template <unsigned Length>
char* put_blocks_of_length(char* out, std::uint64_t first, std::uint64_t end) {
  static const BlockPattern<Length> pattern;
  for (std::uint64_t id = first; id != end; id += 128) {
    std::uint64_t higher[Length - 1];
    for (unsigned b = 1; b < Length; ++b)
      higher[b - 1] = b + 1 < Length ? ((id >> (7 * b)) & 0x7f) | 0x80 : id >> (7 * b);
    for (std::size_t w = 0; w < BlockPattern<Length>::kWords; ++w) {
      std::uint64_t word = pattern.first_bytes[w];
      for (unsigned b = 0; b + 1 < Length; ++b) word |= higher[b] * pattern.higher_bytes[b][w];
      std::memcpy(out + 8 * w, &word, 8);
    }
    out += 128 * Length;
  }
  return out;
}

// The same for any first and end: the blocks of 128 between them as words.
template <unsigned Length>
char* put_stretch_of_length(char* out, std::uint64_t first, std::uint64_t end) {
  if constexpr (Length == 1) {
    return put_run_of_length<1>(out, first, end);
  } else {
    const std::uint64_t block_first = (first + 127) & ~std::uint64_t{127};
    const std::uint64_t block_end = end & ~std::uint64_t{127};
    if (block_first >= block_end) return put_run_of_length<Length>(out, first, end);
    out = put_run_of_length<Length>(out, first, block_first);
    out = put_blocks_of_length<Length>(out, block_first, block_end);
    return put_run_of_length<Length>(out, block_end, end);
  }
}

}  // namespace

// A stretch of ids of one length at a time (the ids of up to four bytes; longer ones one at a
// time).
char* IdList::put_varints(char* out, Run run) {
  std::uint64_t id = run.first;
  std::uint64_t left = run.count;
  for (unsigned length = 1; left > 0 && length <= 4; ++length) {
    const std::uint64_t limit = std::uint64_t{1} << (7 * length);
    if (id >= limit) continue;
    const std::uint64_t stretch_end = left < limit - id ? id + left : limit;
    switch (length) {
      case 1:
        out = put_stretch_of_length<1>(out, id, stretch_end);
        break;
      case 2:
        out = put_stretch_of_length<2>(out, id, stretch_end);
        break;
      case 3:
        out = put_stretch_of_length<3>(out, id, stretch_end);
        break;
      case 4:
        out = put_stretch_of_length<4>(out, id, stretch_end);
        break;
      default:
        break;
    }
    left -= stretch_end - id;
    id = stretch_end;
  }
  for (; left > 0; --left, ++id) out = WireWriter::put_varint(out, id);
  return out;
}

IdList::IdList(std::span<const std::uint64_t> ids) {
  for (std::uint64_t id : ids) push_back(id);
}

void IdList::append_run(std::uint64_t first, std::uint64_t count) {
  if (count == 0) return;
  if (!runs_.empty() && runs_.back().last() + 1 == first && first != 0)
    runs_.back().count += count;
  else
    runs_.push_back(Run{first, count});
  size_ += count;
}

bool IdList::ascending() const {
  for (std::size_t k = 1; k < runs_.size(); ++k)
    if (runs_[k].first <= runs_[k - 1].last()) return false;
  return true;
}

std::vector<std::uint64_t> IdList::to_vector() const {
  std::vector<std::uint64_t> out;
  out.reserve(size_);
  for (const Run& run : runs_)
    for (std::uint64_t k = 0; k < run.count; ++k) out.push_back(run.first + k);
  return out;
}

std::size_t IdList::varint_bytes() const {
  std::uint64_t bytes = 0;
  for (const Run& run : runs_)
    bytes += v1::detail::varint_bytes_below(run.last()) -
             v1::detail::varint_bytes_below(run.first) + WireWriter::varint_size(run.last());
  return static_cast<std::size_t>(bytes);
}

std::size_t IdList::packed_field_size() const {
  if (empty()) return 0;
  return v1::detail::nested_size(varint_bytes());
}

void IdList::write_packed_field(WireWriter& out, std::uint32_t field) const {
  if (empty()) return;
  const std::size_t body = varint_bytes();
  out.message_header(field, body);
  char* at = out.claim(body);
  support::InterruptCountdown countdown;
  for (const Run& run : runs_) {
    countdown.tick();
    at = put_varints(at, run);
  }
  out.commit(at);
}

}  // namespace bq::ommx
