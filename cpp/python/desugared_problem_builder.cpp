/*
 * Makes the object left in place of a decorated function answer a call with a syntax error that
 * names that function. The name enters the object at creation, is copied out when the object is
 * called, and moves into the error message. The static records at the end register the class for
 * the runtime and describe its call for the stubs.
 */
#include "binding/api_records.h"
#include "python/desugared_problem_builder.h"

#include <utility>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/registry.h"
#include "diagnostics/syntax_error.h"
#include "python/api_hints.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using BuilderObject = DesugaredProblemBuilderObject;

constexpr binding::Signature kCallSignature{"DesugaredProblemBuilder.__call__"};

// Works on a copy of the name, so the object keeps its own and a second call raises the same
// error.
PyObject* builder_call(PyObject* self, const binding::BoundArguments&) {
  std::string name;
  {
    // The borrow has to cover the copy and ends with this block, before the error is raised.
    binding::Borrow borrow = binding::borrow_shared(self, desugared_problem_builder_class);
    if (!borrow) return nullptr;
    name = binding::payload_of<BuilderObject>(self);
  }
  // No source location: the call site of the builder is not where the function was applied.
  diagnostics::LocatedSyntaxError error{
      ast::SrcSpan{},
      diagnostics::SyntaxErrorMessage{
          diagnostics::SyntaxErrorMessage::DesugaredFunctionCalled{std::move(name)}}};
  return raise_syntax_error(std::move(error));
}

constexpr binding::SlotDef builder_slots[] = {
    binding::slot<Py_tp_call, &builder_call, kCallSignature>()};
// Slots only: the method and getter lists are empty.
constexpr binding::MethodBlock builder_block{{}, {}, builder_slots};

}  // namespace

constinit binding::ClassDescription desugared_problem_builder_class =
    binding::describe_class<BuilderObject>("DesugaredProblemBuilder", "", &builder_block);

PyObject* new_desugared_problem_builder_object(std::string function_name) {
  return binding::new_object<BuilderObject>(desugared_problem_builder_class,
                                            std::move(function_name));
}

namespace {
binding::RegisterClass desugared_problem_builder_record(desugared_problem_builder_class);

binding::RegisterApiClass desugared_problem_builder_api(hints::kMainModulePath,
                                                        desugared_problem_builder_class);
// Uses the same signature object as the call slot, so the stub and the runtime agree on the
// parameters.
constexpr binding::ApiCallable kBuilderRecords[] = {
    binding::describe(kCallSignature, hints::kNone)};
binding::RegisterApiMethods desugared_problem_builder_members_api(desugared_problem_builder_class,
                                                                  {}, {}, kBuilderRecords);
}  // namespace

}  // namespace bq::python
