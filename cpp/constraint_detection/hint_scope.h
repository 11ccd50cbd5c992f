// Hints whose every variable is bound. A hint describes its variables and big-M instances by
// expressions over the binders of its sums (a family's conditions) and of the constraint it
// names (a family's element pattern). The rules of a run also pair a constraint family, or a
// subscript, with a variable bound in some other sum of the model: the e-graph knows that
// variable belongs to the family's domain, but outside its own sum it stands for nothing. A
// source whose subscripts name such a variable names no instance, and a description that
// mentions one outside its binder names no variable; neither can be compiled.
#pragma once

#include <optional>

#include "constraint_detection/detection_records.h"

namespace bq::constraint_detection {

// The hint with the sources under which everything it mentions is bound (a source's own
// expressions closed, the descriptions closed over their binders and the source's pattern),
// or none when no source is left.
std::optional<ConstraintHint> scoped_hint(ConstraintHint hint);

}  // namespace bq::constraint_detection
