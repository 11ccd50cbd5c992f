// Which side of a single comparison is a collection and how its elements are reached: the
// broadcast structure a constraint records, derived from the comparison's typing evidence.
#pragma once

#include <cstdint>
#include <expected>
#include <tuple>
#include <variant>

#include "ast/conversion_error.h"
#include "ast/stream_dict.h"
#include "diagnostics/records/declarations.h"
#include "support/debug_writer.h"
#include "support/out_of_line.h"
#include "typing/type_terms.h"

namespace bq::typing {
struct DynamicComparisonCase;
}  // namespace bq::typing

namespace bq::model {

using ast::ScalarKind;
using LocatedTypeCell = typing::TypeRef;  // a located type
// The parts of the rare shapes, held out of line so that a shape takes little more than the
// room of a scalar comparison's (a constraint per row keeps one each).
using HeldTensorLikeSpec = support::OutOfLine<ast::TensorLikeSpec>;
using HeldTensorSpec = support::OutOfLine<typing::TensorSpec>;
// A dictionary side's key and value types, held together.
struct DictTypes {
  LocatedTypeCell key;
  LocatedTypeCell value;
  bool operator==(const DictTypes&) const = default;
};
using HeldDictTypes = support::OutOfLine<DictTypes>;

struct ComparisonShape {
  struct Scalar {
    ScalarKind kind = ScalarKind::Float;
    bool operator==(const Scalar&) const = default;
  };
  struct StreamVsScalar {
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const StreamVsScalar&) const = default;
  };
  struct ScalarVsStream {
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const ScalarVsStream&) const = default;
  };
  struct ScalarVsTensorLike {
    ScalarKind scalar = ScalarKind::Float;
    HeldTensorLikeSpec spec;
    bool operator==(const ScalarVsTensorLike&) const = default;
  };
  struct TensorLikeVsScalar {
    HeldTensorLikeSpec spec;
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const TensorLikeVsScalar&) const = default;
  };
  // Two arrays of one shape; never jagged.
  struct SameTensorLike {
    HeldTensorSpec spec;
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const SameTensorLike&) const = default;
  };
  struct ScalarVsTotalDict {
    ScalarKind scalar = ScalarKind::Float;
    HeldDictTypes types;
    bool operator==(const ScalarVsTotalDict&) const = default;
  };
  struct TotalDictVsScalar {
    HeldDictTypes types;
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const TotalDictVsScalar&) const = default;
  };
  struct ScalarVsPartialDict {
    ScalarKind scalar = ScalarKind::Float;
    HeldDictTypes types;
    bool operator==(const ScalarVsPartialDict&) const = default;
  };
  struct PartialDictVsScalar {
    HeldDictTypes types;
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const PartialDictVsScalar&) const = default;
  };
  struct SameTotalDict {
    HeldDictTypes types;
    ScalarKind scalar = ScalarKind::Float;
    bool operator==(const SameTotalDict&) const = default;
  };

  using Variant =
      std::variant<Scalar, StreamVsScalar, ScalarVsStream, ScalarVsTensorLike, TensorLikeVsScalar,
                   SameTensorLike, ScalarVsTotalDict, TotalDictVsScalar, ScalarVsPartialDict,
                   PartialDictVsScalar, SameTotalDict>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> ComparisonShape(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const ComparisonShape&) const = default;
};

// The kind at which elements of a type are compared: a scalar's own kind, Natural for a range
// of naturals; any other type cannot be compared element-wise in a constraint.
std::expected<ScalarKind, ast::ConversionError> comparison_scalar_kind(const typing::Type& type);

// The shape of a comparison from its (dynamic) case; the failures carry an empty call stack.
std::expected<ComparisonShape, diagnostics::ModelError> comparison_shape_of(
    const typing::DynamicComparisonCase& comparison_case);

void debug_fmt(support::DebugWriter& w, const ComparisonShape& shape);

}  // namespace bq::model
