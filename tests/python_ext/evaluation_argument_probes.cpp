// Probes of the readers of the compiling entry points' arguments (`instance_data`,
// `fixed_variables`, `constraint_detection`), which have no public caller yet. Each reads its
// argument as an entry point would and returns what the compiler would receive, as Python
// values.
#include <Python.h>

#include <variant>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "python_runtime/detection_option.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/fixed_variables.h"
#include "python_runtime/instance_data.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

// Tests for presence, not for zero: a setting of 0 comes back as the int 0 and an absent one as
// None. As None is returned as an object, a null result can only mean failure.
PyObject* optional_int(const std::optional<std::uint64_t>& value) {
  if (!value) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*value);
}

// The extension's own class, so that its objects are recognised.
PyTypeObject* config_class() {
  // Importing by name yields the already loaded extension when there is one, so the class is the
  // same object that the tests use to make their configs.
  Ref module = Ref::steal(PyImport_ImportModule("brevanquist._brevanquist"));
  if (!module) return nullptr;
  Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), "ConstraintDetectionConfig"));
  if (!cls) return nullptr;
  // `cls` drops its reference on return, so the caller gets a borrowed pointer and must not
  // release it.
  return reinterpret_cast<PyTypeObject*>(cls.get());  // the module keeps it alive
}

// constraint_detection_probe(constraint_detection=None): the settings the compiler would get,
// as (max_iter, max_hints, [hint codes], match_limit, ban_length, disabled).
constexpr Parameter kDetection{"constraint_detection", binding::kPositionalOrKeyword,
                               binding::kOptional};
constexpr Signature kDetectionProbe{"constraint_detection_probe", kOnly<kDetection>};
// The class is fetched before the argument is read because the reader needs it to recognise a
// config object. An import failure is therefore reported ahead of a bad argument.
PyObject* constraint_detection_probe(const Arguments<kOnly<kDetection>>& bound) {
  PyTypeObject* cls = config_class();
  if (cls == nullptr) return nullptr;
  auto config = python::extract_constraint_detection_argument(bound[kDetection], cls);
  if (!config) return nullptr;
  Ref hints = Ref::steal(PyList_New(0));
  if (!hints) return nullptr;
  for (auto hint : config->constraint_hints) {
    // Hints are returned as the numeric values of their enumerators, in the order the config holds
    // them, so renumbering the enum changes what tests see.
    Ref code = Ref::steal(PyLong_FromLong(static_cast<long>(hint)));
    if (!code || PyList_Append(hints.get(), code.get()) < 0) return nullptr;
  }
  Ref max_iter = Ref::steal(optional_int(config->max_iter));
  Ref max_hints = Ref::steal(optional_int(config->max_hints));
  // Both values are checked together after conversion; Py_BuildValue below must not be given a
  // null object.
  if (!max_iter || !max_hints) return nullptr;
  // The O format adds references of its own, so the Refs can release theirs on return. The casts
  // match the K format, which reads an unsigned long long from the variable arguments, where no
  // conversion takes place.
  return Py_BuildValue("(OOOKKO)", max_iter.get(), max_hints.get(), hints.get(),
                       static_cast<unsigned long long>(config->match_limit),
                       static_cast<unsigned long long>(config->ban_length),
                       config->disabled ? Py_True : Py_False);
}

// Columns are left out, so a call written on one line gives the same number twice, as in ("f.py",
// 7, 7). A span that is not real gives None.
PyObject* span_lines_value(const ast::SrcSpan& span) {
  const ast::RealSrcSpan* real = span.get_if();
  if (real == nullptr) Py_RETURN_NONE;
  return Py_BuildValue("(sKK)", real->filename.c_str(), real->start.line, real->end.line);
}

// instance_data_probe(instance_data): the compiler's map as {name: (object, span)}, the span
// (file, first line, last line) being that of the calling line.
constexpr Parameter kInstanceData{"instance_data"};
constexpr Signature kInstanceDataProbe{"instance_data_probe", kOnly<kInstanceData>};
PyObject* instance_data_probe(const Arguments<kOnly<kInstanceData>>& bound) {
  auto entries = python::extract_instance_data_argument(bound[kInstanceData]);
  if (!entries) return nullptr;
  // The call site is captured while the calling Python frame is still running this probe. The
  // entries are moved into the map and must not be read afterwards.
  const python::InstanceDataMap map =
      python::instance_data_to_map(std::move(*entries), python::capture_frame_call_site());
  Ref result = Ref::steal(PyDict_New());
  if (!result) return nullptr;
  for (const auto& [name, entry] : map) {
    Ref span = Ref::steal(span_lines_value(entry.source));
    if (!span) return nullptr;
    // The tuple holds the very object stored in the map, not a copy, so a test can compare by
    // identity. PyTuple_Pack adds its own references, which keep the object alive after the map is
    // destroyed.
    Ref pair = Ref::steal(PyTuple_Pack(2, entry.value.get(), span.get()));
    const std::string_view text = name.text();
    // The length is passed explicitly because a string_view need not end in a null character.
    Ref key =
        Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!pair || !key || PyDict_SetItem(result.get(), key.get(), pair.get()) < 0) return nullptr;
  }
  return result.release();
}

