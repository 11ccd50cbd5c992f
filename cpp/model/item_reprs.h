// The Python representations of decision variables and named expressions (placeholders and
// category labels have theirs next to their records). Names and texts are written as quoted
// string literals; every field is followed by ", " where the form says so.
#pragma once

#include <string>

#include "diagnostics/records/held_record.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"

namespace bq::model {

// `DecisionVariable(name="x", kind=BINARY, shape=, lower_bound=0, upper_bound=1, )`: the shape's
// sizes (or `keys=` with the key specification), both bounds, then `latex=` and `description=`
// when present.
std::string decision_var_repr(const DecisionVar& var);

// `NamedExpr(name="n", definition=x * x)`, then `, latex=`, `, description=` and
// `, save_in_ommx=true` when present.
std::string named_expr_repr(const NamedExpr& item);

// The declarations as errors hold them: printed by their representations above, with their
// own debug forms.
diagnostics::HeldRef decision_var_record(const DecisionVar& var);
diagnostics::HeldRef placeholder_record(const Placeholder& placeholder);

}  // namespace bq::model
