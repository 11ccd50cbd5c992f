// The road shared by `Problem.define` and `Problem.update`: a decorated function is not called
// as written. Its source is read through `inspect`, dedented and parsed with the interpreter's
// `ast`, rewritten (builder calls named after their variables, comprehensions over model
// objects made into model-building calls), moved to the user's lines and columns, compiled and
// executed in the scopes of the code applying the decorator; the function it defines is then
// called with the `Problem` itself and the model items its further parameters name.
#pragma once

#include <Python.h>

#include <optional>
#include <string>

#include "python/problem/problem_object.h"

namespace bq::python {

// Runs `function` (callable) against `problem`, whose exclusive borrow the caller hands over
// in `borrow`: it is released once the parameters are matched, before the user's code runs,
// and on every failure. Returns the function's `__name__`, or nullopt with the Python error
// set (the road's catalogue errors, or whatever the interpreter or the body raised).
std::optional<std::string> desugar_problem_function(PyObject* problem, PyObject* function,
                                                    BorrowedPayload<ProblemPayload> borrow);

}  // namespace bq::python
