/*
 * Builds the Python objects for the stubs' defaults: the sense and the iteration limit are read
 * from the settings that define them and so follow a change there, while the vertex kind and the
 * zero are written out here.
 */
#include "python/stub_defaults.h"

#include <cstdint>

#include "constraint_detection/detection_config.h"
#include "python/enumerations.h"
#include "python/problem/problem_object.h"

namespace bq::python {

PyObject* problem_sense_default_value() {
  return enumeration_member(problem_sense_class,
                            static_cast<std::uint8_t>(ProblemSettings{}.sense));
}

PyObject* graph_vertex_default_value() { return data_type_member(ast::ScalarKind::Natural); }

PyObject* zero_default_value() { return PyLong_FromUnsignedLongLong(0); }

PyObject* max_iter_default_value() {
  return PyLong_FromUnsignedLongLong(constraint_detection::kDefaultMaxIter);
}

}  // namespace bq::python
