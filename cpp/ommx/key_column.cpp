/*
 * Appends keys one at a time, extending the joined texts and the running sums their offsets come
 * from.
 */
#include "ommx/key_column.h"

#include <algorithm>

#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {

void KeyColumn::reserve(std::size_t keys, std::size_t text_bytes) {
  texts_.reserve(text_bytes + kPadding);
  starts_.reserve(keys + 1);
  components_.reserve(keys);
  bytes_before_.reserve(keys + 1);
}

void KeyColumn::add(std::string_view text, std::int64_t component) {
  // The padding stays at the end: the text goes where it began.
  texts_.resize(texts_.size() - kPadding);
  texts_ += text;
  texts_.append(kPadding, '\0');
  starts_.push_back(starts_.back() + text.size());
  components_.push_back(component);
  // A negative component takes ten bytes, being cast to a huge unsigned value.
  const std::size_t varint = WireWriter::varint_size(static_cast<std::uint64_t>(component));
  // Texts of 3 and 2 bytes with components 5 and 300 give the sums 0, 4, 8.
  bytes_before_.push_back(bytes_before_.back() + text.size() + varint);
  // The minima start at 0, so the first key must replace them.
  const bool first = components_.size() == 1;
  shortest_text_ = first ? text.size() : std::min(shortest_text_, text.size());
  longest_text_ = std::max(longest_text_, text.size());
  narrowest_varint_ = first ? varint : std::min(narrowest_varint_, varint);
  widest_varint_ = std::max(widest_varint_, varint);
}

}  // namespace bq::ommx::v1
