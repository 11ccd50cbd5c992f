// Internal to the subtyping files: normal forms that also reach into array specs, and the
// order's operations on operands already in such a normal form. The public operations of
// subtyping.h normalise once at their entry and then stay in these, so that a nested
// comparison never copies and normalises its subtree again.
#pragma once

#include <optional>
#include <vector>

#include "typing/normalize.h"
#include "typing/subtyping.h"

namespace bq::typing::detail {

// Normal form under `steps` at every node, array elements and shape entries included (the
// expressions of RangeNat and ElementOf are still not entered).
TypeRef normalize_everywhere(const TypeRef& type, TypeTransformList steps);
Type normalize_everywhere(const Type& type, TypeTransformList steps);
// normalize_everywhere under the join-and-meet steps.
TypeRef join_meet_form(const TypeRef& type);

// Operands in normal form under the default steps.
bool equivalent_normal(const Type& a, const Type& b);
// Operands in normal form under the join-and-meet steps. A result without span; where it is
// an operand itself (every child the operand's own), that operand's cell is shared.
std::optional<TypeRef> join_normal(const TypeRef& a, const TypeRef& b);
std::optional<TypeRef> meet_normal(const TypeRef& a, const TypeRef& b);

// The result cell for a node a rule built from operands a and b: a's or b's own cell when the
// node holds exactly their children, else a new cell.
std::optional<TypeRef> settle(std::optional<Type> result, const TypeRef& a, const TypeRef& b);
// The inner type of a result.
std::optional<Type> inner_of(const std::optional<TypeRef>& result);

// `combine` of the two operands, each normalised once with the join-and-meet steps.
using NormalCombiner = std::optional<TypeRef> (*)(const TypeRef&, const TypeRef&);
std::optional<Type> on_join_meet_forms(const Type& a, const Type& b, NormalCombiner combine);

// A result as a located type without span.
std::optional<TypeRef> unlocated_result(std::optional<Type> type);

// `combine` over two lists pair by pair; absent for different lengths or at the first pair
// without a result.
template <class Combine>
std::optional<std::vector<TypeRef>> pairwise(const std::vector<TypeRef>& a,
                                             const std::vector<TypeRef>& b, Combine combine) {
  if (a.size() != b.size()) return std::nullopt;
  std::vector<TypeRef> out;
  out.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::optional<TypeRef> c = combine(a[i], b[i]);
    if (!c) return std::nullopt;
    out.push_back(std::move(*c));
  }
  return out;
}

// Whether two embedded expressions are the same expression (span-blind, recorded types
// included): a join or meet of them is the first one.
bool same_expression(const ExprRef& a, const ExprRef& b);

}  // namespace bq::typing::detail
