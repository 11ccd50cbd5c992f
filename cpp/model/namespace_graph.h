// The dependency graph of a namespace's items and their dependency order: an item comes after
// every item its declaration mentions (shape, keys, data type, bounds, definition). Category
// labels are no nodes: nothing depends on them by an edge.
#pragma once

#include <variant>
#include <vector>

#include "model/dependency_order.h"
#include "model/namespace.h"
#include "model/part_identifiers.h"
#include "model/simple_items.h"

namespace bq::model {

// The names a declaration mentions, in declaration order, repeats kept.
PartIdentifiers item_dependency_iter(const Placeholder& placeholder);
PartIdentifiers item_dependency_iter_2(const DecisionVar& var);
PartIdentifiers bound_dependency_iter(const DecisionVarBound& bound);

// Nodes: the placeholders, then the named expressions, then the decision variables, each group
// in the namespace's order; one edge per mention, from the item to what it mentions.
struct NamespaceGraph {
  Digraph graph;
  std::vector<ItemRef> items;  // by node index
};
NamespaceGraph build_namespace_graph(const Namespace& ns);

struct ItemCycle {
  std::vector<ItemRef> members;
};
// Every item after the items it mentions, or the items of a cycle.
std::variant<std::vector<ItemRef>, ItemCycle> namespace_dependency_order(const Namespace& ns);

}  // namespace bq::model
