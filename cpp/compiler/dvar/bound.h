// The evaluated lower or upper bound of a decision variable: one number for every element, an
// array or a dictionary of numbers read element by element, or one number per element of the
// variable's domain computed from a function of the subscript. With the bound of one element
// and the checks a pair of bounds must pass.
#pragma once

#include <expected>
#include <variant>
#include <vector>

#include "compiler/dvar/domain.h"
#include "ommx/decision_variable.h"
#include "values/value.h"
#include "values/value_conversion.h"

namespace bq::compiler {

struct DecisionVarBound {
  // A number, an array or a dictionary of numbers, as the value conversion makes it.
  values::EvaluatedBound value;
};

// The bound-defining function evaluated at every element of `domain`, in flat-index order.
struct DomainBound {
  DecisionVarDomain domain;
  std::vector<numbers::Number> numbers;
};

using AnyBound = std::variant<DecisionVarBound, DomainBound>;

// The function at one subscript: a one-component subscript is passed as that component, any
// other as a tuple. An `Error` result is returned as its error; a non-number aborts (bounds
// are typed as numbers).
values::EvalResult<numbers::Number> eval_bound_function_at(const values::Lam& function,
                                                           SubscriptView subscript);
// The function at every element of the domain; the first failure ends the walk.
values::EvalResult<DomainBound> eval_bound_function(const values::Lam& function,
                                                    const DecisionVarDomain& domain,
                                                    std::uint64_t element_count);

// A function value goes through the domain, and so does an array of numbers of the variable's
// shape, read at once; any other value through the value conversion (target "bound").
values::EvalResult<AnyBound> bound_from_value(values::Value value, const DecisionVarDomain& domain,
                                              std::uint64_t element_count);

// The bound of one element as a float. A subscript the bound does not cover fails with the
// namespace error SubscriptOutOfRange ("bound given for the variable"), as a compiler error;
// an element whose evaluation failed fails with that failure.
values::EvalResult<double> eval_bound_at(const AnyBound& bound, std::string_view name,
                                         SubscriptView subscript);
// The same for the element of flat index `k` of the domain the bound was evaluated over.
values::EvalResult<double> eval_bound_at_element(const AnyBound& bound, std::string_view name,
                                                 std::uint64_t k, SubscriptView subscript);

// The bound pair as OMMX admits it, or the namespace error BoundError with the OMMX text.
values::EvalResult<ommx::Bound> check_bound(double lower, double upper);

}  // namespace bq::compiler
