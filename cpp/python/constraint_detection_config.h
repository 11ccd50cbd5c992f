// The class `ConstraintDetectionConfig`: immutable settings of constraint-hint detection,
// passed as `constraint_detection` to the compiling entry points, and the readers of its
// arguments.
#pragma once

#include <Python.h>

#include <optional>

#include "binding/class_description.h"
#include "python_runtime/detection_option.h"

namespace bq::python {

extern binding::ClassDescription constraint_detection_config_class;

// A new object of `type` (the class, as the constructor receives it) holding `config`; nullptr
// with the allocation error set.
PyObject* new_constraint_detection_config_object(PyTypeObject* type,
                                                 ConstraintDetectionConfig config);

// One item of `constraint_hints`: a `ConstraintHintName` member, or a string naming one in any
// letter case ("onehot", "one-hot", "one_hot", "sos1", "sos-1", "sos_1"). Another string raises
// UnknownConstraintHintName (CE 603, ValueError), another object InvalidConstraintHintName
// (CE 604).
std::optional<constraint_detection::ConstraintHintName> extract_constraint_hint_name(
    PyObject* object);

// The `constraint_detection` argument of an entry point (see
// extract_constraint_detection_argument).
std::optional<ConstraintDetectionConfig> constraint_detection_argument(binding::Argument argument);

}  // namespace bq::python
