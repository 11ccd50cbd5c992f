// The `shape` argument of the declaration builders: one axis given by a length or by one
// model value (an Expression or a declared item), or a sequence (never a `str`) with one entry
// per axis. Placeholders may leave an entry to the data with `None`; decision variables may not.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "binding/arguments.h"
#include "python/call_site_once.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

enum class AbsentShapeEntries : bool { kRefused, kAllowed };

// The entries in order (absent ones as nullopt), or nullopt with the Python error set
// ("Can't extract `str` to `Vec`" for a string, "'int' object is not a sequence" for a
// negative length).
std::optional<std::vector<std::optional<ExpressionTree>>> extract_shape_entries(
    PyObject* object, CallSite& site, AbsentShapeEntries absent);

// The `shape` of a placeholder builder: absent or `None` leave `shape` empty; a failure gets
// the note naming the parameter. Returns false with the error set.
bool read_placeholder_shape(binding::Argument argument, CallSite& site,
                            std::optional<std::vector<std::optional<ExpressionTree>>>& shape);

}  // namespace bq::python
