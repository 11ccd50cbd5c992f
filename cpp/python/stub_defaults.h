// Defaults that the type stubs show where the text signature shows "..." (binding/api_records.h):
// each is the value the entry applies when the argument is omitted, built as the Python object
// a caller would pass and rendered by binding/default_text.h.
#pragma once

#include <Python.h>

#include "binding/api_records.h"
#include "python/api_hints.h"

namespace bq::python {

PyObject* problem_sense_default_value();  // ProblemSense.MINIMIZE
PyObject* graph_vertex_default_value();   // DataType.NATURAL
PyObject* zero_default_value();           // 0
PyObject* max_iter_default_value();       // the detection settings' default `max_iter`

// `sense` of `Problem` and `Problem.define`, qualified by the module of `ProblemSense`.
inline constexpr binding::StubDefault kProblemSenseDefault{.value = &problem_sense_default_value,
                                                           .qualifier = &hints::kProblemSense};
// `dtype` of the `Graph` builders: natural vertices.
inline constexpr binding::StubDefault kGraphVertexDefault{.value = &graph_vertex_default_value};
// `ndim` of the `Length` and `Dim` builders: a scalar.
inline constexpr binding::StubDefault kScalarNdimDefault{.value = &zero_default_value};
inline constexpr binding::StubDefault kMaxIterDefault{.value = &max_iter_default_value};

}  // namespace bq::python
