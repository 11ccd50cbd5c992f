// Probes of the binding kernel's functions: argument binding, the conversion note, the
// boundary guard and the module adders.
#include <Python.h>

#include <new>
#include <stdexcept>
#include <string>

#include "binding/arguments.h"
#include "binding/extract.h"
#include "binding/builders.h"
#include "binding/module_builder.h"
#include "binding/panic.h"
#include "binding/ref.h"
#include "probe_registry.h"

#include "support/internal_error.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::function;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

// bind_probe(count, label=None, *rest, flag, option=None): returns a dict of what was bound.
// `count` and each element of `rest` must be integers (through __index__); a bad `count`
// gets the "while processing" note, a bad element of `rest` does not.
constexpr Parameter kBindParameters[] = {{"count"},
                                         {"label", binding::kPositionalOrKeyword, kOptional},
                                         {"flag", kKeywordOnly},
                                         {"option", kKeywordOnly, kOptional}};
constexpr Signature kBindSignature{"bind_probe", kBindParameters, "rest"};

PyObject* bind_probe(const BoundArguments& bound) {
  Ref count = Ref::steal(PyNumber_Index(bound[0]));
  if (!count) {
    binding::note_while_processing("count");
    return nullptr;
  }
  for (PyObject* element : bound.rest()) {
    Ref index = Ref::steal(PyNumber_Index(element));
    if (!index) return nullptr;
  }
  Ref result = Ref::steal(PyDict_New());
  if (!result) return nullptr;
  for (std::size_t i = 0; i < kBindSignature.parameters.size(); ++i) {
    if (bound.given(i) &&
        PyDict_SetItemString(result.get(), kBindSignature.parameters[i].name, bound[i]) < 0) {
      return nullptr;
    }
  }
  Ref rest = Ref::steal(binding::rest_as_tuple(bound));
  if (!rest || PyDict_SetItemString(result.get(), "rest", rest.get()) < 0) return nullptr;
  return result.release();
}

// three_probe(a, b, c), optional_probe(a, b=None, c=None), no_parameter_probe() and
// keyword_probe(*, flag, option=...): return their arguments.
constexpr Parameter kThreeParameters[] = {{"a"}, {"b"}, {"c"}};
constexpr Signature kThreeSignature{"three_probe", kThreeParameters};
constexpr Parameter kOptionalParameters[] = {{"a"},
                                             {"b", binding::kPositionalOrKeyword, kOptional},
                                             {"c", binding::kPositionalOrKeyword, kOptional}};
constexpr Signature kOptionalSignature{"optional_probe", kOptionalParameters};
constexpr Signature kNoParameters{"no_parameter_probe"};
constexpr Parameter kKeywordParameters[] = {{"flag", kKeywordOnly},
                                            {"option", kKeywordOnly, kOptional, "..."}};
constexpr Signature kKeywordSignature{"keyword_probe", kKeywordParameters};

template <const Signature& Sig>
PyObject* echo_probe(const BoundArguments& bound) {
  const auto count = static_cast<Py_ssize_t>(Sig.parameters.size());
  Ref result = Ref::steal(PyTuple_New(count));
  if (!result) return nullptr;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* value = bound[static_cast<std::size_t>(i)];
    PyTuple_SET_ITEM(result.get(), i, Py_NewRef(value != nullptr ? value : Py_None));
  }
  return result.release();
}

// raise_cpp(kind, message=""): throws from C++ so that the boundary must catch it.
constexpr Parameter kRaiseParameters[] = {
    {"kind"}, {"message", binding::kPositionalOrKeyword, kOptional, "''"}};
constexpr Signature kRaiseSignature{"raise_cpp", kRaiseParameters};

PyObject* raise_cpp(const BoundArguments& bound) {
  const char* kind = PyUnicode_AsUTF8(bound[0]);
  if (kind == nullptr) return nullptr;
  const char* message = bound.given(1) ? PyUnicode_AsUTF8(bound[1]) : "";
  if (message == nullptr) return nullptr;
  const std::string k = kind;
  if (k == "runtime_error") throw std::runtime_error(message);
  if (k == "invariant") support::check_invariant(false, message);
  if (k == "abort") binding::abort_call(message);
  if (k == "bad_alloc") throw std::bad_alloc();
  if (k == "unknown") throw 42;
  if (k == "with_pending_error") {  // a Python error is pending when the C++ exception leaves
    PyErr_SetString(PyExc_ValueError, "pending before the throw");
    throw std::runtime_error(message);
  }
  Py_RETURN_NONE;
}

// add_probe(module, name, value): the module adder `add`.
constexpr Parameter kAddParameters[] = {{"module"}, {"name"}, {"value"}};
constexpr Signature kAddSignature{"add_probe", kAddParameters};

PyObject* add_probe(const BoundArguments& bound) {
  const char* name = PyUnicode_AsUTF8(bound[1]);
  if (name == nullptr) return nullptr;
  if (binding::add(bound[0], name, bound[2]) < 0) return nullptr;
  Py_RETURN_NONE;
}

// add_submodule_probe(parent, child): the submodule adder.
constexpr Parameter kSubmoduleParameters[] = {{"parent"}, {"child"}};
constexpr Signature kSubmoduleSignature{"add_submodule_probe", kSubmoduleParameters};

PyObject* add_submodule_probe(const BoundArguments& bound) {
  if (binding::add_submodule(bound[0], bound[1]) < 0) return nullptr;
  Py_RETURN_NONE;
}

// items_probe(items): the items of a sequence argument as a list.
// bool_probe(flag): a boolean argument, with the note when it is refused.
constexpr Parameter kItemsParameters[] = {{"items"}};
constexpr Signature kItemsSignature{"items_probe", kItemsParameters};
constexpr Parameter kFlagParameters[] = {{"flag"}};
constexpr Signature kFlagSignature{"bool_probe", kFlagParameters};

PyObject* items_probe(const BoundArguments& bound) {
  Ref items = binding::sequence_items(bound[0]);
  if (!items) {
    binding::note_while_processing("items");
    return nullptr;
  }
  return PySequence_List(items.get());
}

PyObject* bool_probe(const BoundArguments& bound) {
  const std::optional<bool> flag = binding::extract_bool(bound[0]);
  if (!flag) {
    binding::note_while_processing("flag");
    return nullptr;
  }
  return PyBool_FromLong(*flag);
}

RegisterProbe items_probe_record(function<&items_probe, kItemsSignature>());
RegisterProbe bool_probe_record(function<&bool_probe, kFlagSignature>());
RegisterProbe bind_probe_record(
    function<&bind_probe, kBindSignature>("Binds its arguments and returns them as a dict."));
RegisterProbe three_probe_record(function<&echo_probe<kThreeSignature>, kThreeSignature>());
RegisterProbe optional_probe_record(
    function<&echo_probe<kOptionalSignature>, kOptionalSignature>());
RegisterProbe no_parameter_probe_record(function<&echo_probe<kNoParameters>, kNoParameters>());
RegisterProbe keyword_probe_record(function<&echo_probe<kKeywordSignature>, kKeywordSignature>());
RegisterProbe raise_cpp_record(function<&raise_cpp, kRaiseSignature>());
RegisterProbe add_probe_record(function<&add_probe, kAddSignature>());
RegisterProbe add_submodule_probe_record(function<&add_submodule_probe, kSubmoduleSignature>());

}  // namespace
}  // namespace bq::testing
