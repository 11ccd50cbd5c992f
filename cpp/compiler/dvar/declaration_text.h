// The text of a decision-variable declaration shown by the call-stack item of its
// registration: DecisionVariable(name="x", kind=BINARY, shape=, lower_bound=0, upper_bound=1, ).
#pragma once

#include <string>

#include "model/parameters/decision_variable.h"

namespace bq::compiler {

std::string decision_var_declaration_text(const model::DecisionVar& var);

}  // namespace bq::compiler
