// Filling a module object with the extension's contents: `__version__`, `__main__`, the four
// exceptions, the class `Type`, the module functions, the classes, `DependentVar` and the
// submodules, in that fixed order, taking whatever is registered (binding/registry.h).
#pragma once

#include <Python.h>

#include <string>

namespace bq::python {

// Returns 0, or -1 with the Python error of the first failing step (steps already done stay).
// A registration under a name that has no place in the assembly aborts the call.
int assemble_module(PyObject* module);

// A step a layer above adds to the assembly, run once the module's classes are made and before
// its submodules (in no particular order among such steps): 0, or -1 with a Python error set.
struct ClassesMadeStep {
  int (*run)() = nullptr;
  ClassesMadeStep* next = nullptr;
};
class RegisterClassesMadeStep {
 public:
  explicit RegisterClassesMadeStep(int (*run)());

 private:
  ClassesMadeStep record_;
};

// The docstring of the package `brevanquist` (for its type stub, through the module-docstring
// record of the API description; the extension module itself keeps an empty docstring).
std::string package_docstring_text();
// The same as a new Python string.
PyObject* package_docstring();

}  // namespace bq::python
