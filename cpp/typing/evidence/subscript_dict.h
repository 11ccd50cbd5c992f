// The evidence of a subscript: tuple, dictionary, or array with a plan of how each axis is
// indexed.
#pragma once

#include <cstddef>
#include <tuple>
#include <variant>
#include <vector>

namespace bq::support {
class DebugWriter;
}

namespace bq::typing {

// The index is a natural number.
struct NaturalIndex {
  bool operator==(const NaturalIndex&) const = default;
  auto fields() const { return std::tie(); }
};

// A selection of positions along an axis.
struct ImageKind {
  struct AlongStreamOfElement {  // given by a stream of naturals
    NaturalIndex index;
    bool operator==(const AlongStreamOfElement&) const = default;
    auto fields() const { return std::tie(index); }
  };
  struct Slice {
    NaturalIndex index;
    bool operator==(const Slice&) const = default;
    auto fields() const { return std::tie(index); }
  };

  using Variant = std::variant<AlongStreamOfElement, Slice>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> ImageKind(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const ImageKind&) const = default;
};

// How one axis of an array is indexed.
struct SubscriptComponent {
  struct SingleIndex {  // one position: the axis disappears
    NaturalIndex index;
    bool operator==(const SingleIndex&) const = default;
    auto fields() const { return std::tie(index); }
  };
  struct TakeImage {  // several positions: the axis stays
    ImageKind image;
    bool operator==(const TakeImage&) const = default;
    auto fields() const { return std::tie(image); }
  };
  struct TakeAll {  // every position
    bool operator==(const TakeAll&) const = default;
    auto fields() const { return std::tie(); }
  };

  using Variant = std::variant<SingleIndex, TakeImage, TakeAll>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> SubscriptComponent(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const SubscriptComponent&) const = default;
};

// One component per axis, in shape order.
struct ArraySubscript {
  struct IntoElement {  // every axis consumed: the result is the element
    std::vector<SubscriptComponent> components;
    bool operator==(const IntoElement&) const = default;
    auto fields() const { return std::tie(components); }
  };
  struct TakingImage {  // an axis remains: the result is an array
    std::vector<SubscriptComponent> components;
    bool operator==(const TakingImage&) const = default;
    auto fields() const { return std::tie(components); }
  };

  using Variant = std::variant<IntoElement, TakingImage>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> ArraySubscript(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const ArraySubscript&) const = default;
};

struct SubscriptDict {
  struct Tuple {
    bool operator==(const Tuple&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct Tensor {
    ArraySubscript plan;
    bool operator==(const Tensor&) const = default;
    auto fields() const { return std::tie(plan); }
  };
  struct Jagged {
    ArraySubscript plan;
    bool operator==(const Jagged&) const = default;
    auto fields() const { return std::tie(plan); }
  };
  struct Dict {
    bool operator==(const Dict&) const = default;
    auto fields() const { return std::tie(); }
  };

  using Variant = std::variant<Tuple, Tensor, Jagged, Dict>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> SubscriptDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const SubscriptDict&) const = default;
};

std::size_t hash_value(const NaturalIndex& index);
std::size_t hash_value(const ImageKind& kind);
std::size_t hash_value(const SubscriptComponent& component);
std::size_t hash_value(const ArraySubscript& plan);
std::size_t hash_value(const SubscriptDict& dict);

void debug_fmt(support::DebugWriter& w, const NaturalIndex& index);
void debug_fmt(support::DebugWriter& w, const ImageKind& kind);
void debug_fmt(support::DebugWriter& w, const SubscriptComponent& component);
void debug_fmt(support::DebugWriter& w, const ArraySubscript& plan);
void debug_fmt(support::DebugWriter& w, const SubscriptDict& dict);

}  // namespace bq::typing
