// The entry points of the decorator API on `Problem`: `update`, a decorator that runs a
// function against an existing problem, and `define`, which returns a decorator that builds a
// new problem from a function. Both take the road of `problem_road.h`.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "model/problem.h"
#include "python/api_hints.h"
#include "python/decorated_api/problem_road.h"
#include "python/desugared_problem_builder.h"
#include "python/problem/argument_notes.h"
#include "python/problem/problem_object.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::Arguments;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

// The error carries an empty source span, since the fault lies in the decorator's argument and not
// at a place in a function body. `apply_definition` returns the result directly as its failure
// value, while `problem_update` drops it and returns `noted_null`, which ties the error to its
// `func` argument.
PyObject* raise_not_callable() {
  return raise_syntax_error(
      {ast::SrcSpan{}, {diagnostics::SyntaxErrorMessage::DecoratorArgumentNotCallable{}}});
}

// --- Problem.update

constexpr Parameter kUpdatedFunction{.name = "func", .hint = &hints::kDecoratedFunction};
constexpr Signature kUpdate{"Problem.update", binding::kOnly<kUpdatedFunction>};

// The exclusive borrow of `self` comes first, so a problem that can't be borrowed fails before the
// argument is looked at. The value returned takes the place of the decorated function, so the
// user's name ends up bound to the builder object and not to the function.
PyObject* problem_update(PyObject* self, const Arguments<binding::kOnly<kUpdatedFunction>>& bound) {
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  PyObject* function = bound[kUpdatedFunction].object();
  if (!PyCallable_Check(function)) {
    raise_not_callable();
    return noted_null(bound[kUpdatedFunction]);
  }
  // The borrow is moved into the call, so `problem` must not be used after this line. An empty
  // result means that a Python error is pending.
  std::optional<std::string> name = desugar_problem_function(self, function, std::move(problem));
  if (!name) return nullptr;
  return new_desugared_problem_builder_object(std::move(*name));
}

// --- Problem.define and the decorator it returns

constexpr char kSettingsCapsule[] = "brevanquist.ProblemSettings";

// Capsule destructor, run when the last reference to the capsule goes. It must ask for the pointer
// under the name the capsule was created with, because `PyCapsule_GetPointer` returns null with an
// error set for any other name.
void release_settings(PyObject* capsule) {
  delete static_cast<ProblemSettings*>(PyCapsule_GetPointer(capsule, kSettingsCapsule));
}

// The decorator takes the decorated callable as its one positional argument; keyword arguments
// are ignored.
constexpr Signature kDecorator =
    Signature::varargs_dropping_keywords("define_decorator", "args", "kwargs");

// `capsule` arrives in the place of `self`, since `new_decorator` binds it to the function object.
// The settings are only read, so one decorator can be applied several times, and each application
// builds a new problem.
PyObject* apply_definition(PyObject* capsule, const binding::BoundArguments& bound) {
  const auto* settings =
      static_cast<const ProblemSettings*>(PyCapsule_GetPointer(capsule, kSettingsCapsule));
  if (settings == nullptr) return nullptr;
  // Both no positional argument and more than one are refused: `decorator()` reports length 0 and
  // `decorator(f, g)` length 2.
  if (bound.rest().size() != 1) {
    return PyErr_Format(PyExc_ValueError, "expected tuple of length 1, but got tuple of length %zu",
                        bound.rest().size());
  }
  PyObject* function = bound.rest()[0];
  if (!PyCallable_Check(function)) return raise_not_callable();
  // The problem is created only once the argument is known to be callable. `Ref` owns it from
  // here, so each early return below drops this reference to the unfinished problem.
  Ref problem = Ref::steal(
      new_problem_object(model::problem_new(settings->name, settings->sense, settings->description),
                         capture_frame_call_site()));
  if (!problem) return nullptr;
  auto borrow = borrow_problem_exclusive(problem.get());
  if (!borrow) return nullptr;
  // The name that `update` wraps in a builder object is only tested for success here, because the
  // decorated name receives the problem itself.
  if (!desugar_problem_function(problem.get(), function, std::move(borrow))) return nullptr;
  return problem.release();
}

