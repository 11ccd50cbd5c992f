// The elementwise `lhs op rhs` of an array with an array of its shape or with a scalar, when
// every element of both sides is a simple sum term (a data array, a variable family, a number,
// a variable, or such a combination itself): a lazy array that gives its elements' records
// directly (simple_term_source.h), combined on the records, besides their values. Sums over it
// then take its records in blocks instead of building a function per element.
#pragma once

#include <optional>

#include "ast/operators.h"
#include "ast/rc.h"
#include "containers/delayed_array.h"
#include "typing/evidence/operator_dicts.h"
#include "values/value.h"

namespace bq::values {

// Nothing when a side is neither a record source of the other's shape nor a scalar with a
// record; `element` is the case of the elements (the scalar case, else nothing either). The
// array's values are those of the general elementwise operation under `element`.
std::optional<containers::DelayedArray<Value>> combined_term_array(
    const ast::Rc<typing::BinaryNumericDict>& element, ast::BinaryNumericOp op, const Value& lhs,
    const Value& rhs);

// The elementwise `-a` of an array of records (one an element, or several): a lazy array that
// gives its elements' records, negated, besides their values (those of the general elementwise
// negation under `element`). Nothing when the array gives no records or `element` is not the
// scalar case.
std::optional<containers::DelayedArray<Value>> negated_term_array(
    const ast::Rc<typing::UnaryNumericDict>& element, const Value& operand);

class SumRecordsSource;

// The records of an array that combined_term_array made of `+` or `-`, each element's as
// sum_records_source.h gives them (false for an element that is a simple term); null for other
// arrays. `chains` tells whether each element's function is the sum of its records itself (no
// difference inside), which a sum over the array then takes as they are.
const SumRecordsSource* combined_records(const containers::DelayedArray<Value>& array,
                                         bool& chains);

// Whether arrays of records are made and summed as records (the default). Turned off, array
// operations and their sums take the general path, which tests compare the records with.
bool term_arrays_enabled();
void set_term_arrays_enabled(bool enabled);

}  // namespace bq::values
