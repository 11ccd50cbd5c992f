// The instances of a comparison with an array side: one per element in row-major order (the
// last index fastest), the element's index as the subscript, the other side an array of the
// same shape or one function repeated for every element. Arrays that give their elements'
// records (variable families, data arrays, arrays of records, planned `genarray`s) are read a
// block of records at a time; other elements as values read as functions. The failures are
// those of reading every element of the first array evaluated, then of the other side, as if
// each array were read whole before anything else. A jagged array against a scalar gives one
// instance per leaf, depth-first, its path the subscript (as the family over its `indices`).
#pragma once

#include "compiler/problem/family_builder.h"
#include "evaluation/family_batch.h"
#include "evaluation/name_resolver.h"
#include "model/constraint.h"

namespace bq::compiler {

// `array_left`: the array is the comparison's left side (and is then evaluated first).
values::EvalResult<void> array_vs_scalar(const evaluation::SharedNameResolver& resolver,
                                         const typing::ExprRef& array_side,
                                         const typing::ExprRef& scalar_side, bool array_left,
                                         FamilyBuilder& builder);

// Both sides arrays, of one shape (else CE 100, ShapeMismatch). Given a batch, two arrays too
// short for parts of their own may be left to it (evaluation/family_batch.h): the builder then
// takes their instances, and the comparison fails, when the batch is taken.
values::EvalResult<void> array_vs_array(const evaluation::SharedNameResolver& resolver,
                                        const model::SimpleComparison& comparison,
                                        FamilyBuilder& builder,
                                        evaluation::FamilyBatch* batch = nullptr);

}  // namespace bq::compiler
