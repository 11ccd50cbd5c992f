// Ordering items by their dependencies: a directed graph over dense node indices, where an
// edge runs from an item to an item it depends on, and the one ordering contract every
// consumer (instance compiler, encoder, instance generation) follows: either an order in
// which each item comes after everything it depends on, or the members of a cycle.
// Both searches keep their own stacks, so a chain of 10^5 items needs no deep recursion.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace bq::model {

using NodeIndex = std::uint32_t;

class Digraph {
 public:
  Digraph() = default;
  explicit Digraph(std::size_t node_capacity) { successors_.reserve(node_capacity); }

  // Nodes are numbered densely from 0 in insertion order.
  NodeIndex add_node();
  // Parallel edges and self-loops are kept.
  void add_edge(NodeIndex from, NodeIndex to);

  std::size_t node_count() const { return successors_.size(); }
  std::size_t edge_count() const { return edge_count_; }
  const std::vector<NodeIndex>& successors(NodeIndex node) const { return successors_[node]; }

 private:
  std::vector<std::vector<NodeIndex>> successors_;
  std::size_t edge_count_ = 0;
};

// The nodes of a strongly connected component that holds a cycle; a node with a self-loop
// alone is one. Members are listed along the cycle where the component is a simple cycle
// (each member depends on the next, the last on the first).
struct DependencyCycle {
  std::vector<NodeIndex> members;
};

// Every node once, each after all the nodes it depends on. Among unrelated nodes, the order
// follows insertion order.
using DependencyOrder = std::variant<std::vector<NodeIndex>, DependencyCycle>;

DependencyOrder order_dependencies(const Digraph& graph);

// The strongly connected component of `node`, listed from `node` along a depth-first walk
// of its edges inside the component.
std::vector<NodeIndex> strongly_connected_component(const Digraph& graph, NodeIndex node);

}  // namespace bq::model
