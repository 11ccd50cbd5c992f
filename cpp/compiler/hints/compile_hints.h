// Detected constraint hints into OMMX hints. A hint speaks of the model: its constraint by a
// source (name and domain) and its variables and big-M constraints as descriptions over the
// source's binder names. For each hint the first source's compiled instances are walked one at
// a time (source_instances.h); each description is typed once, under the
// namespace's environment with the binder names, lowered once, and evaluated per instance
// with the binder names bound to that instance's values: the variables as the sum they stand
// for (a function whose terms are the variables), the big-M instances through
// constraint_instance_sets.h, closed over the binder names and resolved with their values. A record whose decision variables or big-M constraint ids repeat (x + x == 1)
// is no valid hint and is left out, as is a record equal to one already made. A variable set
// naming a side that detection loaded as a leaf of its own (`compact_sides`) is evaluated as
// that side, its compact sum read in bulk. Where the sum names a variable with a coefficient
// other than 1, the description is read through the general road of variable_description.h
// (typed per instance, closed over the binder names, evaluated into its set of ids): a
// variable named twice makes no record.
#pragma once

#include <span>
#include <vector>

#include "compiler/problem/compiler_record.h"
#include "constraint_detection/compact_sides.h"
#include "constraint_detection/detection_records.h"
#include "model/namespace.h"
#include "ommx/messages.h"
#include "values/value.h"

namespace bq::compiler {

// A failure carries `EvalConstraintHint` (the hint being compiled) and then
// `EvalConstraintHints` (their number).
// `constraints`: the compiled constraints, sorted by id; a hint whose set is its constraint's
// own side reads its variables from there when the function says the same.
values::EvalResult<ommx::v1::ConstraintHints> compile_constraint_hints(
    const Compiler& compiler, const model::Namespace& ns,
    std::vector<constraint_detection::ConstraintHint> hints,
    const constraint_detection::CompactSides& compact_sides,
    std::span<const ommx::v1::Constraint> constraints);

}  // namespace bq::compiler
