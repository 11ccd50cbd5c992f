// Probes of the module assembly. The extension's assembly code (linked in through
// bq_python_runtime) runs against this module's own registry, which holds a few stand-in registrations made
// in scrambled order, so the fixed order of the assembly can be seen whatever the extension
// itself contains so far.
#include <Python.h>

#include "binding/arguments.h"
#include "binding/guard.h"
#include "binding/instance.h"
#include "binding/registry.h"
#include "probe_registry.h"

#include "python_runtime/assembly.h"
#include "python_runtime/assembly_order.h"
#include "python_runtime/submodules.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::Parameter;
using binding::Signature;

PyObject* stand_in(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) { Py_RETURN_NONE; }

// Stand-ins registered in an order unlike the assembly's.
PyMethodDef to_protobuf_def{"to_protobuf", entry<&stand_in>(), kFastcall, "to_protobuf(problem)\n--\n\n"};
PyMethodDef min_def{"min", entry<&stand_in>(), kFastcall, "min(*args, axis=None)\n--\n\n"};
PyMethodDef main_def{"__main__", entry<&stand_in>(), kFastcall, "__main__()\n--\n\n"};
PyMethodDef is_same_def{"is_same", entry<&stand_in>(), kFastcall, "is_same(src, dst)\n--\n\n"};
PyMethodDef size_closed_def{"closed", entry<&stand_in>(), kFastcall, "closed(lb, ub)\n--\n\n"};
PyMethodDef size_at_least_def{"at_least", entry<&stand_in>(), kFastcall, "at_least(arg)\n--\n\n"};
binding::RegisterFunction to_protobuf_record("", to_protobuf_def);
binding::RegisterFunction min_record("", min_def);
binding::RegisterFunction main_record("", main_def);
binding::RegisterFunction is_same_record("", is_same_def);
binding::RegisterFunction size_closed_record("generation.size", size_closed_def);
binding::RegisterFunction size_at_least_record("generation.size", size_at_least_def);

using EmptyObject = binding::ImmutableInstance<binding::NoPayload>;
constinit binding::ClassDescription problem_stand_in =
    binding::describe_class<EmptyObject>("Problem", "", nullptr, 0, nullptr, "_bq_testing");
constinit binding::ClassDescription named_expr_stand_in =
    binding::describe_class<EmptyObject>("NamedExpr", "", nullptr, 0, nullptr, "_bq_testing");
constinit binding::ClassDescription type_stand_in =
    binding::describe_class<EmptyObject>("Type", "", nullptr, 0, nullptr, "_bq_testing");
binding::RegisterClass problem_record(problem_stand_in);
binding::RegisterClass named_expr_record(named_expr_stand_in);
binding::RegisterClass type_record(type_stand_in);

PyObject* build_expression_like() { return PyUnicode_FromString("stand-in alias"); }
binding::RegisterObject alias_record("core", "ExpressionLike", &build_expression_like);

// assemble(module): runs the extension's assembly on `module`.
constexpr Parameter kModuleParameters[] = {{"module"}};
constexpr Signature kAssembleSignature{"assemble", kModuleParameters};
PyObject* assemble(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kAssembleSignature, args, nargs, kwnames, bound)) return nullptr;
  if (py::assemble_module(bound[0]) < 0) return nullptr;
  Py_RETURN_NONE;
}

// register_misplaced_function(): adds a registration that has no place in the assembly.
PyMethodDef misplaced_def{"not_a_module_function", entry<&stand_in>(), kFastcall, nullptr};
binding::FunctionRecord misplaced_record{"", &misplaced_def, nullptr};
bool misplaced_registered = false;
PyObject* register_misplaced_function(PyObject*, PyObject*) {
  if (!misplaced_registered) binding::function_records().push(&misplaced_record);
  misplaced_registered = true;
  Py_RETURN_NONE;
}

PyObject* package_docstring_probe(PyObject*, PyObject*) { return py::package_docstring(); }

PyMethodDef package_docstring_def{"package_docstring",
                                  reinterpret_cast<PyCFunction>(binding::guarded<&package_docstring_probe>),
                                  METH_NOARGS, "package_docstring()\n--\n\n"};
RegisterProbe package_docstring_record(package_docstring_def);

PyMethodDef assemble_def{"assemble", entry<&assemble>(), kFastcall, "assemble(module)\n--\n\n"};
PyMethodDef register_misplaced_def{"register_misplaced_function",
                                   reinterpret_cast<PyCFunction>(binding::guarded<&register_misplaced_function>),
                                   METH_NOARGS, "register_misplaced_function()\n--\n\n"};
RegisterProbe assemble_record(assemble_def);
RegisterProbe register_misplaced_record(register_misplaced_def);

}  // namespace
}  // namespace bq::testing
