// A node list being built: each distinct node record once, numbered in first-registration
// order. `NodeTable` keeps the records (the reader counts with it the nodes a list would have
// once written back, which is what its size bound is measured against); `EncodedNodeTable`
// keeps their bytes only, which is how the writer lists an expression's nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <utility>
#include <vector>

#include "protobuf/expr_messages.h"
#include "protobuf/message_codec.h"
#include "support/chunked_log.h"
#include "support/hash_index.h"
#include "support/mapped_allocator.h"

namespace bq::protobuf {

class NodeTable {
 public:
  std::uint64_t intern(ExprNodeMsg&& node) {
    const std::size_t hash = hash_value(node);
    const auto [position, fresh] =
        index_.find_or_append(hash, [&](std::size_t i) { return nodes_[i] == node; });
    if (fresh) nodes_.push_back(std::move(node));
    return position;
  }
  std::size_t size() const { return nodes_.size(); }
  std::vector<ExprNodeMsg> take() && { return std::move(nodes_); }

 private:
  std::vector<ExprNodeMsg> nodes_;
  support::HashIndex index_;
};

// The same numbering, each distinct node kept as the bytes it is written as. Two records the
// writer makes are equal exactly when their bytes are: every field a record of a kind holds is
// written, and told apart from its absence where it may be absent.
class EncodedNodeTable {
 public:
  // `holds_newest`: the node refers to the newest node listed, so no node listed before it can
  // equal it (each refers only to nodes listed before itself) and none is looked for.
  std::uint64_t intern(ExprNodeMsg&& node, bool holds_newest = false);
  // The same for a node given as the bytes NodeFieldWriter writes for its record; `leaf` when
  // its kind has no children (is_leaf_kind).
  std::uint64_t intern_bytes(std::string_view bytes, bool leaf, bool holds_newest);
  // Whether one of `children` is the newest node listed.
  bool holds_newest(std::span<const std::uint64_t> children) const {
    for (const std::uint64_t id : children)
      if (id + 1 == starts_.size()) return true;
    return false;
  }
  std::size_t size() const { return starts_.size(); }
  // The nodes in order; the table is left empty.
  EncodedNodes take() &&;

 private:
  // Node ids by the hash of their bytes: open addressing, linear probing, at most half full.
  // A slot holds 32 bits of the hash beside the id, so that a lookup of a new node (most of a
  // long list's) touches one cache line rather than a slot and a stored hash.
  class ByteIndex {
   public:
    static std::uint64_t entry(std::uint64_t hash, std::size_t id);
    // The id of the node `same` accepts among those of this hash, or none.
    template <class Same>
    std::optional<std::size_t> find(std::uint64_t hash, Same&& same) const;
    // `entries` (made by `entry`, of nodes not held yet), slots loaded a few ahead.
    void insert_all(std::span<const std::uint64_t> entries);
    void reserve(std::size_t count);
    // The ids held, in no order.
    template <class Visit>
    void for_each_id(Visit&& visit) const {
      for (const std::uint64_t slot : slots_)
        if (slot != 0) visit((slot & 0xFFFFFFFFu) - 1);
    }

   private:
    void place(std::uint64_t entry);
    // 0: empty; else hash bits << 32 | (id + 1). Mapped: the index dies before the bytes of
    // the problem are written.
    std::vector<std::uint64_t, support::MappedAllocator<std::uint64_t>> slots_;
    std::size_t count_ = 0;
  };

  // Integer literals without settings whose value is below kValues, once the list holds
  // kFromNodes nodes: their ids by value (id + 1; 0 for none), in a mapped block whose untouched
  // pages cost nothing. A written sum's positions are such literals, mostly new and mostly
  // ascending: hashed among millions of leaves, each lookup would miss the cache. Those listed
  // before are moved in when it starts, so that equal bytes keep finding one id.
  class DenseLiteralIds {
   public:
    static constexpr std::size_t kValues = std::size_t{1} << 24;
    static constexpr std::size_t kFromNodes = std::size_t{1} << 16;
    bool started() const { return ids_ != nullptr; }
    void start();
    std::uint32_t& at(std::uint64_t value) { return ids_[value]; }

   private:
    struct Unmap {
      void operator()(std::uint32_t* ids) const;
    };
    std::unique_ptr<std::uint32_t[], Unmap> ids_;
  };

  std::string_view node_bytes(std::size_t id) const;
  // Whether literals go to `dense_` (started here once the list is long enough).
  bool dense_literals();
  // Lists `bytes` as node `size()`.
  std::uint64_t append(std::string_view bytes);
  void index_pending();

  NodeFieldWriter writer_;
  std::vector<std::string> chunks_;
  std::size_t bytes_ = 0;
  // By id: chunk << 32 | offset in the chunk. A log of mapped chunks: it never holds twice its
  // room while it grows, and dies before the bytes of the problem are written.
  support::ChunkedLog<std::uint64_t, 17> starts_;
  // Nodes without children and the others apart: a node equals only nodes of its own kind, and
  // a long chain adds a node with children (each holding the newest) for every leaf it looks up.
  // Those are indexed in batches, before the next lookup among them, as nothing looks for them
  // until then: a chain whose every parent holds the newest node is never indexed (a third of
  // the room of its index, at half full and growing) nor hashed. Pending: their ids.
  ByteIndex leaves_;
  ByteIndex parents_;
  std::vector<std::uint64_t, support::MappedAllocator<std::uint64_t>> pending_parents_;
  DenseLiteralIds dense_;
};

}  // namespace bq::protobuf
