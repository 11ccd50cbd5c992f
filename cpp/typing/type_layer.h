// One node of a type with its own children held by value: the shape a recursion over types
// takes apart and puts together again. Payloads in the order of Type's variants (the variant
// index is the layer's number, 0 to 16); Stream, Arrow, Comparison and the dictionaries hold
// their located components directly, every other variant its payload unchanged.
#pragma once

#include <variant>

#include "typing/type_terms.h"

namespace bq::typing {

struct TypeLayer {
  struct Stream {
    LocatedType element;
  };
  struct Arrow {
    LocatedType domain;
    LocatedType codomain;
  };
  struct Comparison {
    LocatedType lhs;
    LocatedType rhs;
  };
  struct PartialDict {
    LocatedType key;
    LocatedType value;
  };
  struct TotalDict {
    LocatedType key;
    LocatedType value;
  };

  using Variant = std::variant<Type::Bool, Type::String, Type::LiteralString, Type::CategoryLabel,
                               Type::Scalar, Type::Tensor, Type::Jagged, Type::Tuple, Stream, Arrow,
                               Comparison, Type::RangeNat, Type::ElementOf, Type::Slice,
                               Type::Bottom, PartialDict, TotalDict>;
  Variant node;

  std::size_t number() const { return node.index(); }
};

// The node of a type; its subtrees are shared, never copied.
TypeLayer project_type_layer(const Type& type);
// The type of a node; embed_type_layer(project_type_layer(t)) equals t, spans included.
Type embed_type_layer(TypeLayer layer);

}  // namespace bq::typing
