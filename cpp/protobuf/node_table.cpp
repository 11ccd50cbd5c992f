#include "protobuf/node_table.h"

#include <algorithm>
#include <bit>
#include <new>
#include <optional>

#include "protobuf/node_children.h"
#include "support/hash.h"
#include "support/internal_error.h"

namespace bq::protobuf {
namespace {

// Nodes go into chunks that grow with the list up to this many bytes (a node larger than a
// chunk has one of its own), so that a short list takes little room and a long one few chunks.
constexpr std::size_t kFirstChunkBytes = 256;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kKeptChunkBytes = 4096;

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

// The value of an integer literal without LaTeX settings written as `bytes` (a node field as
// NodeFieldWriter writes it: key, length, empty settings, the Literal member holding a
// NumberLit of type 1 and, unless zero, its value), when below `limit`; none for any other node.
std::optional<std::uint64_t> small_integer_literal(std::string_view bytes, std::uint64_t limit) {
  const std::size_t size = bytes.size();
  if (size < 10 || size > 15) return std::nullopt;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  if (at(0) != 0x12 || at(1) != size - 2 || at(2) != 0x0A || at(3) != 0x00 || at(4) != 0x12 ||
      at(5) != size - 6 || at(6) != 0x0A || at(7) != size - 8 || at(8) != 0x08 || at(9) != 0x01)
    return std::nullopt;
  if (size == 10) return 0;
  if (at(10) != 0x10 || size == 11) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t k = 11; k < size; ++k) {
    const bool last = k + 1 == size;
    if (((at(k) & 0x80u) == 0) != last) return std::nullopt;
    value |= static_cast<std::uint64_t>(at(k) & 0x7Fu) << (7 * (k - 11));
  }
  // The writer leaves a zero out and writes no byte more than a value needs.
  if (value == 0 || (size > 12 && at(size - 1) == 0)) return std::nullopt;
  if (value >= limit) return std::nullopt;
  return value;
}

}  // namespace

void EncodedNodeTable::DenseLiteralIds::Unmap::operator()(std::uint32_t* ids) const {
  support::unmap_block(ids, kValues * sizeof(std::uint32_t));
}

void EncodedNodeTable::DenseLiteralIds::start() {
  try {
    ids_.reset(static_cast<std::uint32_t*>(support::map_block(kValues * sizeof(std::uint32_t))));
  } catch (const std::bad_alloc&) {
    refused_ = true;
  }
}

bool EncodedNodeTable::dense_literals() {
  if (dense_.started()) return true;
  if (dense_.refused() || size() < DenseLiteralIds::kFromNodes) return false;
  dense_.start();
  if (!dense_.started()) return false;
  // Their entries stay in `leaves_`, where nothing looks for them any more.
  leaves_.for_each_id([&](std::size_t id) {
    if (const auto value = small_integer_literal(node_bytes(id), DenseLiteralIds::kValues))
      dense_.at(*value) = static_cast<std::uint32_t>(id + 1);
  });
  return true;
}

std::string_view EncodedNodeTable::node_bytes(std::size_t id) const {
  const std::uint64_t start = starts_[id];
  const char* at = chunks_[start >> 32].data() + (start & 0xFFFFFFFFu);
  return {at, node_field_size(at)};
}

std::uint64_t EncodedNodeTable::ByteIndex::entry(std::uint64_t hash, std::size_t id) {
  if (id >= 0xFFFFFFFEu) support::throw_internal_error("an expression of 2^32 distinct nodes");
  return (hash >> 32) << 32 | (id + 1);
}

template <class Same>
std::optional<std::size_t> EncodedNodeTable::ByteIndex::find(std::uint64_t hash,
                                                             Same&& same) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t bits = hash >> 32;
  for (std::size_t i = bits & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return std::nullopt;
    if ((slot >> 32) == bits && same((slot & 0xFFFFFFFFu) - 1)) return (slot & 0xFFFFFFFFu) - 1;
  }
}

void EncodedNodeTable::ByteIndex::place(std::uint64_t entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = (entry >> 32) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = entry;
}

void EncodedNodeTable::ByteIndex::reserve(std::size_t count) {
  if (2 * count <= slots_.size()) return;
  const auto old = std::move(slots_);
  slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * count, 64)), 0);
  for (const std::uint64_t entry : old)
    if (entry != 0) place(entry);
}

void EncodedNodeTable::ByteIndex::clear() {
  std::fill(slots_.begin(), slots_.end(), 0);
  count_ = 0;
}

void EncodedNodeTable::ByteIndex::insert_all(std::span<const std::uint64_t> entries) {
  reserve(count_ + entries.size());
  count_ += entries.size();
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k + kAhead < entries.size())
      __builtin_prefetch(&slots_[(entries[k + kAhead] >> 32) & mask]);
    place(entries[k]);
  }
}

std::uint64_t EncodedNodeTable::append(std::string_view bytes) {
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes.size()) {
    const std::size_t room = std::clamp(bytes_, kFirstChunkBytes, kChunkBytes);
    chunks_.emplace_back().reserve(std::max(room, bytes.size()));
  }
  std::string& chunk = chunks_.back();
  starts_.push_back(static_cast<std::uint64_t>(chunks_.size() - 1) << 32 | chunk.size());
  chunk.append(bytes);
  bytes_ += bytes.size();
  return starts_.size() - 1;
}

std::uint64_t EncodedNodeTable::intern(ExprNodeMsg&& node, std::uint64_t last_child) {
  return intern_bytes(writer_.write(node), is_leaf_kind(node.kind), last_child);
}

std::uint64_t EncodedNodeTable::intern_bytes(std::string_view bytes, bool leaf,
                                             std::uint64_t last_child) {
  if (leaf) {
    const auto value = small_integer_literal(bytes, DenseLiteralIds::kValues);
    if (value && dense_literals()) {
      std::uint32_t& slot = dense_.at(*value);
      if (slot != 0) return slot - 1;
      const std::uint64_t id = append(bytes);
      if (id >= 0xFFFFFFFEu) support::throw_internal_error("an expression of 2^32 distinct nodes");
      slot = static_cast<std::uint32_t>(id + 1);
      return id;
    }
  } else if (last_child != kNoChild) {
    if (last_child + 1 == size()) return append(bytes);
    if (node_bytes(last_child + 1) == bytes) return last_child + 1;
  }
  const std::uint64_t hash = support::hash_bytes(bytes);
  ByteIndex& index = leaf ? leaves_ : parents_;
  if (const auto found =
          index.find(hash, [&](std::size_t id) { return node_bytes(id) == bytes; })) {
    return *found;
  }
  const std::uint64_t id = append(bytes);
  const std::uint64_t entry = ByteIndex::entry(hash, id);
  index.insert_all({&entry, 1});
  return id;
}

EncodedNodes EncodedNodeTable::take() && {
  // Within the first chunk and the log's first chunk, the index slots for as many (64).
  if (size() > kShortNodes || chunks_.size() != 1 || dense_.started()) {
    EncodedNodes nodes{std::move(chunks_), bytes_, starts_.size()};
    *this = EncodedNodeTable();
    return nodes;
  }
  EncodedNodes nodes{{std::string(chunks_.front())}, bytes_, starts_.size()};
  // A chunk made for one long node is not kept.
  if (chunks_.front().capacity() > kKeptChunkBytes)
    chunks_.clear();
  else
    chunks_.front().clear();
  bytes_ = 0;
  starts_.clear();
  leaves_.clear();
  parents_.clear();
  return nodes;
}

}  // namespace bq::protobuf
