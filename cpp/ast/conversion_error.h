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
    static constexpr std::uint32_t code = 500;
    std::string from;
    std::string to;
    bool operator==(const CouldNotConvertValue&) const = default;
  };
  struct ValueOutOfRange {
    static constexpr std::uint32_t code = 501;
    std::string value;
    std::string range;
    bool operator==(const ValueOutOfRange&) const = default;
  };
  struct JaggedArrayDepthUndetermined {
    static constexpr std::uint32_t code = 502;
    bool operator==(const JaggedArrayDepthUndetermined&) const = default;
  };
  struct ShapeError {
    static constexpr std::uint32_t code = 503;
    std::string description;
    bool operator==(const ShapeError&) const = default;
  };
  struct InvalidConstraintSense {
    static constexpr std::uint32_t code = 504;
    ComparisonOp op;
    bool operator==(const InvalidConstraintSense&) const = default;
  };
  struct UnsupportedComparisonOperatorOnCategoryLabel {
    static constexpr std::uint32_t code = 505;
    ComparisonOp operator_;
    bool operator==(const UnsupportedComparisonOperatorOnCategoryLabel&) const = default;
  };
  struct CategoryLabelCannotBeConstrained {
    static constexpr std::uint32_t code = 506;
    std::string name;
    bool operator==(const CategoryLabelCannotBeConstrained&) const = default;
  };
  struct InvalidLogicalOperationInvolvingDecisionVariable {
    static constexpr std::uint32_t code = 507;
    std::string operator_;
    std::string lhs;
    std::string rhs;
    bool operator==(const InvalidLogicalOperationInvolvingDecisionVariable&) const = default;
  };
  struct DivideByZero {
    static constexpr std::uint32_t code = 508;
    std::string lhs;
    bool operator==(const DivideByZero&) const = default;
  };
  struct OmmxCoefficientError {
    static constexpr std::uint32_t code = 509;
    std::string description;
    bool operator==(const OmmxCoefficientError&) const = default;
  };

  // Each alternative declares its catalogue code (TE 500-509), whatever its position.
  using Variant =
      std::variant<CouldNotConvertValue, ValueOutOfRange, JaggedArrayDepthUndetermined, ShapeError,
                   InvalidConstraintSense, UnsupportedComparisonOperatorOnCategoryLabel,
                   CategoryLabelCannotBeConstrained,
                   InvalidLogicalOperationInvolvingDecisionVariable, DivideByZero,
                   OmmxCoefficientError>;
  Variant error;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> ConversionError(V&& v)
      : error(std::forward<V>(v)) {}  // NOLINT(implicit)

  std::size_t position() const { return error.index(); }
  std::uint32_t code() const;

  bool operator==(const ConversionError&) const = default;
};

inline constexpr std::size_t kConversionErrorVariantCount =
    std::variant_size_v<ConversionError::Variant>;

// Static text of each variant, by position.
std::string_view conversion_error_variant_name(std::size_t position);
std::string_view conversion_error_title(std::size_t position);
std::string_view conversion_error_template(std::size_t position);

// The message: the variant's template with its fields filled in.
void fmt_conversion_error(std::string& out, const ConversionError& error);
std::string conversion_error_message(const ConversionError& error);

// CouldNotConvertValue: "could not convert <from> to <to>".
ConversionError could_not_convert(std::string from, std::string to);

// From the display text of an array shape error ("ShapeError/<Kind>: <description>").
ConversionError conversion_error_from_shape_error(std::string_view display_text);

// NaN cannot enter a model: "the float `nan`" cannot become "a number a model can hold".
ConversionError nan_conversion_error();
// The number unchanged, or nan_conversion_error() for NaN.
std::expected<double, ConversionError> checked_model_number(double value);

enum class CoefficientError : std::uint8_t { Zero, Infinite, NaN };
ConversionError conversion_error_from_coefficient_error(CoefficientError error);

}  // namespace bq::ast