// Builds a tuple because the result serves as a dict key in fixed_value and so must be hashable.
// Items 0 and "a" give (0, "a"); a subscript without items gives ().
PyObject* subscript_value(const containers::Subscript& subscript) {
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(subscript.items.size())));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < subscript.items.size(); ++k) {
    const containers::SubscriptItem& item = subscript.items[k];
    PyObject* value = item.is_integer() ? PyLong_FromLongLong(item.as_integer())
                                        : PyUnicode_FromStringAndSize(
                                              item.as_string().data(),
                                              static_cast<Py_ssize_t>(item.as_string().size()));
    if (value == nullptr) return nullptr;
    // PyTuple_SET_ITEM takes over the reference to `value`, so no Ref holds it; releasing it here
    // as well would free it twice. If a later item fails, the Ref on the tuple releases the items
    // already stored.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), value);
  }
  return tuple.release();
}

// The result's type shows which alternative was held: a float for a scalar, a dict for a partial
// assignment. A partial assignment without entries still gives an empty dict.
PyObject* fixed_value(const python::FixedVariableValue& fixed) {
  if (const auto* scalar = std::get_if<python::FixedVariableValue::Scalar>(&fixed.value))
    return PyFloat_FromDouble(scalar->value);
  Ref values = Ref::steal(PyDict_New());
  if (!values) return nullptr;
  // std::get throws unless the variant holds Partial, so a further alternative would need its own
  // branch above this loop.
  for (const auto& [subscript, number] :
       std::get<python::FixedVariableValue::Partial>(fixed.value).values) {
    Ref key = Ref::steal(subscript_value(subscript));
    Ref value = Ref::steal(PyFloat_FromDouble(number));
    if (!key || !value || PyDict_SetItem(values.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return values.release();
}

// fixed_variables_probe(fixed_variables=None): the compiler's map as {name: number} for a
// whole variable and {name: {subscript tuple: number}} for a partial assignment.
constexpr Parameter kFixedVariables{"fixed_variables", binding::kPositionalOrKeyword,
                                    binding::kOptional};
constexpr Signature kFixedVariablesProbe{"fixed_variables_probe", kOnly<kFixedVariables>};
// The reader validates the argument and the conversion then builds the map; an empty result of the
// first step ends the probe with the reader's error. A variable x fixed to 2 comes back as {"x":
// 2.0}, and x fixed to 2 at subscript (0, 1) as {"x": {(0, 1): 2.0}}.
PyObject* fixed_variables_probe(const Arguments<kOnly<kFixedVariables>>& bound) {
  auto entries = python::extract_fixed_variables_argument(bound[kFixedVariables]);
  if (!entries) return nullptr;
  const python::FixedVariablesMap map = python::fixed_variables_to_map(std::move(*entries));
  Ref result = Ref::steal(PyDict_New());
  if (!result) return nullptr;
  for (const auto& [name, fixed] : map) {
    const std::string_view text = name.text();
    Ref key =
        Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    Ref value = Ref::steal(fixed_value(fixed));
    // PyDict_SetItem does not take over references, so `key` and `value` release theirs after each
    // round. The null tests come first because it must not be given null objects.
    if (!key || !value || PyDict_SetItem(result.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return result.release();
}

// Constructed when the test module is loaded, these objects hand the three probes to the registry;
// the functions have no other use in this namespace.
RegisterProbe constraint_detection_probe_record(
    function<&constraint_detection_probe, kDetectionProbe>());
RegisterProbe instance_data_probe_record(function<&instance_data_probe, kInstanceDataProbe>());
RegisterProbe fixed_variables_probe_record(
    function<&fixed_variables_probe, kFixedVariablesProbe>());

}  // namespace
}  // namespace bq::testing
