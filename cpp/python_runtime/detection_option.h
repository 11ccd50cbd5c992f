// The object layout of the `ConstraintDetectionConfig` class and the reading of the
// `constraint_detection` argument of the compiling entry points. The class itself is the
// extension's; the readers take its class object, so that the test-only module can hand them
// the extension's class. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>

#include "binding/arguments.h"
#include "binding/instance.h"
#include "constraint_detection/detection_config.h"

namespace bq::python {

using constraint_detection::ConstraintDetectionConfig;

// Immutable: no method changes the settings, so readers need no borrow.
using ConstraintDetectionConfigObject = binding::ImmutableInstance<ConstraintDetectionConfig>;

// The value of `constraint_detection` (never None): an instance of `config_class` (or of a
// subclass) gives a copy of its settings, a bool (NumPy's included) the evaluation default for
// true and the disabled settings for false. Anything else raises
// InvalidConstraintDetectionConfig (CE 605) naming the `__name__` of its type.
std::optional<ConstraintDetectionConfig> extract_constraint_detection_option(
    PyObject* object, PyTypeObject* config_class);

// The argument as the entry points receive it: absent or None gives the evaluation default; a
// failure carries the note naming its parameter ("while processing 'constraint_detection'").
std::optional<ConstraintDetectionConfig> extract_constraint_detection_argument(
    binding::Argument argument, PyTypeObject* config_class);

}  // namespace bq::python
