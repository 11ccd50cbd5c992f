// Probe of the tree's operator vocabulary: the names of its unary numeric operators in code
// order, for the tests that check every one has its spelling in Python.
#include <Python.h>

#include <string_view>

#include "ast/operators.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "probe_registry.h"

namespace bq::testing {
namespace {

constexpr binding::Signature kUnaryNumericOpNames{"unary_numeric_op_names"};
PyObject* unary_numeric_op_names() {
  binding::Ref names = binding::Ref::steal(PyTuple_New(ast::kUnaryNumericOpCount));
  if (!names) return nullptr;
  for (int code = 0; code < ast::kUnaryNumericOpCount; ++code) {
    const std::string_view name = ast::unary_numeric_op_name(ast::kUnaryNumericOps[code]);
    PyObject* text = PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
    if (text == nullptr) return nullptr;
    PyTuple_SET_ITEM(names.get(), code, text);
  }
  return names.release();
}

RegisterProbe unary_numeric_op_names_record(
    binding::function<&unary_numeric_op_names, kUnaryNumericOpNames>());

}  // namespace
}  // namespace bq::testing
