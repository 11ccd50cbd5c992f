// A detected hint left out of a compile, apart from the hint compiler: what compiles a problem
// hands these on without taking in what compiles the hints.
#pragma once

#include <optional>
#include <string>

#include "ast/constraint_hint_name.h"
#include "values/value.h"

namespace bq::compiler {

// A detected hint that could not be compiled: detection's fault, never the model's, so the hint
// is left out and the compile goes on; the caller reports it (a warning in Python).
struct DroppedHint {
  std::optional<std::string> constraint;  // the constraint it names; none: the run itself failed
  std::optional<ast::ConstraintHintName> kind;  // none: the run itself failed
  values::EvalError error;  // with `EvalConstraintHint` and `EvalConstraintHints` on its stack
};

}  // namespace bq::compiler
