// The class `Constraint`: one constraint definition, typed against the namespace of the
// problem that built it, with the span of the building call. Objects are immutable; adding one
// to a problem shares its definition with the problem.
#pragma once

#include <Python.h>

#include "ast/located.h"
#include "binding/class_description.h"
#include "binding/instance.h"
#include "model/constraint.h"
#include "model/constraint_definitions.h"

namespace bq::python {

// The definition, located at the `Problem.Constraint` call that made it.
using ConstraintPayload = ast::Located<model::Constraint>;
using ConstraintObject = binding::ImmutableInstance<model::SharedConstraint>;

extern binding::ClassDescription constraint_class;

// A new `Constraint` object holding `constraint` (new reference), or nullptr with the error.
// Moved from: a row's definition is moved once, into the cell the object holds.
PyObject* new_constraint_object(ConstraintPayload&& constraint);
// An object holding a definition a problem holds too.
PyObject* new_constraint_object(model::SharedConstraint constraint);

// The definition a `Constraint` object holds, or nullptr (no error set) for other objects.
const ConstraintPayload* constraint_payload_if(PyObject* object);
// Its cell, to be shared, or nullptr (no error set) for other objects.
const model::SharedConstraint* shared_constraint_if(PyObject* object);

}  // namespace bq::python

// A row of a loop (`p += p.Constraint(...)`) makes a constraint and drops it once it is added:
// the blocks of dead ones are kept for the next.
namespace bq::binding {
template <>
inline constexpr bool kKeepsDeadBlocks<python::ConstraintObject> = true;
}  // namespace bq::binding
