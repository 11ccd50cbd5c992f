// Comprehensions passed to the package's reductions, to the problem's `Constraint` and to
// `genarray` and `gendict`, turned into chains of model-building calls (`stream`, `map`,
// `flat_map`, `filter`) over lambdas of the loop variables. Each operation takes the list
// comprehension or generator expression node (its parts already rewritten and located in the
// user's file) and its range (`comprehension_range`), and returns new nodes, or nothing with
// the located syntax error raised.
#pragma once

#include <Python.h>

#include <optional>

#include "binding/ref.h"
#include "python/decorated_api/desugar_state.h"

namespace bq::python {

// The range of a comprehension argument of `call`: its node's, except for a generator
// expression that is the call's only argument and has no parentheses of its own, whose node
// takes in the call's parentheses: it runs from its element to the end of its last clause.
std::optional<FileRange> comprehension_range(const DesugarState& state, PyObject* call,
                                             PyObject* comprehension);

// A comprehension as a domain stream D and an element lambda L over the loop variables:
// `sum(e for i in I if c for j in J)` is summed as map(L, stream(D)).
struct LoweredComprehension {
  binding::Ref domain;
  binding::Ref element;
};
std::optional<LoweredComprehension> lower_comprehension(DesugarState& state,
                                                        PyObject* comprehension,
                                                        const FileRange& range);

// The call that replaces `genarray(<comprehension>)` or `gendict(<comprehension>)`: its callee
// (the package function through the alias) and positional arguments (the element lambda and
// the iterable or the filtered domain). The call itself takes the comprehension's range.
struct GeneratorCall {
  binding::Ref callee;
  binding::Ref arguments;  // a list
};
std::optional<GeneratorCall> lower_array_generator(DesugarState& state, PyObject* comprehension,
                                                   const FileRange& range);
std::optional<GeneratorCall> lower_dict_generator(DesugarState& state, PyObject* comprehension,
                                                  const FileRange& range);

}  // namespace bq::python
