/*
 * Builds the dependency graph and orders its nodes by a depth-first walk that emits a node once
 * its successors are done. When the walk meets a node still open on its stack, it gives up the
 * order and returns the strongly connected component around that node. The component is found by
 * intersecting what the node reaches with what reaches it.
 */
#include "model/dependency_order.h"

#include <limits>
#include <utility>

#include "support/internal_error.h"

namespace bq::model {

NodeIndex Digraph::add_node() {
  // Tested before the append, so the node count never exceeds the largest NodeIndex. The loops
  // that count nodes with a NodeIndex rely on this: with a larger count the counter would wrap to
  // 0 and never end.
  if (successors_.size() >= std::numeric_limits<NodeIndex>::max()) {
    support::throw_internal_error("dependency graph: node index beyond the 32-bit range");
  }
  successors_.emplace_back();
  return static_cast<NodeIndex>(successors_.size() - 1);
}

void Digraph::add_edge(NodeIndex from, NodeIndex to) {
  // successors() and the walks index by these numbers without a check, so a bad one has to be
  // stopped here.
  if (from >= successors_.size() || to >= successors_.size()) {
    support::throw_internal_error("dependency graph: edge between nodes that do not exist");
  }
  if (edge_count_ >= std::numeric_limits<std::uint32_t>::max()) {
    support::throw_internal_error("dependency graph: edge index beyond the 32-bit range");
  }
  successors_[from].push_back(to);
  ++edge_count_;
}

namespace {

// Open means on the walk's stack with edges still to follow; Done means already placed in the
// order.
enum class Mark : std::uint8_t { Unvisited, Open, Done };

// The nodes reachable from `start` (itself included) along `edges`, as a membership list.
template <class Edges>
std::vector<bool> reachable_from(std::size_t node_count, NodeIndex start, const Edges& edges) {
  std::vector<bool> seen(node_count, false);
  std::vector<NodeIndex> pending{start};
  // Nodes are marked when pushed, not when popped, so each enters `pending` at most once even when
  // several edges lead to it.
  seen[start] = true;
  while (!pending.empty()) {
    NodeIndex node = pending.back();
    pending.pop_back();
    for (NodeIndex next : edges(node)) {
      if (!seen[next]) {
        seen[next] = true;
        pending.push_back(next);
      }
    }
  }
  return seen;
}

}  // namespace

std::vector<NodeIndex> strongly_connected_component(const Digraph& graph, NodeIndex node) {
  const std::size_t n = graph.node_count();
  // The graph stores outgoing edges only, so the reversed lists are built on each call, at a cost
  // of all nodes and edges.
  std::vector<std::vector<NodeIndex>> predecessors(n);
  for (NodeIndex from = 0; from < n; ++from) {
    for (NodeIndex to : graph.successors(from)) predecessors[to].push_back(from);
  }
  std::vector<bool> forward = reachable_from(
      n, node, [&](NodeIndex v) -> const std::vector<NodeIndex>& { return graph.successors(v); });
  std::vector<bool> backward = reachable_from(
      n, node, [&](NodeIndex v) -> const std::vector<NodeIndex>& { return predecessors[v]; });

  // Preorder of a depth-first walk inside the component, successors in edge order, so that a
  // simple cycle is listed along its edges.
  std::vector<NodeIndex> members;
  std::vector<bool> listed(n, false);
  std::vector<std::pair<NodeIndex, std::size_t>> stack{{node, 0}};
  listed[node] = true;
  members.push_back(node);
  while (!stack.empty()) {
    // Both names refer into the top of `stack`, and emplace_back may move its elements. The edge
    // counter is therefore advanced before the push, and neither name is used after it.
    auto& [v, next_edge] = stack.back();
    const std::vector<NodeIndex>& out = graph.successors(v);
    if (next_edge == out.size()) {
      stack.pop_back();
      continue;
    }
    NodeIndex w = out[next_edge++];
    if (forward[w] && backward[w] && !listed[w]) {
      listed[w] = true;
      members.push_back(w);
      stack.emplace_back(w, 0);
    }
  }
  return members;
}

DependencyOrder order_dependencies(const Digraph& graph) {
  const std::size_t n = graph.node_count();
  std::vector<Mark> marks(n, Mark::Unvisited);
  std::vector<NodeIndex> order;
  order.reserve(n);
  std::vector<std::pair<NodeIndex, std::size_t>> stack;
  // With nodes 0, 1, 2 and the single edge 0 to 2, root 0 opens 2 first, so the order is 2, 0, 1.
  for (NodeIndex root = 0; root < n; ++root) {
    if (marks[root] != Mark::Unvisited) continue;
    marks[root] = Mark::Open;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [v, next_edge] = stack.back();
      const std::vector<NodeIndex>& out = graph.successors(v);
      if (next_edge == out.size()) {
        marks[v] = Mark::Done;
        order.push_back(v);  // after everything it depends on
        stack.pop_back();
        continue;
      }
      NodeIndex w = out[next_edge++];
      // An open `w` lies on the path to `v`, so this edge closes a cycle; a self-loop is the case
      // `w` == `v`. With edges 0 to 1, 1 to 2 and 2 to 1, the last finds 1 open and the members
      // are 1, 2. Node 0 is left out, as nothing leads back to it.
      if (marks[w] == Mark::Open) {
        return DependencyCycle{strongly_connected_component(graph, w)};
      }
      if (marks[w] == Mark::Unvisited) {
        marks[w] = Mark::Open;
        stack.emplace_back(w, 0);
      }
    }
  }
  return order;
}

}  // namespace bq::model
