// The error of values that cannot enter a model or an instance (catalogue codes 500-509 of
// the typing category). Plain data; the diagnostics layer maps it onto the catalogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "ast/operators.h"

namespace bq::ast {

struct ConversionError {
  struct CouldNotConvertValue {
    std::string from;
    std::string to;
    bool operator==(const CouldNotConvertValue&) const = default;
  };
  struct ValueOutOfRange {
    std::string value;
    std::string range;
    bool operator==(const ValueOutOfRange&) const = default;
  };
  struct JaggedArrayDepthUndetermined {
    bool operator==(const JaggedArrayDepthUndetermined&) const = default;
  };
  struct ShapeError {
    std::string description;
    bool operator==(const ShapeError&) const = default;
  };
  struct InvalidConstraintSense {
    ComparisonOp op;
    bool operator==(const InvalidConstraintSense&) const = default;
  };
  struct UnsupportedComparisonOperatorOnCategoryLabel {
    ComparisonOp operator_;
    bool operator==(const UnsupportedComparisonOperatorOnCategoryLabel&) const = default;
  };
  struct CategoryLabelCannotBeConstrained {
    std::string name;
    bool operator==(const CategoryLabelCannotBeConstrained&) const = default;
  };
  struct InvalidLogicalOperationInvolvingDecisionVariable {
    std::string operator_;
    std::string lhs;
    std::string rhs;
    bool operator==(const InvalidLogicalOperationInvolvingDecisionVariable&) const = default;
  };
  struct DivideByZero {
    std::string lhs;
    bool operator==(const DivideByZero&) const = default;
  };
  struct OmmxCoefficientError {
    std::string description;
    bool operator==(const OmmxCoefficientError&) const = default;
  };

  // Position = catalogue code - 500.
  using Variant =
      std::variant<CouldNotConvertValue, ValueOutOfRange, JaggedArrayDepthUndetermined, ShapeError,
                   InvalidConstraintSense, UnsupportedComparisonOperatorOnCategoryLabel,
                   CategoryLabelCannotBeConstrained,
                   InvalidLogicalOperationInvolvingDecisionVariable, DivideByZero,
                   OmmxCoefficientError>;
  Variant error;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  ConversionError(V&& v) : error(std::forward<V>(v)) {}  // NOLINT(implicit)

  std::size_t position() const { return error.index(); }
  std::uint32_t code() const { return 500 + static_cast<std::uint32_t>(error.index()); }

  bool operator==(const ConversionError&) const = default;
};

inline constexpr std::size_t kConversionErrorVariantCount = 10;

// Static text of each variant, by position.
std::string_view conversion_error_variant_name(std::size_t position);
std::string_view conversion_error_title(std::size_t position);
std::string_view conversion_error_template(std::size_t position);

// The message: the variant's template with its fields filled in.
void fmt_conversion_error(std::string& out, const ConversionError& error);
std::string conversion_error_message(const ConversionError& error);

// From the display text of an array shape error ("ShapeError/<Kind>: <description>").
ConversionError conversion_error_from_shape_error(std::string_view display_text);

// NaN cannot enter a model: "the float `nan`" cannot become "a number a model can hold".
ConversionError nan_conversion_error();
// The number unchanged, or nan_conversion_error() for NaN.
std::expected<double, ConversionError> checked_model_number(double value);

enum class CoefficientError : std::uint8_t { Zero, Infinite, NaN };
ConversionError conversion_error_from_coefficient_error(CoefficientError error);

}  // namespace bq::ast
