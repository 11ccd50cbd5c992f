// A class whose creation fails (a member defined in two blocks), to exercise the failure
// paths: adders return the interpreter's error, class checks abort with the panic exception.
// The class is deliberately not registered as a probe class, or the module import would fail.
#include <Python.h>

#include "binding/arguments.h"
#include "binding/class_description.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/module_builder.h"
#include "probe_registry.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::Parameter;
using binding::Signature;

PyObject* nothing(PyObject*) { Py_RETURN_NONE; }

constexpr Signature kDuplicate{"BrokenProbe.duplicate"};
constexpr binding::MethodDef first_methods[] = {binding::method<&nothing, kDuplicate>()};
constexpr binding::MethodDef second_methods[] = {binding::method<&nothing, kDuplicate>()};
constexpr binding::MethodBlock first_block{first_methods, {}, {}};
constexpr binding::MethodBlock second_block{second_methods, {}, {}};

using BrokenObject = binding::ImmutableInstance<binding::NoPayload>;
constinit binding::ClassDescription broken_class = binding::describe_class<BrokenObject>(
    "BrokenProbe", "", &first_block, 0, nullptr, "_bq_testing");
binding::RegisterMethodBlock second_record(broken_class, second_block);

constexpr Parameter kBrokenObj{"obj"};
constexpr Signature kCheckSignature{"broken_class_check", binding::kOnly<kBrokenObj>};
PyObject* broken_class_check(const binding::Arguments<binding::kOnly<kBrokenObj>>& bound) {
  return PyBool_FromLong(binding::class_check(bound[kBrokenObj].object(), broken_class));
}

constexpr Parameter kBrokenModule{"module"};
constexpr Signature kAddBrokenSignature{"add_broken_class", binding::kOnly<kBrokenModule>};
PyObject* add_broken_class(const binding::Arguments<binding::kOnly<kBrokenModule>>& bound) {
  if (binding::add_class(bound[kBrokenModule].object(), broken_class) < 0) return nullptr;
  Py_RETURN_NONE;
}

RegisterProbe broken_class_check_record(binding::function<&broken_class_check, kCheckSignature>());
RegisterProbe add_broken_class_record(binding::function<&add_broken_class, kAddBrokenSignature>());

}  // namespace
}  // namespace bq::testing
