// Read-only views of a constraint: the parts of a family's comparison function, the sense,
// the two sides and the whole defining expression, for both kinds of body.
#pragma once

#include <optional>

#include "ast/located.h"
#include "model/constraint.h"

namespace bq::model {

// The parts of a family's function, borrowed from it.
struct FamilyFunctionParts {
  const ast::PatternRef<ast::TypedPhase>& pattern;
  const ast::Comparison<ast::TypedPhase>& comparison;
  const typing::Type& lambda_type;
  const ast::TypedExt& lambda_ext;
  const std::optional<typing::TypeRef>& type_hint;
};

FamilyFunctionParts constraint_function_body(const typing::ComparisonFunctionExpression& function);
// At the span of the comparison's operator.
ast::Located<ConstraintSense> constraint_sense_of(
    const typing::ComparisonFunctionExpression& function);
ast::Located<ConstraintSense> constraint_sense(const Constraint& constraint);

// The left (right) side: of a family, the function from the same parameters to that side.
typing::ExprRef constraint_left(const Constraint& constraint);
typing::ExprRef constraint_right(const Constraint& constraint);
// The comparison itself, or a family's function.
typing::ExprRef constraint_expression(const Constraint& constraint);

}  // namespace bq::model
