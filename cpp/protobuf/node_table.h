// A node list being built: each distinct node record once, numbered in first-registration
// order. `NodeTable` keeps the records (the reader counts with it the nodes a list would have
// once written back, which is what its size bound is measured against); `EncodedNodeTable`
// keeps their bytes only, which is how the writer lists an expression's nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "protobuf/expr_messages.h"
#include "protobuf/message_codec.h"
#include "support/hash_index.h"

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
  std::string_view node_bytes(std::size_t id) const;

  NodeFieldWriter writer_;
  std::string scratch_;
  std::vector<std::string> chunks_;
  std::size_t bytes_ = 0;
  std::vector<std::uint64_t> starts_;  // by id: chunk << 32 | offset in the chunk
  support::HashIndex index_;
};

}  // namespace bq::protobuf
