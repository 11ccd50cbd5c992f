// The evaluations construction runs on the state it is building: sizes as natural numbers and
// bound or key expressions as values.
#pragma once

#include <cstdint>

#include "evaluation/name_resolver.h"
#include "typing/type_terms.h"
#include "values/value.h"

namespace bq::compiler {

values::EvalResult<std::uint64_t> evaluate_natural(const evaluation::SharedNameResolver& resolver,
                                                   const typing::ExprRef& expr);
values::EvalResult<values::Value> evaluate_value(const evaluation::SharedNameResolver& resolver,
                                                 const typing::ExprRef& expr);

}  // namespace bq::compiler
