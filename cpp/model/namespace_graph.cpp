/*
 * Turns the items of a namespace into a graph and asks for an order in which each item follows
 * what it mentions. The add_ helpers collect the names inside a declaration, the node pass numbers
 * every item, and the edge pass resolves the collected names to those numbers. The order or cycle
 * found on node numbers is then translated back to items.
 */
#include "model/namespace_graph.h"

#include <unordered_map>

#include "support/internal_error.h"

namespace bq::model {
namespace {

// Of the key kinds, only RangeNat adds names, those in its bound; the others contribute nothing.
void add_keys(PartIdentifiers& ids, const DictKeyKind& kind) {
  if (const auto* range = std::get_if<DictKeyKind::RangeNat>(&kind.node))
    ids.add(range->bound.expr());
}
void add_keys(PartIdentifiers& ids, const TotalDictKeyKind& kind) {
  if (const auto* range = std::get_if<TotalDictKeyKind::RangeNat>(&kind.node)) {
    ids.add(range->bound.expr());
  }
}

template <class Kind>
void add_spec(PartIdentifiers& ids, const KeysSpec<Kind>& spec) {
  // A specification is either one expression for the keys or a description by kinds, and the
  // latter holds a single kind or a list of them.
  if (const auto* keys = std::get_if<DictKeyExpression>(&spec.node)) {
    ids.add(keys->inner.expr());
    return;
  }
  const auto& kinds = std::get<KeyKinds<Kind>>(spec.node);
  if (const auto* one = std::get_if<Kind>(&kinds.node)) {
    add_keys(ids, *one);
  } else {
    for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node)) add_keys(ids, kind);
  }
}

void add_dtype(PartIdentifiers& ids, const PlaceholderDtype& dtype) {
  if (const auto* range = std::get_if<PlaceholderDtype::RangeNat>(&dtype.node)) {
    ids.add(range->bound.expr());
  } else if (const auto* tuple = std::get_if<PlaceholderDtype::Tuple>(&dtype.node)) {
    // Recursion reaches ranges in nested tuples, from left to right: a tuple of ranges bounded by
    // n and by m adds n, then m.
    for (const PlaceholderDtype& component : tuple->components) add_dtype(ids, component);
  }
}

}  // namespace

PartIdentifiers item_dependency_iter(const Placeholder& placeholder) {
  PartIdentifiers ids;
  std::visit(
      [&](const auto& repr) {
        using R = std::decay_t<decltype(repr)>;
        if constexpr (std::is_same_v<R, PlaceholderRepr::Array>) {
          // Leaves the visitor only; the data type below is still read.
          if (!repr.shape) return;
          for (const ShapeEntry& entry : repr.shape->inner) {
            if (entry) ids.add(entry->expr());
          }
        } else {
          add_spec(ids, repr.spec);
        }
      },
      placeholder.repr.node);
  add_dtype(ids, placeholder.dtype);
  return ids;
}

PartIdentifiers bound_dependency_iter(const DecisionVarBound& bound) {
  PartIdentifiers ids;
  ids.add(bound.expr());
  return ids;
}

PartIdentifiers item_dependency_iter_2(const DecisionVar& var) {
  PartIdentifiers ids;
  if (const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&var.repr.node)) {
    add_spec(ids, keys->spec);
  } else {
    for (const auto& size : std::get<ShapeSpec>(var.repr.node).shape.inner) ids.add(size.expr());
  }
  ids.add(var.lower_bound.expr()).add(var.upper_bound.expr());
  return ids;
}

NamespaceGraph build_namespace_graph(const Namespace& ns) {
  const std::size_t count =
      ns.placeholders().size() + ns.named_exprs().size() + ns.decision_vars().size();
  NamespaceGraph result{Digraph(count), {}};
  result.items.reserve(count);
  std::unordered_map<support::Symbol, NodeIndex> index;
  index.reserve(count);
  auto add_nodes = [&](const auto& map, ItemRef::Kind kind) {
    // A node's number equals its position in `items`, so adding the node and appending the item
    // must stay paired. Names are unique in a namespace, so emplace meets no repeat.
    for (const auto& entry : map) {
      index.emplace(entry.first, result.graph.add_node());
      result.items.push_back(ItemRef{kind, entry.first});
    }
  };
  // All nodes come before the first edge, because a declaration may mention an item of a group
  // added later, as when a named expression mentions a decision variable.
  add_nodes(ns.placeholders(), ItemRef::Kind::Placeholder);
  add_nodes(ns.named_exprs(), ItemRef::Kind::NamedExpr);
  add_nodes(ns.decision_vars(), ItemRef::Kind::DecisionVar);

  auto add_edges = [&](support::Symbol from, PartIdentifiers refs) {
    const NodeIndex source = index.at(from);
    while (auto name = refs.next()) {
      auto target = index.find(*name);
      // Every mentioned name must be a node of the graph; a miss is raised as an internal error,
      // not returned as a ModelError.
      if (target == index.end()) support::throw_internal_error("no entry found for key");
      result.graph.add_edge(source, target->second);
    }
  };
  for (const auto& [name, item] : ns.placeholders())
    add_edges(name, item_dependency_iter(item.inner));
  for (const auto& [name, item] : ns.named_exprs()) {
    PartIdentifiers refs;
    refs.add(item.inner.definition);
    add_edges(name, std::move(refs));
  }
  for (const auto& [name, item] : ns.decision_vars())
    add_edges(name, item_dependency_iter_2(item.inner));
  return result;
}

std::variant<std::vector<ItemRef>, ItemCycle> namespace_dependency_order(const Namespace& ns) {
  NamespaceGraph g = build_namespace_graph(ns);
  auto order = order_dependencies(g.graph);
  auto items_of = [&](const std::vector<NodeIndex>& nodes) {
    std::vector<ItemRef> items;
    items.reserve(nodes.size());
    for (NodeIndex node : nodes) items.push_back(g.items[node]);
    return items;
  };
  if (const auto* cycle = std::get_if<DependencyCycle>(&order))
    return ItemCycle{items_of(cycle->members)};
  return items_of(std::get<std::vector<NodeIndex>>(order));
}

}  // namespace bq::model
