#include "protobuf/node_table.h"

#include <algorithm>

#include "support/hash.h"

namespace bq::protobuf {
namespace {

// Nodes go into chunks that grow with the list up to this many bytes (a node larger than a
// chunk has one of its own), so that a short list takes little room and a long one few chunks.
constexpr std::size_t kFirstChunkBytes = 256;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// The length of the node field starting at `at`: its key (one byte), its length and the message.
std::size_t node_field_size(const char* at) {
  std::size_t length = 0;
  std::size_t k = 1;
  for (unsigned shift = 0;; shift += 7, ++k) {
    const auto byte = static_cast<unsigned char>(at[k]);
    length |= static_cast<std::size_t>(byte & 0x7Fu) << shift;
    if ((byte & 0x80u) == 0) break;
  }
  return k + 1 + length;
}

}  // namespace

std::string_view EncodedNodeTable::node_bytes(std::size_t id) const {
  const std::uint64_t start = starts_[id];
  const char* at = chunks_[start >> 32].data() + (start & 0xFFFFFFFFu);
  return {at, node_field_size(at)};
}

std::uint64_t EncodedNodeTable::intern(ExprNodeMsg&& node, bool holds_newest) {
  scratch_.clear();
  writer_.append(node, scratch_);
  const std::string_view bytes = scratch_;
  const std::size_t hash = support::hash_bytes(bytes);
  std::size_t position = 0;
  if (holds_newest) {
    position = index_.append(hash);
  } else {
    const auto [found, fresh] =
        index_.find_or_append(hash, [&](std::size_t i) { return node_bytes(i) == bytes; });
    if (!fresh) return found;
    position = found;
  }
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes.size()) {
    const std::size_t room = std::clamp(bytes_, kFirstChunkBytes, kChunkBytes);
    chunks_.emplace_back().reserve(std::max(room, bytes.size()));
  }
  std::string& chunk = chunks_.back();
  starts_.push_back(static_cast<std::uint64_t>(chunks_.size() - 1) << 32 | chunk.size());
  chunk.append(bytes);
  bytes_ += bytes.size();
  return position;
}

EncodedNodes EncodedNodeTable::take() && {
  EncodedNodes nodes{std::move(chunks_), bytes_, starts_.size()};
  *this = EncodedNodeTable();
  return nodes;
}

}  // namespace bq::protobuf
