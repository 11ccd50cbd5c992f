/*
 * Turns a conversion error into the text a user reads, and builds such errors from other failures.
 * The name, title and template lookups read one constant table by the position of the alternative
 * in the variant, while the message is put together by visiting the stored alternative and
 * appending its own fields. The functions at the end wrap plain strings, shape error text, NaN and
 * coefficient failures into an alternative, ready for the message functions. Nothing is kept
 * between calls.
 */
#include "ast/conversion_error.h"

#include <array>
#include <utility>

namespace bq::ast {

namespace {

// Views of string literals, which live as long as the program, so the lookups can return them
// without an owner.
struct Entry {
  std::string_view name;
  std::string_view title;
  std::string_view message_template;
};

// Must list the alternatives in the order of `ConversionError::Variant`, because `position()` is
// the variant's index: position 1 is ValueOutOfRange in both. One entry too many does not compile,
// but a missing or swapped one does. The placeholders are plain text here; fmt_conversion_error
// writes the same wording in code, so a change of wording belongs in both places.
constexpr std::array<Entry, kConversionErrorVariantCount> kEntries = {{
    {"CouldNotConvertValue", "Could not convert value",
     "Could not convert value from {from} to {to}"},
    {"ValueOutOfRange", "Value out of range", "Value `{value}` is out of the valid range: {range}"},
    {"JaggedArrayDepthUndetermined", "Jagged array depth undetermined",
     "Could not determine the depth of the jagged array.\n\nPossible fix: ensure all sub-arrays "
     "have a consistent nesting depth."},
    {"ShapeError", "Invalid array shape",
     "Invalid array shape while constructing an array: {0}.\n\nPossible fix: ensure the data "
     "matches the declared shape."},
    {"InvalidConstraintSense", "Invalid comparison operator for a constraint",
     "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `{}`"},
    {"UnsupportedComparisonOperatorOnCategoryLabel", "Ordering comparison on category labels",
     "The comparison operator `{}` is not supported for category-label values.\n\nOnly `==` and "
     "`!=` are allowed."},
    {"CategoryLabelCannotBeConstrained", "Category label used in a constraint",
     "The category label `{name}` cannot be used in a constraint"},
    {"InvalidLogicalOperationInvolvingDecisionVariable", "Non-scalar comparison operand",
     "Invalid comparison involving an operand of type `{lhs}`.\n\nComparison operands in this "
     "position must be scalar values."},
    {"DivideByZero", "Division by zero", "Division by zero: `{lhs} / 0`"},
    {"OmmxCoefficientError", "Invalid OMMX coefficient",
     "Invalid coefficient for the OMMX instance: {0}.\n\nThe instance format stores each "
     "coefficient as a finite, non-zero number.\n\nPossible fix: look for NaN or infinite values "
     "in the instance data, and for constant parts of the model's expressions that evaluate to "
     "NaN, infinity, or exactly zero."},
}};

}  // namespace

// The code comes from the type of the stored alternative, not from its index, so reordering the
// variant leaves the codes unchanged.
std::uint32_t ConversionError::code() const {
  return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::code; }, error);
}

// `at` throws std::out_of_range for a position past the last entry; the two lookups below do the
// same.
std::string_view conversion_error_variant_name(std::size_t position) {
  return kEntries.at(position).name;
}
std::string_view conversion_error_title(std::size_t position) {
  return kEntries.at(position).title;
}
std::string_view conversion_error_template(std::size_t position) {
  return kEntries.at(position).message_template;
}

