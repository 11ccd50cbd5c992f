// The evidence of folds: the monoid that combines the elements, and how a fold over a set or
// over the axes of an array is carried out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <variant>
#include <vector>

#include "typing/evidence/specs.h"

namespace bq::typing {

struct MonoidDict {
  // The elements are arrays, each reduced whole: their own elements combine by `inner`, and
  // the reduced arrays combine as scalars do.
  struct TensorLike {
    TensorLikeSpec spec;
    ast::Rc<MonoidDict> inner;
    bool operator==(const TensorLike&) const = default;
    auto fields() const { return std::tie(spec, inner); }
  };
  struct Scalar {
    bool operator==(const Scalar&) const = default;
    auto fields() const { return std::tie(); }
  };

  using Variant = std::variant<TensorLike, Scalar>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> MonoidDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const MonoidDict&) const = default;
};

// A fold over every element of an array.
struct FullTensorFoldDict {
  MonoidDict monoid_dict;
  TensorLikeSpec tensor_spec;
  bool operator==(const FullTensorFoldDict&) const = default;
  auto fields() const { return std::tie(monoid_dict, tensor_spec); }
};

// A fold over some axes of a tensor (ascending, without repeats; never all of them).
struct PartialTensorFoldDict {
  MonoidDict monoid_dict;
  std::vector<std::uint64_t> folded_axes;
  TensorOnlySpec tensor_spec;
  bool operator==(const PartialTensorFoldDict&) const = default;
  auto fields() const { return std::tie(monoid_dict, folded_axes, tensor_spec); }
};

struct TensorFoldDict {
  struct Full {
    FullTensorFoldDict dict;
    bool operator==(const Full&) const = default;
    auto fields() const { return std::tie(dict); }
  };
  struct Partial {
    PartialTensorFoldDict dict;
    bool operator==(const Partial&) const = default;
    auto fields() const { return std::tie(dict); }
  };

  using Variant = std::variant<Full, Partial>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> TensorFoldDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const TensorFoldDict&) const = default;
};

// A fold over a set: how the set is iterated, and the monoid of its elements.
struct NumericFoldDict {
  SetDict set_dict;
  MonoidDict monoid_dict;
  bool operator==(const NumericFoldDict&) const = default;
  auto fields() const { return std::tie(set_dict, monoid_dict); }
};

std::size_t hash_value(const MonoidDict& dict);
std::size_t hash_value(const FullTensorFoldDict& dict);
std::size_t hash_value(const PartialTensorFoldDict& dict);
std::size_t hash_value(const TensorFoldDict& dict);
std::size_t hash_value(const NumericFoldDict& dict);

void debug_fmt(support::DebugWriter& w, const MonoidDict& dict);
void debug_fmt(support::DebugWriter& w, const FullTensorFoldDict& dict);
void debug_fmt(support::DebugWriter& w, const PartialTensorFoldDict& dict);
void debug_fmt(support::DebugWriter& w, const TensorFoldDict& dict);
void debug_fmt(support::DebugWriter& w, const NumericFoldDict& dict);

}  // namespace bq::typing
