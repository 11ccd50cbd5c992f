// One constraint of a problem compiled against the instance data: its comparison evaluated
// once (a scalar, a stream against a scalar, arrays element by element, or a family over its
// domain, whose body is evaluated as a whole), its instances registered under its name for
// stable ids, and all of them kept as one compiled family that writes their OMMX constraints.
#pragma once

#include <memory>

#include "compiler/namespace/constraint/constraint_namespace.h"
#include "compiler/problem/compiled_family.h"
#include "evaluation/comparison_family.h"
#include "evaluation/name_resolver.h"
#include "model/constraint.h"
#include "values/value_conversion.h"

namespace bq::compiler {

// The instances in instance order, each with the id the namespace gave it, the oriented
// difference of its sides and its equality, the name, the OMMX subscript and one "forall.{i}"
// parameter per subscript position holding the JSON text of that item. Dictionary comparisons
// are refused before anything is evaluated (CE 7, "Dictionary constraints are not yet
// supported in OMMX compiler"). Evaluation failures come first, then a namespace refusal (the
// ConstraintNamespaceError variant), then a side that cannot become an OMMX function (a
// non-finite coefficient: the conversion error, with an empty call stack). Registrations made
// before a failure stay.
// What a compile shares between its constraints, each part optional: `domains` and `bodies`
// keep the domain and the lowered body of the family compiled last, for the next (one
// compile's); `label_texts`, the state's labels' texts, names a family's labels by position.
struct ConstraintCompileShared {
  evaluation::FamilyDomainMemo* domains = nullptr;
  evaluation::FamilyBodyMemo* bodies = nullptr;
  const LabelTextTable* label_texts = nullptr;
};

values::EvalResult<std::shared_ptr<CompiledFamily>> compile_constraints(
    const evaluation::SharedNameResolver& resolver, ConstraintNamespace& constraints,
    const model::Constraint& constraint, const ConstraintCompileShared& shared = {});

// The payload of a comparison value; an `Error` value gives its error; any other kind fails
// with "Could not convert value from {kind} to Comparison".
using values::value_into_comparison;

}  // namespace bq::compiler
