// Placeholders: named parameters whose values arrive with the instance data. The record, its
// construction from the builders' arguments (every check before anything is registered), its
// element data type and its declared type.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/located.h"
#include "diagnostics/records/declarations.h"
#include "model/parameters/dict_keys.h"
#include "typing/views/scalar_views.h"

namespace bq::model {

struct PlaceholderDtype {
  struct Scalar {
    ast::ScalarKind kind = ast::ScalarKind::Float;
    bool operator==(const Scalar&) const = default;
  };
  struct RangeNat {
    typing::StaticNaturalExpression bound;
    bool operator==(const RangeNat&) const = default;
  };
  struct CategoryLabel {
    support::Symbol name;
    bool operator==(const CategoryLabel&) const = default;
  };
  struct Tuple {
    std::vector<PlaceholderDtype> components;
    bool operator==(const Tuple&) const = default;
  };
  std::variant<Scalar, RangeNat, CategoryLabel, Tuple> node;
  bool operator==(const PlaceholderDtype&) const = default;
};

// One shape entry: a checked size, or left to the data (absent).
using ShapeEntry = std::optional<typing::StaticNaturalExpression>;

struct PlaceholderRepr {
  struct Array {
    ast::Located<std::uint64_t> ndim;
    std::optional<ast::Located<std::vector<ShapeEntry>>> shape;
    bool jagged = false;
  };
  struct TotalDict {
    TotalDictKeysSpec spec;
  };
  struct PartialDict {
    DictKeysSpec spec;
  };
  std::variant<Array, TotalDict, PartialDict> node;
};

struct Placeholder {
  support::Symbol name;
  PlaceholderRepr repr;
  PlaceholderDtype dtype;
  std::optional<std::string> description;
  std::optional<std::string> custom_latex;
};

// What the builders hand over for `dtype` (and `less_than`): a data type, a category label's
// name, a bound expression, or a tuple of those.
struct DtypeArgument {
  struct DataType {
    ast::ScalarKind kind;
  };
  struct LabelName {
    support::Symbol name;
  };
  std::variant<DataType, LabelName, typing::LatexExprRef, std::vector<DtypeArgument>> node;
};

struct PlaceholderArguments {
  std::string name{};
  std::optional<std::uint64_t> ndim{};
  // Entries absent in the list are left to the data.
  std::optional<std::vector<std::optional<typing::LatexExprRef>>> shape{};
  std::optional<DictKeysArgument> dict_keys{};
  DtypeArgument dtype;
  bool jagged = false;
  std::optional<bool> partial_dict{};
  std::optional<std::string> latex{};
  std::optional<std::string> description{};
};

// The most axes an array placeholder may have: NumPy's own limit, far beyond any model, and
// small enough that whatever is made per axis stays small.
inline constexpr std::uint64_t kMaxPlaceholderDimensions = 64;
// MD 10 TooManyDimensions (empty call stack) when `ndim` is above the limit; checked before
// anything is made per axis, by the builders and by the reader.
std::optional<diagnostics::ModelError> check_placeholder_ndim(support::Symbol name,
                                                              std::uint64_t ndim);

// The representation first, then the data type; the first failure ends the call (empty call
// stack).
std::expected<Placeholder, diagnostics::ModelError> new_placeholder(
    typing::TypingEnv& env, const PlaceholderArguments& arguments);
std::expected<PlaceholderDtype, diagnostics::ModelError> placeholder_dtype_from_argument(
    const DtypeArgument& argument, typing::TypingEnv& env);

typing::Type placeholder_element_type(const PlaceholderDtype& dtype);
// The jagged flag, one dimension per axis and the element type of an array placeholder.
struct PlaceholderTensorLike {
  bool jagged = false;
  std::vector<typing::DimSpec> shape;
  typing::TypeRef element;
};
PlaceholderTensorLike placeholder_tensor_like(const PlaceholderRepr::Array& array,
                                              const PlaceholderDtype& dtype);
typing::Type placeholder_type(const Placeholder& placeholder);

// `Placeholder(name="x", ndim=0, dtype=Scalar(Float), jagged=false, )`.
std::string placeholder_repr(const Placeholder& placeholder);

void debug_fmt(support::DebugWriter& w, const PlaceholderDtype& dtype);
void debug_fmt(support::DebugWriter& w, const PlaceholderRepr& repr);
void debug_fmt(support::DebugWriter& w, const Placeholder& placeholder);

}  // namespace bq::model
