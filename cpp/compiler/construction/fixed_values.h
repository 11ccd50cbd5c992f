// The values given for a decision variable through `fixed_variables`, checked against its
// domain (not against its bounds: OMMX checks those when the variable is emitted).
#pragma once

#include "compiler/dvar/domain.h"
#include "compiler/dvar/fixed_value.h"
#include "values/value.h"

namespace bq::compiler {

// The fixed values by subscript. A single value fits only a variable without dimensions or
// keys; each subscripted value must lie in the domain.
values::EvalResult<FixedValues> check_fixed_value(support::Symbol name,
                                                  const DecisionVarDomain& domain,
                                                  FixedValue fixed);

}  // namespace bq::compiler
