// The join and the meet of two array specs, for the subtyping files (not a public header):
// the shapes combine by shapes.h, the elements by the given combiner.
#pragma once

#include <optional>

#include "typing/shapes.h"

namespace bq::typing::detail {

// Lenient shapes; no join when the elements have none.
template <class Spec, class JoinElements>
std::optional<Spec> join_specs(const Spec& a, const Spec& b, JoinElements join_elements) {
  std::optional<Shape> shape = join_shape_dims(a.shape, b.shape);
  if (!shape) return std::nullopt;
  std::optional<TypeRef> element = join_elements(a.element, b.element);
  if (!element) return std::nullopt;
  return Spec{std::move(*shape), std::move(*element)};
}

// Strict shapes; the element is Never when the elements have no meet.
template <class Spec, class MeetElements>
std::optional<Spec> meet_specs(const Spec& a, const Spec& b, MeetElements meet_elements) {
  std::optional<Shape> shape = meet_shape_dims(a.shape, b.shape);
  if (!shape) return std::nullopt;
  std::optional<TypeRef> element = meet_elements(a.element, b.element);
  return Spec{std::move(*shape), element ? std::move(*element) : unlocated(bottom_type())};
}

}  // namespace bq::typing::detail
