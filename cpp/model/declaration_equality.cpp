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
  if (a.node.index() != b.node.index()) return false;
  if (const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&a.node)) {
    return keys->spec == std::get<DecisionVarShape::DictKeys>(b.node).spec;
  }
  return std::get<ShapeSpec>(a.node).shape == std::get<ShapeSpec>(b.node).shape;
}

}  // namespace

bool same_declaration(const Placeholder& a, const Placeholder& b) {
  if (a.name != b.name || a.repr.node.index() != b.repr.node.index()) return false;
  const bool same = std::visit(
      [&](const auto& ra) {
        using R = std::decay_t<decltype(ra)>;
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

}  // namespace bq::model