constexpr binding::MethodDef kDecoratorDef = binding::method<&apply_definition, kDecorator>(
    "Builds a new problem with the settings given to `Problem.define` by running the decorated "
    "function against it, and returns the problem.");

// `PyCFunction_NewEx` stores a pointer to the method definition and doesn't copy it, so the
// definition must outlive every decorator made here. Hence it is static, as is the string handed
// to it for its documentation.
PyObject* new_decorator(ProblemSettings settings) {
  static std::string doc_storage;
  static PyMethodDef definition = kDecoratorDef.method_def(doc_storage);
  auto owned = std::make_unique<ProblemSettings>(std::move(settings));
  // Until the capsule exists, `owned` still frees the settings on the error path. Releasing it
  // before the check would leak them when the capsule can't be created.
  Ref capsule = Ref::steal(PyCapsule_New(owned.get(), kSettingsCapsule, &release_settings));
  if (!capsule) return nullptr;
  owned.release();  // the capsule owns it now
  // The function object takes its own reference to the capsule, so the settings live as long as
  // the decorator, although the local `Ref` ends here.
  return PyCFunction_NewEx(&definition, capsule.get(), nullptr);
}

// The constructor's parameters.
constexpr Signature kDefine{"Problem.define", kProblemSettingsParameters};

// The decorator keeps the settings of every problem it builds.
PyObject* problem_define(const Arguments<kProblemSettingsParameters>& bound) {
  std::optional<ProblemSettings> settings = read_problem_settings(bound);
  if (!settings) return nullptr;
  return new_decorator(std::move(*settings));
}

constexpr binding::MethodDef kDecoratorEntryMethods[] = {
    binding::method<&problem_update, kUpdate>(
        "Updates this problem by running the decorated function against it.\n\n"
        "The function is not called as written: its source is read, builder calls assigned to "
        "a variable are named after it, and comprehensions passed to `sum`, `prod`, `min`, "
        "`max`, `stream`, `set`, `genarray`, `gendict` and `Constraint` become model-building "
        "calls. Its first parameter receives this problem; further parameters receive the "
        "problem's items of the same names. The function runs once, during decoration, and its "
        "name is left bound to a `DesugaredProblemBuilder`, which must not be called.\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> problem = bq.Problem(\"knapsack\")\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     N = problem.Length()\n"
        "...     x = problem.BinaryVar(shape=(N,))\n"
        "...     problem += bq.sum(x[i] for i in N)"),
    binding::method<&problem_define, kDefine>(
        "Returns a decorator that defines a new problem from a function.\n\n"
        "The decorated function runs as with `Problem.update`, against a new problem with the "
        "given name, sense and description; the decorated name is bound to that problem.\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> @bq.Problem.define(\"knapsack\", sense=bq.ProblemSense.MAXIMIZE)\n"
        "... def knapsack(problem: bq.DecoratedProblem):\n"
        "...     N = problem.Length()\n"
        "...     x = problem.BinaryVar(shape=(N,))\n"
        "...     problem += bq.sum(x[i] for i in N)"),
};
constexpr binding::MethodBlock kDecoratorEntryBlock{kDecoratorEntryMethods, {}, {}};
binding::RegisterMethodBlock decorator_entries_block(problem_class, kDecoratorEntryBlock);
// `define` is described as a static method because `problem_define` takes no receiver: it makes
// the problem it works on.
constexpr binding::ApiCallable kDecoratorEntryRecords[] = {
    binding::describe(kUpdate, hints::kDesugaredProblemBuilder),
    binding::describe(kDefine, hints::kProblemDecorator, binding::ApiCallableKind::kStaticMethod),
};
binding::RegisterApiMethods decorator_entries_api(problem_class, {}, {}, kDecoratorEntryRecords);

}  // namespace
}  // namespace bq::python
