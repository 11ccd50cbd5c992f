// Debug form of the error of values that cannot enter a model.
#include "ast/conversion_error.h"
#include "ast/debug/debug_forms.h"
#include "ast/debug/form_writing.h"

namespace bq::ast {
namespace {

using debug_detail::named;
using E = ConversionError;

// Visitor with one overload for each alternative of the variant; std::visit does not compile if an
// alternative has no overload that accepts it. It holds the writer by reference, so it must not
// outlive the call that made it.
struct ConversionErrorForm {
  DebugWriter& w;
  void operator()(const E::CouldNotConvertValue& e) const {
    named(w, "CouldNotConvertValue", "from", e.from, "to", e.to);
  }
  void operator()(const E::ValueOutOfRange& e) const {
    named(w, "ValueOutOfRange", "value", e.value, "range", e.range);
  }
  // Has no fields to write, so the name alone is the form.
  void operator()(const E::JaggedArrayDepthUndetermined&) const {
    w.unit("JaggedArrayDepthUndetermined");
  }
  void operator()(const E::ShapeError& e) const {
    debug_detail::unnamed(w, "ShapeError", e.description);
  }
  void operator()(const E::InvalidConstraintSense& e) const {
    debug_detail::unnamed(w, "InvalidConstraintSense", e.op);
  }
  void operator()(const E::UnsupportedComparisonOperatorOnCategoryLabel& e) const {
    named(w, "UnsupportedComparisonOperatorOnCategoryLabel", "operator", e.operator_);
  }
  void operator()(const E::CategoryLabelCannotBeConstrained& e) const {
    named(w, "CategoryLabelCannotBeConstrained", "name", e.name);
  }
  // Writes all three fields, including the operator and right operand that the user message leaves
  // out. The label is "operator" because the member's trailing underscore only avoids the C++
  // keyword.
  void operator()(const E::InvalidLogicalOperationInvolvingDecisionVariable& e) const {
    named(w, "InvalidLogicalOperationInvolvingDecisionVariable", "operator", e.operator_, "lhs",
          e.lhs, "rhs", e.rhs);
  }
  void operator()(const E::DivideByZero& e) const { named(w, "DivideByZero", "lhs", e.lhs); }
  void operator()(const E::OmmxCoefficientError& e) const {
    debug_detail::unnamed(w, "OmmxCoefficientError", e.description);
  }
};

}  // namespace

// Writes the stored alternative directly, with no record for the surrounding ConversionError.
void debug_fmt(DebugWriter& w, const ConversionError& error) {
  std::visit(ConversionErrorForm{w}, error.error);
}

}  // namespace bq::ast
