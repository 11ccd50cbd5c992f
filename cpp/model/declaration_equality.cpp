/*
 * Compares declarations, constraints and whole problems field by field, leaving out the fields
 * that do not count. Where a field is a variant, the alternatives are checked to match before
 * either side is read, and an overload for that alternative compares the contents. Problems build
 * on the rest: their namespaces go through the declaration comparisons, their constraint maps
 * through the constraint comparison.
 */
#include "model/declaration_equality.h"

#include <variant>

namespace bq::model {
namespace {

bool same_repr(const PlaceholderRepr::Array& a, const PlaceholderRepr::Array& b) {
  return a.jagged == b.jagged && a.ndim.inner == b.ndim.inner && a.shape == b.shape;
}
bool same_repr(const PlaceholderRepr::TotalDict& a, const PlaceholderRepr::TotalDict& b) {
  return a.spec == b.spec;
}
bool same_repr(const PlaceholderRepr::PartialDict& a, const PlaceholderRepr::PartialDict& b) {
  return a.spec == b.spec;
}

bool same_shape(const DecisionVarShape& a, const DecisionVarShape& b) {
  // Differing alternatives end the comparison here, since std::get on `b` below would throw
  // std::bad_variant_access for them.
  if (a.node.index() != b.node.index()) return false;
  if (const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&a.node)) {
    return keys->spec == std::get<DecisionVarShape::DictKeys>(b.node).spec;
  }
  return std::get<ShapeSpec>(a.node).shape == std::get<ShapeSpec>(b.node).shape;
}

bool same_body(const SimpleComparison& a, const SimpleComparison& b) {
  return same_comparison(a, b);
}
bool same_body(const ComparisonFamily& a, const ComparisonFamily& b) {
  return a.domain == b.domain && a.body == b.body;
}

// The same names, each with the same declaration, whatever the order of declaration.
template <class T, class Same>
bool same_items(const support::OrderedMap<support::Symbol, T>& a,
                const support::OrderedMap<support::Symbol, T>& b, Same same) {
  // Names are unique in a map, so equal sizes and each name of `a` found in `b` prove the same set
  // of names. Without the size test, {x, y} would equal {x, y, z}, because the loop never looks
  // for what only `b` holds.
  if (a.size() != b.size()) return false;
  for (const auto& [name, item] : a) {
    const T* other = b.find(name);
    if (other == nullptr || !same(item, *other)) return false;
  }
  return true;
}

// Unwraps the located items so that same_items can take the comparison as a plain function; `T`
// selects the same_declaration overload.
template <class T>
bool same_located_declaration(const ast::Located<T>& a, const ast::Located<T>& b) {
  return same_declaration(a.inner, b.inner);
}

bool same_namespace(const Namespace& a, const Namespace& b) {
  return same_items(a.decision_vars(), b.decision_vars(), same_located_declaration<DecisionVar>) &&
         same_items(a.placeholders(), b.placeholders(), same_located_declaration<Placeholder>) &&
         same_items(a.named_exprs(), b.named_exprs(), same_located_declaration<NamedExpr>) &&
         same_items(a.category_labels(), b.category_labels(),
                    [](const CategoryLabel& x, const CategoryLabel& y) { return x == y; });
}

bool same_constraint_lists(const ConstraintDefinitions& a, const ConstraintDefinitions& b) {
  if (a.size() != b.size()) return false;
  // Definitions under one name are compared by position, so the same two in swapped order make the
  // lists differ.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_constraint(a[i].inner, b[i].inner)) return false;
  }
  return true;
}

}  // namespace

bool same_declaration(const Placeholder& a, const Placeholder& b) {
  if (a.name != b.name || a.repr.node.index() != b.repr.node.index()) return false;
  const bool same = std::visit(
      [&](const auto& ra) {
        using R = std::decay_t<decltype(ra)>;
        // The visitor sees the alternative of `a` alone; `R` names its type, which picks the
        // same_repr overload. The index test above guarantees that `b` holds the same one.
        return same_repr(ra, std::get<R>(b.repr.node));
      },
      a.repr.node);
  return same && a.dtype == b.dtype;
}

bool same_declaration(const DecisionVar& a, const DecisionVar& b) {
  return a.name == b.name && same_shape(a.repr, b.repr) && a.kind == b.kind &&
         a.lower_bound.node == b.lower_bound.node && a.upper_bound.node == b.upper_bound.node;
}

bool same_declaration(const NamedExpr& a, const NamedExpr& b) {
  return a.name == b.name && a.definition == b.definition;
}

bool same_constraint(const Constraint& a, const Constraint& b) {
  if (a.name != b.name || a.description != b.description) return false;
  if (a.body.node.index() != b.body.node.index()) return false;
  return std::visit(
      [&](const auto& body) {
        using B = std::decay_t<decltype(body)>;
        return same_body(body, std::get<B>(b.body.node));
      },
      a.body.node);
}

bool same_problem(const Problem& a, const Problem& b) {
  if (a.name != b.name || a.sense != b.sense || !(a.objective == b.objective)) return false;
  if (!same_namespace(a.namespace_, b.namespace_)) return false;
  // The loop below tests only `ia` against its end, so with fewer entries in `b` it would
  // dereference `ib` past the last one.
  if (a.constraint_map.size() != b.constraint_map.size()) return false;
  for (auto ia = a.constraint_map.begin(), ib = b.constraint_map.begin();
       ia != a.constraint_map.end(); ++ia, ++ib) {
    // Both maps iterate in name order, so equal maps pair up entry by entry. With names {a, c}
    // against {b, c} the first pair already differs.
    if (ia->first != ib->first || !same_constraint_lists(ia->second, ib->second)) return false;
  }
  return a.description == b.description;
}

}  // namespace bq::model
