// Probes that make objects of the extension's own classes, for classes whose objects only
// later work creates. The class object is taken from `brevanquist._brevanquist`, so the
// object is exactly what that module would make, and its slots run the extension's code.
#include <Python.h>

#include <string>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "python/decorated_problem_class.h"
#include "python/desugared_problem_builder.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

// The class `name` of the extension; nullptr with the Python error set.
Ref extension_class(const char* name) {
  Ref extension = Ref::steal(PyImport_ImportModule("brevanquist._brevanquist"));
  if (!extension) return {};
  Ref cls = Ref::steal(PyObject_GetAttrString(extension.get(), name));
  if (!cls) return {};
  if (!PyType_Check(cls.get())) {
    PyErr_Format(PyExc_TypeError, "%s is not a class", name);
    return {};
  }
  return cls;
}

constexpr Parameter kFunctionName{"function_name"};
constexpr Signature kBuilderSignature{"make_desugared_problem_builder",
                                      binding::kOnly<kFunctionName>};

// make_desugared_problem_builder(function_name): what `Problem.update` returns.
PyObject* make_desugared_problem_builder(
    const binding::Arguments<binding::kOnly<kFunctionName>>& bound) {
  Py_ssize_t length = 0;
  const char* name = PyUnicode_AsUTF8AndSize(bound[kFunctionName].object(), &length);
  if (name == nullptr) {
    binding::note_while_processing(bound[kFunctionName]);
    return nullptr;
  }
  Ref cls = extension_class("DesugaredProblemBuilder");
  if (!cls) return nullptr;
  return binding::create_object_of_type<python::DesugaredProblemBuilderObject>(
      reinterpret_cast<PyTypeObject*>(cls.get()),
      std::string(name, static_cast<std::size_t>(length)));
}

RegisterProbe make_desugared_problem_builder_record(
    binding::function<&make_desugared_problem_builder, kBuilderSignature>());

// make_decorated_problem(): an instance of the facade `DecoratedProblem`, which the extension
// never creates, to call its members with.
constexpr Signature kDecoratedProblemSignature{"make_decorated_problem"};
PyObject* make_decorated_problem() {
  Ref cls = extension_class("DecoratedProblem");
  if (!cls) return nullptr;
  return binding::create_object_of_type<python::DecoratedProblemObject>(
      reinterpret_cast<PyTypeObject*>(cls.get()), binding::NoPayload{});
}

RegisterProbe make_decorated_problem_record(
    binding::function<&make_decorated_problem, kDecoratedProblemSignature>());

}  // namespace
}  // namespace bq::testing
