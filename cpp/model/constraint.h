// Constraints: one comparison, or a family of comparisons over the elements of a domain
// stream given as a comparison function. Built unregistered; a problem registers them by name.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "ast/located.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/held_record.h"
#include "model/constraint_name.h"
#include "model/single_comparison.h"
#include "support/rare_text.h"
#include "typing/views/function_views.h"
#include "typing/views/stream_view.h"

namespace bq::support {
class ChunkedText;
}

namespace bq::model {

struct ComparisonFamily {
  typing::StreamExpression domain;
  typing::ComparisonFunctionExpression body;
};

struct ConstraintBody {
  std::variant<SimpleComparison, ComparisonFamily> node;  // Simple, Family
};

struct Constraint {
  ConstraintName name;  // a loop's names held in the constraint's own cell
  ConstraintBody body;
  support::RareText description;  // mostly none: a pointer in each of many rows
};

// The comparison check comes first (MD 7, nothing typed), then the single comparison.
std::expected<Constraint, diagnostics::ModelError> new_single_constraint(
    typing::TypingEnv& env, std::string name, std::optional<std::string> description,
    const typing::LatexExprRef& comparison);

// The two steps of new_stream_expression, for a reader that checks the domain before it reads
// the function: the domain as a stream whose elements may index a constraint, then the
// family over it.
typing::TypingResult<typing::StreamExpression> constraint_family_domain(
    typing::TypingEnv& env, const typing::LatexExprRef& domain);
typing::TypingResult<Constraint> new_constraint_family(typing::TypingEnv& env,
                                                       typing::StreamExpression domain,
                                                       const typing::LatexExprRef& function,
                                                       std::string name,
                                                       std::optional<std::string> description);

// A family: the domain as a stream whose elements may index a constraint (else TE 14
// "Constraint subscript" at the domain), then the function typed over its elements.
typing::TypingResult<Constraint> new_stream_expression(typing::TypingEnv& env,
                                                       const typing::LatexExprRef& domain,
                                                       const typing::LatexExprRef& function,
                                                       std::string name,
                                                       std::optional<std::string> description);

// The number of subscripts of a family: the components of a tuple pattern, else 1.
std::size_t family_subscript_count(const ComparisonFamily& family);

// `Constraint(name="c", sense=LESS_THAN_EQUAL, left=x + y, right=b)`, or with the lambda and
// `domain=` for a family; `description=` only when there is one.
std::string fmt_constraint(const Constraint& constraint);
// The same text appended to `out`.
void fmt_constraint_to(const Constraint& constraint, std::string& out);
// The same after `head` then `out`, for a text that becomes a Python string: a long side is
// written into the chunks of `head` as it is printed (ast::display_expr_to).
void fmt_constraint_to(const Constraint& constraint, support::ChunkedText& head, std::string& out);

// The constraint as the errors of registration hold it.
diagnostics::HeldRef constraint_record(const Constraint& constraint);

void debug_fmt(support::DebugWriter& w, const ComparisonFamily& family);
void debug_fmt(support::DebugWriter& w, const ConstraintBody& body);
void debug_fmt(support::DebugWriter& w, const Constraint& constraint);

}  // namespace bq::model
