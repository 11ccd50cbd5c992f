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
#include "python/desugared_problem_builder.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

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
  Ref extension = Ref::steal(PyImport_ImportModule("brevanquist._brevanquist"));
  if (!extension) return nullptr;
  Ref cls = Ref::steal(PyObject_GetAttrString(extension.get(), "DesugaredProblemBuilder"));
  if (!cls) return nullptr;
  if (!PyType_Check(cls.get())) {
    PyErr_SetString(PyExc_TypeError, "DesugaredProblemBuilder is not a class");
    return nullptr;
  }
  return binding::create_object_of_type<python::DesugaredProblemBuilderObject>(
      reinterpret_cast<PyTypeObject*>(cls.get()),
      std::string(name, static_cast<std::size_t>(length)));
}

RegisterProbe make_desugared_problem_builder_record(
    binding::function<&make_desugared_problem_builder, kBuilderSignature>());

}  // namespace
}  // namespace bq::testing
