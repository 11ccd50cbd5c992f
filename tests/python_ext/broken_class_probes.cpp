// A class whose creation fails (a member defined in two blocks), to exercise the failure
// paths: adders return the interpreter's error, class checks abort with the panic exception.
// The class is deliberately not registered as a probe class, or the module import would fail.
#include <Python.h>

#include "binding/arguments.h"
#include "binding/class_description.h"
#include "binding/guard.h"
#include "binding/instance.h"
#include "binding/module_builder.h"
#include "probe_registry.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::Parameter;
using binding::Signature;

PyObject* nothing(PyObject*, PyObject*) { Py_RETURN_NONE; }

PyMethodDef first_methods[] = {
    {"duplicate", reinterpret_cast<PyCFunction>(binding::guarded<&nothing>), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
PyMethodDef second_methods[] = {
    {"duplicate", reinterpret_cast<PyCFunction>(binding::guarded<&nothing>), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
const binding::MethodBlock first_block{first_methods, nullptr, nullptr};
const binding::MethodBlock second_block{second_methods, nullptr, nullptr};

using BrokenObject = binding::ImmutableInstance<binding::NoPayload>;
constinit binding::ClassDescription broken_class =
    binding::describe_class<BrokenObject>("BrokenProbe", "", &first_block, 0, nullptr, "_bq_testing");
binding::RegisterMethodBlock second_record(broken_class, second_block);

constexpr Parameter kObjParameters[] = {{"obj"}};
constexpr Signature kCheckSignature{"broken_class_check", kObjParameters};
PyObject* broken_class_check(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kCheckSignature, args, nargs, kwnames, bound)) return nullptr;
  return PyBool_FromLong(binding::class_check(bound[0], broken_class));
}

constexpr Parameter kModuleParameters[] = {{"module"}};
constexpr Signature kAddSignature{"add_broken_class", kModuleParameters};
PyObject* add_broken_class(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kAddSignature, args, nargs, kwnames, bound)) return nullptr;
  if (binding::add_class(bound[0], broken_class) < 0) return nullptr;
  Py_RETURN_NONE;
}

PyMethodDef broken_class_check_def{"broken_class_check", entry<&broken_class_check>(), METH_FASTCALL | METH_KEYWORDS,
                                   "broken_class_check(obj)\n--\n\n"};
PyMethodDef add_broken_class_def{"add_broken_class", entry<&add_broken_class>(), METH_FASTCALL | METH_KEYWORDS,
                                 "add_broken_class(module)\n--\n\n"};
RegisterProbe broken_class_check_record(broken_class_check_def);
RegisterProbe add_broken_class_record(add_broken_class_def);

}  // namespace
}  // namespace bq::testing
