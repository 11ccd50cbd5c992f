/*
 * Turns Python arguments into the C++ values the API works with: unsigned integers, axis lists,
 * text, callables and shapes. Failure is reported by an empty optional or false, and in most cases
 * a Python exception is left set for the caller to pass on. The converters that try several
 * readings of one object clear the error of a rejected reading before going on. The forms for
 * optional arguments treat an absent argument and None alike: they succeed and leave the output as
 * it was.
 */
#include "python/argument_converters.h"

#include <utility>

#include "binding/arguments.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::Ref;

// Unlike `extract_u64`, a failure leaves no exception set, so the caller is free to try another
// reading of the object.
std::optional<std::uint64_t> axis_number(PyObject* object) {
  auto value = extract_u64(object);
  if (!value) PyErr_Clear();
  return value;
}

}  // namespace

// True with `value` still empty means "not given", so callers must test the return value for
// failure and not the optional.
bool extract_optional_u64_argument(binding::Argument argument,
                                   std::optional<std::uint64_t>& value) {
  PyObject* object = argument.object();
  if (object == nullptr || object == Py_None) return true;
  value = extract_u64(object);
  if (!value) binding::note_while_processing(argument);
  return value.has_value();
}

bool check_callable_argument(binding::Argument argument) {
  if (check_callable(argument.object())) return true;
  binding::note_while_processing(argument);
  return false;
}

// `PyNumber_Index` takes ints and objects with `__index__`, so 2.0 is refused with a TypeError. A
// negative number gets past it and fails in the next conversion.
std::optional<std::uint64_t> extract_u64(PyObject* object) {
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return std::nullopt;
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The error marker equals 2^64 - 1, which is also a valid result; only a pending exception tells
  // the two apart.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::optional<AxisList> extract_axis(PyObject* object, CallSite& site) {
  if (auto single = axis_number(object)) return AxisList{ast::located(*single, site.span())};
  // Strings are sequences too, so they are excluded by hand. An empty sequence passes and gives an
  // empty axis list.
  if (!PyUnicode_Check(object) && PySequence_Check(object)) {
    Ref items = Ref::steal(PySequence_Fast(object, ""));
    if (items) {
      AxisList axes;
      bool all = true;
      for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()) && all; ++k) {
        auto axis = axis_number(PySequence_Fast_GET_ITEM(items.get(), k));
        if (axis) axes.push_back(ast::located(*axis, site.span()));
        all = axis.has_value();
      }
      if (all) return axes;
    }
    // Drops the error of a failed `PySequence_Fast`, so that the one raised below is the only one
    // reported.
    PyErr_Clear();
  }
  raise_argument_error(
      {diagnostics::ArgumentErrorMessage::InvalidAxes{repr_or_unrepresentable(object)}});
  return std::nullopt;
}

bool extract_optional_axis(binding::Argument axis, CallSite& site, std::optional<AxisList>& axes) {
  PyObject* object = axis.object();
  if (object == nullptr || object == Py_None) return true;
  axes = extract_axis(object, site);
  if (!axes) binding::note_while_processing(axis);
  return axes.has_value();
}

bool check_callable(PyObject* object) {
  if (PyCallable_Check(object)) return true;
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (!type_name) return false;
  raise_argument_error({diagnostics::ArgumentErrorMessage::NotACallable{std::move(*type_name)}});
  return false;
}

bool extract_optional_text(PyObject* object, std::optional<std::string>& text) {
  if (object == nullptr || object == Py_None) return true;
  text = binding::extract_text(object);
  return text.has_value();
}

std::optional<ExpressionTree> natural_literal(std::uint64_t n) {
  // The literal stores a signed 64-bit integer, so larger values are refused. No exception is set
  // in that case.
  if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  using Value = ast::LiteralValue<ast::LatexPhase>;
  ast::LatexExpr literal = ast::LatexExpr::Literal{
      ast::located(Value(Value::Integer{ast::located(static_cast<std::int64_t>(n)), {}})), {}};
  return ast::located_expr(std::move(literal));
}

std::optional<std::vector<ExpressionTree>> extract_shape(PyObject* object, CallSite& site) {
  // The integer 3 becomes a shape with one literal dimension. An integer that is negative or too
  // large falls through to the later readings.
  if (PyLong_Check(object) || PyIndex_Check(object)) {
    if (auto n = axis_number(object)) {
      if (auto literal = natural_literal(*n)) return std::vector<ExpressionTree>{*literal};
    }
  }
  if (const ExpressionTree* tree = expression_tree_if(object))
    return std::vector<ExpressionTree>{*tree};
  // One placeholder, decision variable or named expression is one dimension, not a sequence.
  if (ItemReference item = model_item_converters().item) {
    if (auto reference = item(object, site.span())) return std::vector<ExpressionTree>{*reference};
    // An empty result without an exception means the object is not a model item, and the sequence
    // reading follows; with an exception, the conversion stops.
    if (PyErr_Occurred()) return std::nullopt;
  }
  Ref items = binding::sequence_items(object);
  if (!items) return std::nullopt;
  std::vector<ExpressionTree> shape;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    // The first entry that fails abandons the whole shape. An empty sequence gives a shape with no
    // dimensions.
    auto entry = extract_expression_like(PySequence_Fast_GET_ITEM(items.get(), k), site);
    if (!entry) return std::nullopt;
    shape.push_back(std::move(*entry));
  }
  return shape;
}

// Meant for error messages, so a failing `__repr__` or text that cannot be encoded as UTF-8 yields
// a placeholder text and no exception.
std::string repr_or_unrepresentable(PyObject* object) {
  Ref repr = Ref::steal(PyObject_Repr(object));
  const char* utf8 = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return "<unrepresentable>";
  }
  const Py_ssize_t length = PyUnicode_GET_LENGTH(repr.get());
  // Length counts characters, not bytes, so the cut cannot split a UTF-8 sequence. A repr of 80
  // characters stays whole; one of 81 becomes 77 plus three dots, again 80.
  if (length <= 80) return utf8;
  Ref head = Ref::steal(PyUnicode_Substring(repr.get(), 0, 77));
  const char* cut = head ? PyUnicode_AsUTF8(head.get()) : nullptr;
  if (cut == nullptr) {
    PyErr_Clear();
    return "<unrepresentable>";
  }
  return std::string(cut) + "...";
}

}  // namespace bq::python