// Appends to `out` and keeps what it already holds, so a caller can write a prefix first.
void fmt_conversion_error(std::string& out, const ConversionError& error) {
  using E = ConversionError;
  std::visit(
      [&](const auto& e) {
        using V = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<V, E::CouldNotConvertValue>) {
          out += "Could not convert value from " + e.from + " to " + e.to;
        } else if constexpr (std::is_same_v<V, E::ValueOutOfRange>) {
          out += "Value `" + e.value + "` is out of the valid range: " + e.range;
        } else if constexpr (std::is_same_v<V, E::JaggedArrayDepthUndetermined>) {
          // The one message without fields, taken straight from the table; the index 2 has to
          // follow this alternative if the order changes.
          out += kEntries[2].message_template;
        } else if constexpr (std::is_same_v<V, E::ShapeError>) {
          out += "Invalid array shape while constructing an array: " + e.description +
                 ".\n\nPossible fix: ensure the data matches the declared shape.";
        } else if constexpr (std::is_same_v<V, E::InvalidConstraintSense>) {
          out +=
              "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but "
              "got `";
          out += comparison_op_symbol(e.op);
          out += '`';
        } else if constexpr (std::is_same_v<V, E::UnsupportedComparisonOperatorOnCategoryLabel>) {
          out += "The comparison operator `";
          out += comparison_op_symbol(e.operator_);
          out +=
              "` is not supported for category-label values.\n\nOnly `==` and `!=` are "
              "allowed.";
        } else if constexpr (std::is_same_v<V, E::CategoryLabelCannotBeConstrained>) {
          out += "The category label `" + e.name + "` cannot be used in a constraint";
        } else if constexpr (std::is_same_v<V,
                                            E::InvalidLogicalOperationInvolvingDecisionVariable>) {
          // Only the left operand's text is shown; `operator_` and `rhs` stay out of the message
          // but still count in equality.
          out += "Invalid comparison involving an operand of type `" + e.lhs +
                 "`.\n\nComparison operands in this position must be scalar values.";
        } else if constexpr (std::is_same_v<V, E::DivideByZero>) {
          out += "Division by zero: `" + e.lhs + " / 0`";
        } else {
          // Whatever has no branch above lands here, today only OmmxCoefficientError. A new
          // alternative needs its own branch: one with a `description` would compile and get this
          // text.
          out += "Invalid coefficient for the OMMX instance: " + e.description +
                 ".\n\nThe instance format stores each coefficient as a finite, non-zero "
                 "number.\n\nPossible fix: look for NaN or infinite values in the instance data, "
                 "and for constant parts of the model's expressions that evaluate to NaN, "
                 "infinity, or exactly zero.";
        }
      },
      error.error);
}

std::string conversion_error_message(const ConversionError& error) {
  std::string out;
  fmt_conversion_error(out, error);
  return out;
}

ConversionError could_not_convert(std::string from, std::string to) {
  return ConversionError::CouldNotConvertValue{std::move(from), std::move(to)};
}

// Drops the kind and keeps the description: "ShapeError/Kind: bad rows" leaves "Kind: bad rows"
// after the prefix, the separator is found at 4, and the text from 6 on is "bad rows".
ConversionError conversion_error_from_shape_error(std::string_view display_text) {
  constexpr std::string_view prefix = "ShapeError/";
  if (display_text.size() >= prefix.size() && display_text.starts_with(prefix)) {
    const std::string_view rest = display_text.substr(prefix.size());
    // The first ": " ends the kind, so later colons stay in the description.
    const std::size_t sep = rest.find(": ");
    if (sep != std::string_view::npos) {
      return ConversionError::ShapeError{std::string(rest.substr(sep + 2))};
    }
  }
  // Text without the prefix or the separator is kept whole, so no detail is lost.
  return ConversionError::ShapeError{std::string(display_text)};
}

// Reads as "Could not convert value from the float `nan` to a number a model can hold".
ConversionError nan_conversion_error() {
  return ConversionError::CouldNotConvertValue{"the float `nan`", "a number a model can hold"};
}

// NaN is the only double that differs from itself, so infinities pass through unchanged.
std::expected<double, ConversionError> checked_model_number(double value) {
  if (value != value) return std::unexpected(nan_conversion_error());
  return value;
}

ConversionError conversion_error_from_coefficient_error(CoefficientError error) {
  switch (error) {
    case CoefficientError::Zero:
      return ConversionError::OmmxCoefficientError{"the coefficient is zero"};
    case CoefficientError::Infinite:
      return ConversionError::OmmxCoefficientError{"the coefficient is infinite"};
    case CoefficientError::NaN:
      // Leaves the switch for the return below, which also gives every path a result.
      break;
  }
  return ConversionError::OmmxCoefficientError{"the coefficient is NaN"};
}

}  // namespace bq::ast
