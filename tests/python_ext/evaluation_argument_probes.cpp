// Probes of the readers of the compiling entry points' arguments (`instance_data`,
// `fixed_variables`, `constraint_detection`), which have no public caller yet. Each reads its
// argument as an entry point would and returns what the compiler would receive, as Python
// values.
#include <Python.h>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "python_runtime/detection_option.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/instance_data.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::function;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

PyObject* optional_int(const std::optional<std::uint64_t>& value) {
  if (!value) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*value);
}

// The extension's own class, so that its objects are recognised.
PyTypeObject* config_class() {
  Ref module = Ref::steal(PyImport_ImportModule("brevanquist._brevanquist"));
  if (!module) return nullptr;
  Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), "ConstraintDetectionConfig"));
  if (!cls) return nullptr;
  return reinterpret_cast<PyTypeObject*>(cls.get());  // the module keeps it alive
}

// constraint_detection_probe(constraint_detection=None): the settings the compiler would get,
// as (max_iter, max_hints, [hint codes], match_limit, ban_length, disabled).
constexpr Parameter kDetectionParameters[] = {
    {"constraint_detection", binding::kPositionalOrKeyword, binding::kOptional}};
constexpr Signature kDetectionProbe{"constraint_detection_probe", kDetectionParameters};
PyObject* constraint_detection_probe(const BoundArguments& bound) {
  PyTypeObject* cls = config_class();
  if (cls == nullptr) return nullptr;
  auto config = python::extract_constraint_detection_argument(bound[0], cls);
  if (!config) return nullptr;
  Ref hints = Ref::steal(PyList_New(0));
  if (!hints) return nullptr;
  for (auto hint : config->constraint_hints) {
    Ref code = Ref::steal(PyLong_FromLong(static_cast<long>(hint)));
    if (!code || PyList_Append(hints.get(), code.get()) < 0) return nullptr;
  }
  Ref max_iter = Ref::steal(optional_int(config->max_iter));
  Ref max_hints = Ref::steal(optional_int(config->max_hints));
  if (!max_iter || !max_hints) return nullptr;
  return Py_BuildValue("(OOOKKO)", max_iter.get(), max_hints.get(), hints.get(),
                       static_cast<unsigned long long>(config->match_limit),
                       static_cast<unsigned long long>(config->ban_length),
                       config->disabled ? Py_True : Py_False);
}

PyObject* span_value(const ast::SrcSpan& span) {
  const ast::RealSrcSpan* real = span.get_if();
  if (real == nullptr) Py_RETURN_NONE;
  return Py_BuildValue("(sKK)", real->filename.c_str(), real->start.line, real->end.line);
}

// instance_data_probe(instance_data): the compiler's map as {name: (object, span)}, the span
// (file, first line, last line) being that of the calling line.
constexpr Parameter kInstanceDataParameters[] = {{"instance_data"}};
constexpr Signature kInstanceDataProbe{"instance_data_probe", kInstanceDataParameters};
PyObject* instance_data_probe(const BoundArguments& bound) {
  auto entries = python::extract_instance_data_argument(bound[0]);
  if (!entries) return nullptr;
  const python::InstanceDataMap map =
      python::instance_data_to_map(std::move(*entries), python::capture_frame_call_site());
  Ref result = Ref::steal(PyDict_New());
  if (!result) return nullptr;
  for (const auto& [name, entry] : map) {
    Ref span = Ref::steal(span_value(entry.source));
    if (!span) return nullptr;
    Ref pair = Ref::steal(PyTuple_Pack(2, entry.value.get(), span.get()));
    const std::string_view text = name.text();
    Ref key =
        Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!pair || !key || PyDict_SetItem(result.get(), key.get(), pair.get()) < 0) return nullptr;
  }
  return result.release();
}

RegisterProbe constraint_detection_probe_record(
    function<&constraint_detection_probe, kDetectionProbe>());
RegisterProbe instance_data_probe_record(function<&instance_data_probe, kInstanceDataProbe>());

}  // namespace
}  // namespace bq::testing
