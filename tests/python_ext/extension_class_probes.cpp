// Probes that make objects of the extension's own classes, for classes whose objects only
// later work creates. The class object is taken from `brevanquist._brevanquist`, so the
// object is exactly what that module would make, and its slots run the extension's code.
#include <Python.h>

#include <string>

#include "binding/arguments.h"
#include "binding/guard.h"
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

constexpr Parameter kBuilderParameters[] = {{"function_name"}};
constexpr Signature kBuilderSignature{"make_desugared_problem_builder", kBuilderParameters};

// make_desugared_problem_builder(function_name): what `Problem.update` returns.
PyObject* make_desugared_problem_builder(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kBuilderSignature, args, nargs, kwnames, bound)) return nullptr;
  Py_ssize_t length = 0;
  const char* name = PyUnicode_AsUTF8AndSize(bound[0], &length);
  if (name == nullptr) {
    binding::note_while_processing("function_name");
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
  return binding::create_object_of_type<py::DesugaredProblemBuilderObject>(
      reinterpret_cast<PyTypeObject*>(cls.get()), std::string(name, static_cast<std::size_t>(length)));
}

PyMethodDef make_desugared_problem_builder_def{
    "make_desugared_problem_builder",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(binding::guarded<&make_desugared_problem_builder>)),
    METH_FASTCALL | METH_KEYWORDS, "make_desugared_problem_builder(function_name)\n--\n\n"};
RegisterProbe make_desugared_problem_builder_record(make_desugared_problem_builder_def);

}  // namespace
}  // namespace bq::testing
