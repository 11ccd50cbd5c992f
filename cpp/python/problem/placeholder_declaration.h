// Declaring a placeholder in a namespace from converted builder arguments: every check of the
// declaration, then the registration under its name; shared by the builders of `Problem` and
// by `Namespace.Placeholder`.
#pragma once

#include <Python.h>

#include "model/namespace.h"
#include "model/parameters/placeholder.h"

namespace bq::python {

// A new `Placeholder` object holding the declared placeholder, or nullptr with the model
// error raised (nothing is registered then).
PyObject* declare_placeholder(model::Namespace& ns, const model::PlaceholderArguments& arguments,
                              const ast::SrcSpan& call);

}  // namespace bq::python
