// The rewrite of a decorated function's definition, in place, in one walk over its nodes (each
// after the nodes it holds): every node is moved to the user's file, builder calls assigned to
// a variable get the variable's name as their first argument, and comprehensions passed to the
// package's reductions, to `Constraint`, `genarray` and `gendict` become model-building calls.
// The decorators are removed and the body first imports the package under the state's alias.
#pragma once

#include <Python.h>

#include "python/decorated_api/desugar_state.h"

namespace bq::python {

// Returns false with the first error raised (a located syntax error, or the interpreter's);
// nothing of the function may then run.
bool rewrite_decorated_function(DesugarState& state, PyObject* function_def);

}  // namespace bq::python
