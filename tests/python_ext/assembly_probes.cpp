// Probes of the module assembly. The extension's assembly code (linked in through
// bq_python_runtime) runs against this module's own registry, which holds a few stand-in
// registrations made in scrambled order, so the fixed order of the assembly can be seen whatever
// the extension itself contains so far.
#include <Python.h>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/registry.h"
#include "probe_registry.h"

#include "python_runtime/assembly.h"
#include "python_runtime/assembly_order.h"
#include "python_runtime/submodules.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::function;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::Signature;

// One body serves all the function registrations below, so what tells them apart is the name, the
// parameters and the submodule path, not what they do when called.
PyObject* stand_in(const BoundArguments&) { Py_RETURN_NONE; }

// Stand-ins registered in an order unlike the assembly's.
constexpr Parameter kProblem{"problem"};
constexpr Signature kToProtobuf{"to_protobuf", binding::kOnly<kProblem>};
constexpr Parameter kAxis{"axis", kKeywordOnly, kOptional};
constexpr Signature kMin{"min", binding::kOnly<kAxis>, "args"};
constexpr Signature kMain{"__main__"};
constexpr Parameter kSource{"src"}, kDestination{"dst"};
// A signature of two parameters needs a named list like this one, while those with a single
// parameter use `kOnly`.
constexpr binding::ParameterList kSameParameters{kSource, kDestination};
constexpr Signature kIsSame{"is_same", kSameParameters};
constexpr Parameter kStandInLower{"lb"}, kStandInUpper{"ub"};
constexpr binding::ParameterList kBoundsParameters{kStandInLower, kStandInUpper};
constexpr Signature kClosed{"closed", kBoundsParameters};
constexpr Parameter kArg{"arg"};
constexpr Signature kAtLeast{"at_least", binding::kOnly<kArg>};
// Dynamic initialization within one source file follows the order of definition, so the order of
// these lines, and of the class and object records below, is the registration order. Sorting them
// would take away the scrambled input the probe depends on.
binding::RegisterFunction to_protobuf_record("", function<&stand_in, kToProtobuf>());
binding::RegisterFunction min_record("", function<&stand_in, kMin>());
binding::RegisterFunction main_record("", function<&stand_in, kMain>());
binding::RegisterFunction is_same_record("", function<&stand_in, kIsSame>());
binding::RegisterFunction size_closed_record("generation.size", function<&stand_in, kClosed>());
binding::RegisterFunction size_at_least_record("generation.size", function<&stand_in, kAtLeast>());

using EmptyImmutableObject = binding::ImmutableInstance<binding::NoPayload>;
// The descriptions are constant-initialized, which happens before any dynamic initialization, so
// the class records below refer to finished descriptions. They have no method block, since the
// assembly needs little more of them than their names.
constinit binding::ClassDescription problem_stand_in =
    binding::describe_class<EmptyImmutableObject>("Problem", "", nullptr, 0, nullptr,
                                                  "_bq_testing");
constinit binding::ClassDescription named_expr_stand_in =
    binding::describe_class<EmptyImmutableObject>("NamedExpr", "", nullptr, 0, nullptr,
                                                  "_bq_testing");
constinit binding::ClassDescription type_stand_in =
    binding::describe_class<EmptyImmutableObject>("Type", "", nullptr, 0, nullptr, "_bq_testing");
binding::RegisterClass problem_record(problem_stand_in);
binding::RegisterClass named_expr_record(named_expr_stand_in);
binding::RegisterClass type_record(type_stand_in);

// Returns a new reference. The record takes the function's address and not a string object, so
// this line needs no running interpreter while the module's static objects are being initialized.
PyObject* build_expression_like() { return PyUnicode_FromString("stand-in alias"); }
binding::RegisterObject alias_record("core", "ExpressionLike", &build_expression_like);

// assemble(module): runs the extension's assembly on `module`.
constexpr Parameter kAssembledModule{"module"};
constexpr Signature kAssembleSignature{"assemble", binding::kOnly<kAssembledModule>};
PyObject* assemble(const binding::Arguments<binding::kOnly<kAssembledModule>>& bound) {
  // A negative result becomes a null return, by which the caller in Python sees the exception the
  // assembly raised.
  if (python::assemble_module(bound[kAssembledModule].object()) < 0) return nullptr;
  Py_RETURN_NONE;
}

// register_misplaced_function(): adds a registration that has no place in the assembly.
constexpr Signature kMisplaced{"not_a_module_function"};
PyObject* register_misplaced_function() {
  // A function-local static is constructed on the first call, not at load, so an `assemble` call
  // made earlier does not meet this record. Further calls add nothing, and the record stays for
  // the rest of the process: a test that needs a clean assembly has to run before this one or in
  // another process.
  static binding::RegisterFunction misplaced_record("", function<&stand_in, kMisplaced>());
  Py_RETURN_NONE;
}

// Hands on the result as it comes, a null one included, so an error while the docstring is built
// reaches the test.
PyObject* package_docstring_probe() { return python::package_docstring(); }

constexpr Signature kPackageDocstring{"package_docstring"};
constexpr Signature kRegisterMisplaced{"register_misplaced_function"};
RegisterProbe package_docstring_record(function<&package_docstring_probe, kPackageDocstring>());
RegisterProbe assemble_record(function<&assemble, kAssembleSignature>());
RegisterProbe register_misplaced_record(
    function<&register_misplaced_function, kRegisterMisplaced>());

}  // namespace
}  // namespace bq::testing
