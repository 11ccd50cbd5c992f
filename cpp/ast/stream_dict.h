// Typing evidence for iterating a value as a stream, and the tensor-like specification it
// refers to. Both belong to the typed phase.
#pragma once

#include <cstddef>
#include <tuple>
#include <variant>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"

namespace bq::ast {

using TypedType = Type<TypedPhase>;
using TypedTypeRef = Rc<TypedType>;

// A tensor specification or a jagged one.
struct TensorLikeSpec {
  using Variant = std::variant<TensorSpec<TypedPhase>, JaggedSpec<TypedPhase>>;
  Variant node;

  bool is_jagged() const { return std::holds_alternative<JaggedSpec<TypedPhase>>(node); }
  bool operator==(const TensorLikeSpec&) const = default;
};

// How a value is iterated as a stream.
struct ToStreamDict {
  struct Stream {
    TypedTypeRef type;
    bool operator==(const Stream&) const = default;
    auto fields() const { return std::tie(type); }
  };
  struct FromNatural {
    bool operator==(const FromNatural&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct RangeNat {
    ExprRef<TypedPhase> upper_bound;
    bool operator==(const RangeNat&) const = default;
    auto fields() const { return std::tie(upper_bound); }
  };
  struct TensorLike {
    TensorLikeSpec spec;
    TypedTypeRef element;
    bool operator==(const TensorLike&) const = default;
    auto fields() const { return std::tie(spec, element); }
  };
  struct Product {
    std::vector<Rc<ToStreamDict>> component_dicts;
    bool operator==(const Product&) const = default;
    auto fields() const { return std::tie(component_dicts); }
  };
  struct Dict {
    TypedTypeRef key_type;
    TypedTypeRef value_type;
    bool operator==(const Dict&) const = default;
    auto fields() const { return std::tie(key_type, value_type); }
  };

  using Variant = std::variant<Stream, FromNatural, RangeNat, TensorLike, Product, Dict>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> ToStreamDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)

  bool operator==(const ToStreamDict&) const = default;
};

std::size_t hash_value(const TensorLikeSpec& spec);
std::size_t hash_value(const ToStreamDict& dict);
// Debug forms (ast/debug/debug_forms.h); declared here for the dictionary wrapper.
void debug_fmt(support::DebugWriter& w, const TensorLikeSpec& spec);
void debug_fmt(support::DebugWriter& w, const ToStreamDict& dict);

// The type of one element of the stream.
TypedType to_stream_element_type(const ToStreamDict& dict);

}  // namespace bq::ast
