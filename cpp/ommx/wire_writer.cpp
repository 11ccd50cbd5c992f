#include "ommx/wire_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/huge_pages.h"
#include "support/internal_error.h"

namespace bq::ommx {

namespace {
// Buffers from this long have their room faulted in ahead of the writes, a stretch at a time.
constexpr std::size_t kFaultedFrom = std::size_t{1} << 20;
constexpr std::size_t kFaultedAhead = std::size_t{256} << 10;
constexpr std::uintptr_t kPageBytes = 4096;
}  // namespace

char* RegionStorage::resize(std::size_t keep, std::size_t size) {
  (void)keep;
  support::check_invariant(size <= capacity_, "a part's writer outgrew its room");
  return begin_;
}

void WireWriter::resize(std::size_t capacity) {
  if (storage_ != nullptr) {
    data_ = storage_->resize(length_, capacity);
  } else {
    own_.resize_and_overwrite(capacity, [](char*, std::size_t n) { return n; });
    data_ = own_.data();
  }
  capacity_ = capacity;
  support::advise_huge_pages(data_ + length_, capacity_ - length_);
  ready_ = capacity_ < kFaultedFrom ? capacity_ : length_;
}

void WireWriter::make_ready(std::size_t max_bytes) {
  if (capacity_ - length_ < max_bytes) grow(max_bytes);
  if (ready_ - length_ >= max_bytes) return;
  // Faulted in a stretch at a time, each stretch's absent pages with one call, ahead of the
  // writes that would trap into the kernel at each new page: in a process's first compile the
  // encoded instance is mostly fresh memory. Stretches end on page boundaries, so that the
  // next one starts on one.
  std::size_t end = std::min(capacity_, length_ + std::max(max_bytes, kFaultedAhead));
  if (end < capacity_) {
    const auto at = reinterpret_cast<std::uintptr_t>(data_) + end;
    end = std::min(capacity_, end + ((kPageBytes - at % kPageBytes) % kPageBytes));
  }
  support::populate_pages(data_ + ready_, end - ready_);
  ready_ = end;
}

void WireWriter::grow(std::size_t max_bytes) {
  // Geometric growth; the new room is left unwritten (it is claimed before it is written).
  resize(std::max(length_ + max_bytes, 2 * capacity_));
}

void WireWriter::reserve(std::size_t n) {
  if (n > capacity_) resize(n);
}

std::string WireWriter::take() {
  support::check_invariant(storage_ == nullptr, "take() of a writer with an outside storage");
  own_.resize(length_);
  length_ = 0;
  capacity_ = 0;
  ready_ = 0;
  data_ = nullptr;
  return std::move(own_);
}

void WireWriter::string_field(std::uint32_t field, std::string_view value) {
  char* out = claim(20 + value.size());
  out = put_tag(out, field, kLengthDelimited);
  out = put_varint(out, value.size());
  if (!value.empty()) std::memcpy(out, value.data(), value.size());
  commit(out + value.size());
}

namespace {

// Short lists are measured first so the length goes before them. Long ones (hint lists of a
// million ids) are written in one pass over the values, in chunks of claimed room, and their
// length patched in after, as for a nested message: a second pass over memory costs more than
// moving the body once.
template <class Value>
void packed_varints(WireWriter& writer, std::uint32_t field, std::span<const Value> values) {
  if (values.empty()) return;
  constexpr std::size_t kMeasured = 256;
  constexpr std::size_t kChunk = 4096;
  constexpr std::size_t kMaxVarint = 10;
  if (values.size() > kMeasured) {
    const std::size_t mark = writer.begin_message(field);
    for (std::size_t start = 0; start < values.size(); start += kChunk) {
      const auto chunk = values.subspan(start, std::min(kChunk, values.size() - start));
      char* out = writer.claim(kMaxVarint * chunk.size());
      for (auto v : chunk) out = WireWriter::put_varint(out, static_cast<std::uint64_t>(v));
      writer.commit(out);
    }
    writer.end_message(mark);
    return;
  }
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

void WireWriter::end_long_message(std::size_t mark) {
  support::check_invariant(mark > 0 && mark <= length_, "end_message without its begin_message");
  const std::size_t body = length_ - mark;
  const std::size_t extra = varint_size(body) - 1;
  if (extra > 0) {
    commit(claim(extra) + extra);
    char* data = data_;
    std::memmove(data + mark + extra, data + mark, body);
  }
  put_varint(data_ + mark - 1, body);
}

}  // namespace bq::ommx
