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

using binding::Argument;
using binding::Arguments;
using binding::function;
using binding::kKeywordOnly;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

// bind_probe(count, label=None, *rest, flag, option=None): returns a dict of what was bound.
// `count` and each element of `rest` must be integers (through __index__); a bad `count`
// gets the "while processing" note, a bad element of `rest` does not.
constexpr Parameter kBindCount{"count"};
constexpr Parameter kLabel{"label", binding::kPositionalOrKeyword, kOptional};
constexpr Parameter kFlag{"flag", kKeywordOnly};
constexpr Parameter kOption{"option", kKeywordOnly, kOptional};
constexpr ParameterList kBindParameters{kBindCount, kLabel, kFlag, kOption};
constexpr Signature kBindSignature{"bind_probe", kBindParameters, "rest"};

PyObject* bind_probe(const Arguments<kBindParameters>& bound) {
  Ref count = Ref::steal(PyNumber_Index(bound[kBindCount].object()));
  if (!count) {
    binding::note_while_processing(bound[kBindCount]);
    return nullptr;
  }
  for (PyObject* element : bound.rest()) {
    Ref index = Ref::steal(PyNumber_Index(element));
    if (!index) return nullptr;
  }
  Ref result = Ref::steal(PyDict_New());
  if (!result) return nullptr;
  for (Argument argument : bound.all()) {
    if (argument.given() &&
        PyDict_SetItemString(result.get(), argument.name(), argument.object()) < 0) {
      return nullptr;
    }
  }
  Ref rest = Ref::steal(binding::rest_as_tuple(bound));
  if (!rest || PyDict_SetItemString(result.get(), "rest", rest.get()) < 0) return nullptr;
  return result.release();
}

// three_probe(a, b, c), optional_probe(a, b=None, c=None), no_parameter_probe() and
// keyword_probe(*, flag, option=...): return their arguments in signature order.
constexpr Parameter kEchoA{"a"}, kEchoB{"b"}, kEchoC{"c"};
constexpr Parameter kOptionalB{"b", binding::kPositionalOrKeyword, kOptional};
constexpr Parameter kOptionalC{"c", binding::kPositionalOrKeyword, kOptional};
constexpr Parameter kEllipsisOption{"option", kKeywordOnly, kOptional, "..."};
constexpr ParameterList kThreeParameters{kEchoA, kEchoB, kEchoC};
constexpr Signature kThreeSignature{"three_probe", kThreeParameters};
constexpr ParameterList kOptionalParameters{kEchoA, kOptionalB, kOptionalC};
constexpr Signature kOptionalSignature{"optional_probe", kOptionalParameters};
constexpr ParameterList<0> kNoParameterList{};
constexpr Signature kNoParameters{"no_parameter_probe", kNoParameterList};
constexpr ParameterList kKeywordParameters{kFlag, kEllipsisOption};
constexpr Signature kKeywordSignature{"keyword_probe", kKeywordParameters};

template <const auto& List>
PyObject* echo_probe(const Arguments<List>& bound) {
  const auto count = static_cast<Py_ssize_t>(Arguments<List>::kParameters.size());
  Ref result = Ref::steal(PyTuple_New(count));
  if (!result) return nullptr;
  Py_ssize_t position = 0;
  for (Argument argument : bound.all()) {
    PyObject* value = argument.given() ? argument.object() : Py_None;
    PyTuple_SET_ITEM(result.get(), position++, Py_NewRef(value));
  }
  return result.release();
}

// order_probe(first, second, *, third=None): each argument read by its declaration, returned
// as (first, second, third). The list declares them in another order than the body reads
// them, so a read by position would return them shuffled.
constexpr Parameter kFirst{"first"}, kSecond{"second"};
constexpr Parameter kThird{"third", kKeywordOnly, kOptional};
constexpr ParameterList kOrderParameters{kSecond, kFirst, kThird};
constexpr Signature kOrderSignature{"order_probe", kOrderParameters};

PyObject* order_probe(const Arguments<kOrderParameters>& bound) {
  PyObject* third = bound[kThird].given() ? bound[kThird].object() : Py_None;
  return PyTuple_Pack(3, bound[kFirst].object(), bound[kSecond].object(), third);
}

