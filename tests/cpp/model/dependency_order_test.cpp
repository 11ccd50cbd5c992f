/*
 * Exercises order_dependencies and strongly_connected_component on small graphs given as edge
 * lists and on one chain of 100000 nodes. An edge from a to b means that a depends on b, so b has
 * to come first in the order. graph_of builds the input graphs, and expect_dependencies_first
 * checks an order by its property, because a graph can have several valid orders. A test tells
 * success from failure by which variant alternative comes back: a vector of nodes or a
 * DependencyCycle.
 */
#include "model/dependency_order.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace bq::model {
namespace {

// The edge lists name nodes by index, so they rely on add_node numbering them 0, 1, 2 in call
// order and on all nodes existing before the first edge.
Digraph graph_of(std::size_t nodes, const std::vector<std::pair<NodeIndex, NodeIndex>>& edges) {
  Digraph g;
  for (std::size_t i = 0; i < nodes; ++i) g.add_node();
  for (auto [from, to] : edges) g.add_edge(from, to);
  return g;
}

// Each node must come after every node it has an edge to.
void expect_dependencies_first(const Digraph& g, const std::vector<NodeIndex>& order) {
  ASSERT_EQ(order.size(), g.node_count());
  // node_count() marks a node as not yet placed, since real positions stop at node_count() - 1. An
  // order of the right length without repeats therefore lists each node once.
  std::vector<std::size_t> position(g.node_count(), g.node_count());
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(position[order[i]], g.node_count()) << "node listed twice: " << order[i];
    position[order[i]] = i;
  }
  for (NodeIndex from = 0; from < g.node_count(); ++from) {
    // For an edge 0 -> 1 the order must give position[1] < position[0].
    for (NodeIndex to : g.successors(from)) EXPECT_LT(position[to], position[from]);
  }
}

TEST(DependencyOrder, OrdersEveryItemAfterWhatItRefersTo) {
  struct Case {
    std::string what;
    std::size_t nodes;
    std::vector<std::pair<NodeIndex, NodeIndex>> edges;
  };
  // The diamond has two valid orders, 3, 1, 2, 0 and 3, 2, 1, 0, and either one passes.
  const Case cases[] = {
      {"empty graph", 0, {}},
      {"no edges", 3, {}},
      {"parallel edges to one node", 2, {{1, 0}, {1, 0}}},
      {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
      {"edges against insertion order", 3, {{0, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Digraph g = graph_of(c.nodes, c.edges);
    auto result = order_dependencies(g);
    ASSERT_TRUE(std::holds_alternative<std::vector<NodeIndex>>(result));
    expect_dependencies_first(g, std::get<std::vector<NodeIndex>>(result));
  }
}

TEST(DependencyOrder, ReportsTheComponentOfACycle) {
  struct Case {
    std::string what;
    std::size_t nodes;
    std::vector<std::pair<NodeIndex, NodeIndex>> edges;
    std::vector<NodeIndex> members;  // in the reported order
  };
  const Case cases[] = {
      {"self-loop", 2, {{1, 1}}, {1}},
      {"two items sizing each other", 2, {{0, 1}, {1, 0}}, {0, 1}},
      // The cycle 1 -> 2 -> 3 -> 1 is listed along its edges; 0 and 4 stay outside it.
      {"cycle behind a chain", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The graph is a temporary that is gone after this statement, so the result must not refer
    // back to it.
    auto result = order_dependencies(graph_of(c.nodes, c.edges));
    ASSERT_TRUE(std::holds_alternative<DependencyCycle>(result));
    EXPECT_EQ(std::get<DependencyCycle>(result).members, c.members);
  }
}

TEST(DependencyOrder, ComponentHoldsEveryNodeOnACycleThroughIt) {
  // Two cycles through node 0 (0 -> 1 -> 0 and 0 -> 2 -> 3 -> 0); node 4 only reachable.
  Digraph g = graph_of(5, {{0, 1}, {1, 0}, {0, 2}, {2, 3}, {3, 0}, {3, 4}});
  EXPECT_EQ(strongly_connected_component(g, 0), (std::vector<NodeIndex>{0, 1, 2, 3}));
  // Node 4 has no path back to 0. A node on no cycle still forms a component of its own.
  EXPECT_EQ(strongly_connected_component(g, 4), (std::vector<NodeIndex>{4}));
}

// A chain of placeholders, each sized by the previous one: no recursion, linear time.
TEST(DependencyOrder, LongChainsOrderWithoutDeepRecursion) {
  constexpr NodeIndex kItems = 100000;
  Digraph chain(kItems);
  for (NodeIndex i = 0; i < kItems; ++i) chain.add_node();
  for (NodeIndex i = 1; i < kItems; ++i) chain.add_edge(i - 1, i);  // each item needs the next
  auto order = order_dependencies(chain);
  ASSERT_TRUE(std::holds_alternative<std::vector<NodeIndex>>(order));
  const auto& nodes = std::get<std::vector<NodeIndex>>(order);
  ASSERT_EQ(nodes.size(), kItems);
  // The edges 0 -> 1 -> 2 and so on leave a single valid order, 99999 down to 0, so checking both
  // ends is meaningful here.
  EXPECT_EQ(nodes.front(), kItems - 1);
  EXPECT_EQ(nodes.back(), 0u);

  chain.add_edge(kItems - 1, 0);  // closing the chain makes one cycle of every item
  auto cycle = order_dependencies(chain);
  ASSERT_TRUE(std::holds_alternative<DependencyCycle>(cycle));
  EXPECT_EQ(std::get<DependencyCycle>(cycle).members.size(), kItems);
}

}  // namespace
}  // namespace bq::model
