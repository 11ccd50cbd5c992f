// Probe of the conversion of arithmetic functions into OMMX functions: a function written as
// nested tuples, ("DecVar", id), ("Integer", n), ("Float", x), (unary name, f) and (binary
// name, f, g) with the operator names of the expression tree ("Neg", "Add", "Pow", ...), is
// combined by the generic binary operation and converted; the result is the encoded OMMX
// function, or ValueError with "TE <code>: <message>".
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "ommx/encode.h"
#include "ommx/messages.h"
#include "probe_registry.h"
#include "values/function_arith.h"
#include "values/function_to_ommx.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::Parameter;
using binding::Signature;
using values::FunctionRepr;

// Tries the values 0 to Count - 1 in turn, so the accepted texts are exactly what name_of returns
// for them. No match gives nullopt without a Python error, which lets read_function try the unary
// names first and then the binary ones.
template <class Op, int Count, class Name>
std::optional<Op> operator_named(std::string_view text, Name name_of) {
  for (int i = 0; i < Count; ++i) {
    if (name_of(static_cast<Op>(i)) == text) return static_cast<Op>(i);
  }
  return std::nullopt;
}

// Reads the tree depth first; nullopt means that a Python error is set. For ("Add", ("DecVar", 1),
// ("Integer", 2)) the first operand becomes dec_var(1), "Add" is found among the binary names, the
// second operand becomes the constant 2, and function_binary_op joins the two.
std::optional<FunctionRepr> read_function(PyObject* tree) {
  if (!PyTuple_Check(tree) || PyTuple_GET_SIZE(tree) < 2 ||
      !PyUnicode_Check(PyTuple_GET_ITEM(tree, 0))) {
    PyErr_SetString(PyExc_TypeError, "a function is a tuple (name, operands...)");
    return std::nullopt;
  }
  const std::string_view name = PyUnicode_AsUTF8(PyTuple_GET_ITEM(tree, 0));
  PyObject* first = PyTuple_GET_ITEM(tree, 1);
  if (name == "DecVar") {
    const unsigned long long id = PyLong_AsUnsignedLongLong(first);
    // The failure value of the call is the largest unsigned 64-bit number, which is also a
    // possible id, so only the error indicator tells them apart. A negative id ends here with
    // OverflowError.
    if (PyErr_Occurred()) return std::nullopt;
    return FunctionRepr::dec_var(id);
  }
  if (name == "Integer") {
    const long long n = PyLong_AsLongLong(first);
    if (PyErr_Occurred()) return std::nullopt;
    return FunctionRepr::constant(numbers::Number::integer(n));
  }
  if (name == "Float") {
    const double x = PyFloat_AsDouble(first);
    if (PyErr_Occurred()) return std::nullopt;
    return FunctionRepr::constant(numbers::Number::floating(x));
  }
  // The operand is read before the operator name is looked up, so an error inside the operand is
  // reported ahead of an unknown outer name.
  auto operand = read_function(first);
  if (!operand) return std::nullopt;
  if (auto unary = operator_named<ast::UnaryNumericOp, ast::kUnaryNumericOpCount>(
          name, ast::unary_numeric_op_name)) {
    return FunctionRepr::unary(*unary, std::move(*operand));
  }
  auto binary = operator_named<ast::BinaryNumericOp, ast::kBinaryNumericOpCount>(
      name, ast::binary_numeric_op_name);
  // A binary name with the wrong number of operands shares the error of an unknown name: ("Add",
  // f) has size 2, not 3.
  if (!binary || PyTuple_GET_SIZE(tree) != 3) {
    PyErr_Format(PyExc_ValueError, "unknown function form %s", std::string(name).c_str());
    return std::nullopt;
  }
  auto rhs = read_function(PyTuple_GET_ITEM(tree, 2));
  if (!rhs) return std::nullopt;
  return values::function_binary_op(*binary, std::move(*operand), std::move(*rhs));
}

constexpr Parameter kFunction{"function"};
constexpr Signature kFunctionSignature{"function_to_ommx_bytes", binding::kOnly<kFunction>};

PyObject* function_to_ommx_bytes(const binding::Arguments<binding::kOnly<kFunction>>& bound) {
  auto f = read_function(bound[kFunction].object());
  if (!f) return nullptr;
  auto converted = values::function_to_ommx(std::move(*f));
  if (!converted) {
    const std::string text = "TE " + std::to_string(converted.error().code()) + ": " +
                             ast::conversion_error_message(converted.error());
    PyErr_SetString(PyExc_ValueError, text.c_str());
    return nullptr;
  }
  const std::string encoded = ommx::v1::encode(ommx::to_message(*converted));
  // The length is passed along because the encoded message is binary and may contain zero bytes.
  return PyBytes_FromStringAndSize(encoded.data(), static_cast<Py_ssize_t>(encoded.size()));
}

RegisterProbe function_to_ommx_record(
    binding::function<&function_to_ommx_bytes, kFunctionSignature>());

}  // namespace
}  // namespace bq::testing
