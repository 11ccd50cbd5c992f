// A node list being built: each distinct node record once, numbered in first-registration
// order. `NodeTable` keeps the records (the reader counts with it the nodes a list would have
// once written back, which is what its size bound is measured against); `EncodedNodeTable`
// keeps their bytes only, which is how the writer lists an expression's nodes.
#pragma once

#include <algorithm>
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
  static constexpr std::uint64_t kNoChild = ~std::uint64_t{0};
  // The id of `node`, listed if new; `last_child` the largest id it refers to (kNoChild for
  // none). A node that refers to the newest node listed is appended without a lookup: no node
  // listed before it can equal it, as each refers only to nodes listed before itself. Such
  // nodes (most of a long chain's) are never hashed: one equal to such a node P has P's
  // children, so its own last child is the node just before P, where it is looked for.
  std::uint64_t intern(ExprNodeMsg&& node, std::uint64_t last_child = kNoChild);
  // The same for a node given as the bytes NodeFieldWriter writes for its record; `leaf` when
  // its kind has no children (is_leaf_kind).
  std::uint64_t intern_bytes(std::string_view bytes, bool leaf, std::uint64_t last_child);
  // The larger of two ids, either of them kNoChild for none.
  static std::uint64_t last_of(std::uint64_t a, std::uint64_t b) {
    return a == kNoChild ? b : b == kNoChild ? a : std::max(a, b);
  }
  // The largest of `ids`, kNoChild for none.
  static std::uint64_t last_of(std::span<const std::uint64_t> ids) {
    std::uint64_t last = kNoChild;
    for (const std::uint64_t id : ids) last = last_of(last, id);
    return last;
  }
  std::size_t size() const { return starts_.size(); }
  // The nodes in order; the table is left empty. A short list takes room of its exact size,
  // and the table keeps what it held them in for the next (a problem's rows are thousands of
  // lists of a few nodes each, written one after the other).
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
    // Empty again, its slots kept.
    void clear();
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
    // Whether a mapping was refused (an address-space limit): literals are then hashed as
    // before, rather than a list of a few megabytes failing for want of 64 MB of addresses.
    bool refused() const { return refused_; }
    void start();
    std::uint32_t& at(std::uint64_t value) { return ids_[value]; }

   private:
    struct Unmap {
      void operator()(std::uint32_t* ids) const;
    };
    std::unique_ptr<std::uint32_t[], Unmap> ids_;
    bool refused_ = false;
  };

  // Lists of at most this many nodes are short: the table keeps its room for the next.
  static constexpr std::size_t kShortNodes = 16;

  std::string_view node_bytes(std::size_t id) const;
  // Whether literals go to `dense_` (started here once the list is long enough).
  bool dense_literals();
  // Lists `bytes` as node `size()`.
  std::uint64_t append(std::string_view bytes);

  NodeFieldWriter writer_;
  std::vector<std::string> chunks_;
  std::size_t bytes_ = 0;
  // By id: chunk << 32 | offset in the chunk. A log of mapped chunks: it never holds twice its
  // room while it grows, and dies before the bytes of the problem are written.
  support::ChunkedLog<std::uint64_t, 17> starts_;
  // Nodes without children and the others apart (a node equals only nodes of its own kind);
  // of the others, only those that refer to no newest node.
  ByteIndex leaves_;
  ByteIndex parents_;
  DenseLiteralIds dense_;
};

}  // namespace bq::protobuf
