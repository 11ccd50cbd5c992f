// A node list being built: each distinct node record once, numbered in first-registration
// order. The writer lists an expression's nodes with it; the reader counts with it the nodes
// a list would have once written back, which is what its size bound is measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "protobuf/expr_messages.h"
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

}  // namespace bq::protobuf