// raise_cpp(kind, message=""): throws from C++ so that the boundary must catch it.
constexpr Parameter kRaiseKind{"kind"};
constexpr Parameter kMessage{"message", binding::kPositionalOrKeyword, kOptional, "''"};
constexpr ParameterList kRaiseParameters{kRaiseKind, kMessage};
constexpr Signature kRaiseSignature{"raise_cpp", kRaiseParameters};

PyObject* raise_cpp(const Arguments<kRaiseParameters>& bound) {
  const char* kind = PyUnicode_AsUTF8(bound[kRaiseKind].object());
  if (kind == nullptr) return nullptr;
  const char* message = bound[kMessage].given() ? PyUnicode_AsUTF8(bound[kMessage].object()) : "";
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
constexpr Parameter kAddedModule{"module"}, kAddedName{"name"}, kAddedValue{"value"};
constexpr ParameterList kAddParameters{kAddedModule, kAddedName, kAddedValue};
constexpr Signature kAddSignature{"add_probe", kAddParameters};

PyObject* add_probe(const Arguments<kAddParameters>& bound) {
  const char* name = PyUnicode_AsUTF8(bound[kAddedName].object());
  if (name == nullptr) return nullptr;
  if (binding::add(bound[kAddedModule].object(), name, bound[kAddedValue].object()) < 0)
    return nullptr;
  Py_RETURN_NONE;
}

// add_submodule_probe(parent, child): the submodule adder.
constexpr Parameter kParent{"parent"}, kChild{"child"};
constexpr ParameterList kSubmoduleParameters{kParent, kChild};
constexpr Signature kSubmoduleSignature{"add_submodule_probe", kSubmoduleParameters};

PyObject* add_submodule_probe(const Arguments<kSubmoduleParameters>& bound) {
  if (binding::add_submodule(bound[kParent].object(), bound[kChild].object()) < 0) return nullptr;
  Py_RETURN_NONE;
}

// items_probe(items): the items of a sequence argument as a list.
// bool_probe(flag): a boolean argument, with the note when it is refused.
constexpr Parameter kItems{"items"};
constexpr Signature kItemsSignature{"items_probe", kOnly<kItems>};
constexpr Parameter kBoolFlag{"flag"};
constexpr Signature kFlagSignature{"bool_probe", kOnly<kBoolFlag>};

PyObject* items_probe(const Arguments<kOnly<kItems>>& bound) {
  Ref items = binding::sequence_items(bound[kItems].object());
  if (!items) {
    binding::note_while_processing(bound[kItems]);
    return nullptr;
  }
  return PySequence_List(items.get());
}

PyObject* bool_probe(const Arguments<kOnly<kBoolFlag>>& bound) {
  const std::optional<bool> flag = binding::extract_bool(bound[kBoolFlag].object());
  if (!flag) {
    binding::note_while_processing(bound[kBoolFlag]);
    return nullptr;
  }
  return PyBool_FromLong(*flag);
}

RegisterProbe items_probe_record(function<&items_probe, kItemsSignature>());
RegisterProbe bool_probe_record(function<&bool_probe, kFlagSignature>());
RegisterProbe bind_probe_record(
    function<&bind_probe, kBindSignature>("Binds its arguments and returns them as a dict."));
RegisterProbe three_probe_record(function<&echo_probe<kThreeParameters>, kThreeSignature>());
RegisterProbe optional_probe_record(
    function<&echo_probe<kOptionalParameters>, kOptionalSignature>());
RegisterProbe no_parameter_probe_record(function<&echo_probe<kNoParameterList>, kNoParameters>());
RegisterProbe keyword_probe_record(function<&echo_probe<kKeywordParameters>, kKeywordSignature>());
RegisterProbe order_probe_record(function<&order_probe, kOrderSignature>());
RegisterProbe raise_cpp_record(function<&raise_cpp, kRaiseSignature>());
RegisterProbe add_probe_record(function<&add_probe, kAddSignature>());
RegisterProbe add_submodule_probe_record(function<&add_submodule_probe, kSubmoduleSignature>());

}  // namespace
}  // namespace bq::testing
