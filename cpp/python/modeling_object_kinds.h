// The kinds of modelling objects that `is_same` compares as model values before it falls back
// to comparing expressions: problems and constraints (whose classes register a comparison
// here), then decision variables and placeholders.
#pragma once

#include <Python.h>

#include <optional>

namespace bq::python {

// Whether two objects are the same model value: nullopt, with no error pending, when either
// is not of the kind (or cannot be read at the moment).
using SameKindComparison = std::optional<bool> (*)(PyObject* a, PyObject* b);

struct ModelingObjectKinds {
  SameKindComparison problems = nullptr;
  SameKindComparison constraints = nullptr;
};
ModelingObjectKinds& modeling_object_kinds();

}  // namespace bq::python
