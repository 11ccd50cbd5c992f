/*
 * Splits a type into its top node with the direct children held by value, and puts such a node
 * back together. Both directions visit the variant: five kinds with located children are converted
 * field by field, and every other payload passes through as it is. A recursion can project a type,
 * change the children and embed the result.
 */
#include "typing/type_layer.h"

namespace bq::typing {

TypeLayer project_type_layer(const Type& type) {
  return std::visit(
      [](const auto& n) -> TypeLayer {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, Type::Stream>) {
          return {TypeLayer::Stream{*n.element}};
        } else if constexpr (std::is_same_v<N, Type::Arrow>) {
          return {TypeLayer::Arrow{*n.domain, *n.codomain}};
        } else if constexpr (std::is_same_v<N, Type::Comparison>) {
          return {TypeLayer::Comparison{*n.lhs, *n.rhs}};
        } else if constexpr (std::is_same_v<N, Type::PartialDict>) {
          return {TypeLayer::PartialDict{*n.key, *n.value}};
        } else if constexpr (std::is_same_v<N, Type::TotalDict>) {
          return {TypeLayer::TotalDict{*n.key, *n.value}};
        } else {
          // Tensor, Jagged and Tuple also land here, so their children stay behind references
          // inside the payload.
          return {n};
        }
      },
      type.node);
}

Type embed_type_layer(TypeLayer layer) {
  // Each component is moved into a new cell; the layer was taken by value, so the caller's copy is
  // unaffected.
  const auto box = [](LocatedType& t) { return TypeRef(std::move(t)); };
  return std::visit(
      [&](auto& n) -> Type {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, TypeLayer::Stream>) {
          return Type::Stream{box(n.element)};
        } else if constexpr (std::is_same_v<N, TypeLayer::Arrow>) {
          return Type::Arrow{box(n.domain), box(n.codomain)};
        } else if constexpr (std::is_same_v<N, TypeLayer::Comparison>) {
          return Type::Comparison{box(n.lhs), box(n.rhs)};
        } else if constexpr (std::is_same_v<N, TypeLayer::PartialDict>) {
          return Type::PartialDict{box(n.key), box(n.value)};
        } else if constexpr (std::is_same_v<N, TypeLayer::TotalDict>) {
          return Type::TotalDict{box(n.key), box(n.value)};
        } else {
          return Type(std::move(n));
        }
      },
      layer.node);
}

}  // namespace bq::typing
