// One constraint of a problem compiled against the instance data: its comparison evaluated
// once (a scalar, a stream against a scalar, arrays element by element, or a family over its
// domain), its instances registered under its name for stable ids, and each instance turned
// into an OMMX constraint.
#pragma once

#include "compiler/problem/constraint_instances.h"
#include "evaluation/name_resolver.h"
#include "model/constraint.h"

namespace bq::compiler {

// Dictionary comparisons are refused before anything is evaluated (CE 7, "Dictionary
// constraints are not yet supported in OMMX compiler"). Registrations made before a failure
// stay.
values::EvalResult<CompiledConstraints> compile_constraints(
    const evaluation::SharedNameResolver& resolver, ConstraintNamespace& constraints,
    const model::Constraint& constraint);

// The payload of a comparison value; an `Error` value gives its error; any other kind fails
// with "Could not convert value from {kind} to Comparison".
values::EvalResult<values::Comparison> value_into_comparison(values::Value value);

}  // namespace bq::compiler
