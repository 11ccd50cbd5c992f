/*
 * Reads the caller's dict of fixed variables in two stages: the extract functions turn Python
 * objects into name and value pairs, and fixed_variables_to_map then interns the names into a hash
 * map. A value is tried as a float first and as a dict second, and a number meets the same NaN
 * check whether it fixes a whole variable or one element. Errors are raised where they are found,
 * and the empty optional passes up from there.
 */
#include "python_runtime/fixed_variables.h"

#include "ast/conversion_error.h"
#include "binding/arguments.h"
#include "binding/dict_walk.h"
#include "binding/extract.h"
#include "diagnostics/eval_input_error.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/subscript_item.h"

namespace bq::python {
namespace {

using diagnostics::EvalInputErrorMessage;

// The interpreter's float conversion (float, int, bool, __float__, __index__); its own error
// is discarded.
std::optional<double> float_value(PyObject* object) {
  const double number = PyFloat_AsDouble(object);
  // -1.0 is also a legitimate result, so the pending error decides: the int -1 gives -1.0, while a
  // str gives nothing.
  if (number == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return number;
}

// The number itself, or TE 500 for NaN.
bool check_number(double number) {
  auto checked = ast::checked_model_number(number);
  if (checked) return true;
  raise_conversion_error(checked.error());
  return false;
}

// Raises `Error` naming the type of `object`, or the error raised while reading that name.
template <class Error>
void raise_naming_type(PyObject* object) {
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (type_name) raise_eval_input_error({Error{std::move(*type_name)}});
}

std::optional<containers::Subscript> subscript_from_key(PyObject* key) {
  containers::Subscript subscript;
  // The key (1, 2) gives a subscript of two items and the empty tuple one of none; a key that is
  // no tuple gives a single item.
  if (PyTuple_Check(key)) {
    const Py_ssize_t size = PyTuple_GET_SIZE(key);
    subscript.items.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t k = 0; k < size; ++k) {
      std::optional<containers::SubscriptItem> item =
          extract_subscript_item(PyTuple_GET_ITEM(key, k));
      // The error of a bad element stays as extract_subscript_item raised it, unlike that of a
      // lone key, which is replaced below.
      if (!item) return std::nullopt;
      subscript.items.push_back(std::move(*item));
    }
    return subscript;
  }
  std::optional<containers::SubscriptItem> item = extract_subscript_item(key);
  if (!item) {
    PyErr_Clear();
    raise_naming_type<EvalInputErrorMessage::FixedVariableInvalidKey>(key);
    return std::nullopt;
  }
  subscript.items.push_back(std::move(*item));
  return subscript;
}

std::optional<FixedVariableValue> partial_assignment(PyObject* dict) {
  FixedVariableValue::Partial partial;
  const bool complete = binding::walk_dict(dict, [&](PyObject* key, PyObject* value) {
    std::optional<double> number = float_value(value);
    if (!number) {
      raise_naming_type<EvalInputErrorMessage::FixedVariableValueNotNumeric>(value);
      return false;
    }
    std::optional<containers::Subscript> subscript = subscript_from_key(key);
    if (!subscript || !check_number(*number)) return false;
    // The keys 1 and (1,) both give a subscript of one item, so the later of the two overwrites
    // the earlier.
    partial.values.insert_or_assign(std::move(*subscript), *number);
    return true;
  });
  if (!complete) return std::nullopt;
  return FixedVariableValue{std::move(partial)};
}

}  // namespace

std::optional<FixedVariableValue> extract_fixed_variable_value(PyObject* object) {
  // Trying the float first means that a dict subclass with __float__ becomes a Scalar, and True
  // becomes 1.0.
  if (std::optional<double> number = float_value(object)) {
    if (!check_number(*number)) return std::nullopt;
    return FixedVariableValue{FixedVariableValue::Scalar{*number}};
  }
  if (PyDict_Check(object)) return partial_assignment(object);
  raise_naming_type<EvalInputErrorMessage::FixedVariableInvalidValue>(object);
  return std::nullopt;
}

std::optional<ExtractedFixedVariables> extract_fixed_variables_dict(PyObject* object) {
  return binding::extract_text_keyed_dict<FixedVariableValue>(object,
                                                              &extract_fixed_variable_value);
}

std::optional<ExtractedFixedVariables> extract_fixed_variables_argument(
    binding::Argument argument) {
  PyObject* object = argument.object();
  // The engaged optional with no entries means success; an empty optional would mean a raised
  // error.
  if (object == nullptr || object == Py_None) return ExtractedFixedVariables{};
  std::optional<ExtractedFixedVariables> entries = extract_fixed_variables_dict(object);
  if (!entries) binding::note_while_processing(argument);
  return entries;
}

// Taken by value so that the values can be moved out of the entries; a caller that still needs
// them must pass a copy.
FixedVariablesMap fixed_variables_to_map(ExtractedFixedVariables entries) {
  FixedVariablesMap map;
  map.reserve(entries.size());
  for (auto& [name, value] : entries)
    map.insert_or_assign(support::Symbol::intern(name), std::move(value));
  return map;
}

}  // namespace bq::python
