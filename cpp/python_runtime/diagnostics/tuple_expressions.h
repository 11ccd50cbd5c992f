// The elements of a Python tuple as expressions, for arguments that accept a tuple of
// expressions. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "binding/ref.h"
#include "diagnostics/records/argument_error.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {

// Converts the elements in order with `extract` (which returns std::optional<Expr>, with a
// Python error set when the element is not an expression). At the first element that fails,
// that error is dropped and InvalidTupleOfExpressions (TE 601) naming the element's position
// and type is raised instead; the remaining elements are not looked at.
template <class Expr, class Extract>
std::optional<std::vector<Expr>> collect_tuple_expressions(PyObject* tuple, Extract extract) {
  const Py_ssize_t size = PyTuple_GET_SIZE(tuple);
  std::vector<Expr> expressions;
  expressions.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* element = PyTuple_GET_ITEM(tuple, i);
    std::optional<Expr> expression = extract(element);
    if (expression) {
      expressions.push_back(std::move(*expression));
      continue;
    }
    PyErr_Clear();
    std::string type_name = "<unknown>";
    binding::Ref name = binding::Ref::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(element)), "__name__"));
    const char* text = name && PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
    if (text != nullptr) type_name = text;
    PyErr_Clear();
    raise_argument_error({diagnostics::ArgumentErrorMessage::InvalidTupleOfExpressions{
        std::move(type_name), static_cast<std::uint64_t>(i)}});
    return std::nullopt;
  }
  return expressions;
}

}  // namespace bq::python
