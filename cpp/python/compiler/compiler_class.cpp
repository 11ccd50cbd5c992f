// The Python class `Compiler` and `Problem.eval`: compile problems, single functions and
// constraints into objects of the `ommx` package, and look ids up by name.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "compiler/problem/compile_constraint.h"
#include "compiler/problem/compile_problem.h"
#include "python/api_hints.h"
#include "python/compiler/compiler_object.h"
#include "python/compiler/subscripts_to_python.h"
#include "python/constraint_detection_config.h"
#include "python/expression_like.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"
#include "python_runtime/detection_option.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/interrupt_scope.h"
#include "python_runtime/ommx_objects.h"
#include "python_runtime/subscript_item.h"
#include "support/background_release.h"
#include "typing/views/scalar_views.h"

namespace bq::python {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::kKeywordOnly;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

// The parameters that several entry points share.
constexpr Parameter kInstanceData{.name = "instance_data", .hint = &hints::kInstanceDataArgument};
// Taken by `Problem.eval` and by both ways of making a Compiler, but not by `eval_problem`: the
// fixed values go into the compiler when it is built.
constexpr Parameter kFixedVariables{.name = "fixed_variables",
                                    .kind = kKeywordOnly,
                                    .requirement = kOptional,
                                    .hint = &hints::kFixedVariablesArgument};
// Belongs to a single evaluation, like constraint_detection below, so two `eval_problem` calls on
// one compiler may choose differently.
constexpr Parameter kPruneUnused{.name = "prune_unused_dec_vars",
                                 .kind = kKeywordOnly,
                                 .requirement = kOptional,
                                 .default_text = "False",
                                 .hint = &hints::kCompilerBool};
constexpr Parameter kConstraintDetection{.name = "constraint_detection",
                                         .kind = kKeywordOnly,
                                         .requirement = kOptional,
                                         .hint = &hints::kDetectionSettingArgument};
// `Compiler.from_problem` and `Compiler.eval_problem` (and the two `name`s of the lookups) are
// shown with the hints each has always had in the stubs, so each has a declaration of its own.
constexpr Parameter kCompilerSourceProblem{.name = "problem", .hint = &hints::kProblem};
constexpr Parameter kCompiledProblem{.name = "problem", .hint = &hints::kCompilerProblem};
constexpr Parameter kLookedUpName{.name = "name", .hint = &hints::kStr};
constexpr Parameter kDvarName{.name = "name", .hint = &hints::kCompilerName};

// The reference points into the payload of the Python object. The methods below take a borrow on
// `self` before they call this and hold it until they return, which keeps the compiler from
// changing under them.
compiler::Compiler& compiler_of(PyObject* self) {
  return binding::payload_of<CompilerObject>(self);
}

// The `instance_data` and `fixed_variables` arguments, read before the compiler is built (so
// that a bad later argument is reported before any compiling work).
struct CompilerInputs {
  ExtractedInstanceData data;
  ExtractedFixedVariables fixed;
};

// instance_data is read first, so when both arguments are bad the error is about instance_data. On
// nullopt the callers return nullptr at once and leave the Python error as the extractor set it.
std::optional<CompilerInputs> extract_compiler_inputs(Argument instance_data,
                                                      Argument fixed_variables) {
  auto data = extract_instance_data_argument(instance_data);
  if (!data) return std::nullopt;
  auto fixed = extract_fixed_variables_argument(fixed_variables);
  if (!fixed) return std::nullopt;
  return CompilerInputs{std::move(*data), std::move(*fixed)};
}

// Takes the inputs by value and moves both parts on, so a caller that moved its inputs in must not
// read them again.
std::optional<compiler::Compiler> compiler_for(const model::Namespace& ns, CompilerInputs inputs) {
  return construct_compiler(ns, std::move(inputs.data), std::move(inputs.fixed));
}

// The `problem` argument under a shared borrow; empty, with the note naming the argument, when
// it is not a Problem or the borrow is refused.
BorrowedPayload<ProblemPayload> borrow_problem_argument(Argument argument) {
  // The note is added to an error that is already set, so it has to follow the failed borrow.
  // Callers keep the result in a local for the whole call, because they go on reading the problem
  // through it.
  BorrowedPayload<ProblemPayload> problem = borrow_problem_shared(argument.object());
  if (!problem) binding::note_while_processing(argument);
  return problem;
}

// The `name` argument of the look-ups.
std::optional<std::string> extract_name_argument(Argument argument) {
  std::optional<std::string> name = binding::extract_text(argument.object());
  if (!name) binding::note_while_processing(argument);
  return name;
}

// A dict from each subscript (converted by `key_to_python`) to its id.
template <class Ids, class KeyToPython>
PyObject* ids_by_subscript(const Ids& ids, KeyToPython key_to_python) {
  // Works for any range of subscript and id pairs. An empty range gives an empty dict, not None,
  // and if two subscripts became equal Python keys the later id would replace the earlier.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [subscript, id] : ids) {
    Ref key = Ref::steal(key_to_python(subscript));
    Ref value = Ref::steal(PyLong_FromUnsignedLongLong(id));
    // PyDict_SetItem takes references of its own, so the two Refs still release theirs at the end
    // of each round. An early return also frees the dict filled so far.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

// The type is a parameter because `__new__` receives it from Python, while `from_problem` has no
// class argument and passes the registered class.
PyObject* new_compiler_object(PyTypeObject* type, compiler::Compiler compiler) {
  return binding::create_object_of_type<CompilerObject>(type, std::move(compiler));
}

// --- Problem.eval

constexpr ParameterList kEvalParameters{kInstanceData, kFixedVariables, kPruneUnused,
                                        kConstraintDetection};
constexpr Signature kEval{"Problem.eval", kEvalParameters};

// From about this many constraint instances on, freeing a compiler's table of them takes over
// 50 ms.
constexpr std::uint64_t kConstraintsFreedInBackground = 10'000;

// Builds a compiler for this one call, evaluates the problem with it and lets it go. All arguments
// are read before the compiler is built, and the shared borrow on the problem lasts to the end,
// since both its namespace and its contents are read during the compile.
PyObject* problem_eval(PyObject* self, const Arguments<kEvalParameters>& bound) {
  BorrowedPayload<ProblemPayload> problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  auto inputs = extract_compiler_inputs(bound[kInstanceData], bound[kFixedVariables]);
  if (!inputs) return nullptr;
  auto prune = extract_prune_unused_argument(bound[kPruneUnused]);
  if (!prune) return nullptr;
  auto detection = constraint_detection_argument(bound[kConstraintDetection]);
  if (!detection) return nullptr;
  auto compiler = compiler_for(problem->problem.namespace_, std::move(*inputs));
  if (!compiler) return nullptr;
  // The compiler dies with this call, and its table of compiled constraints takes long to free
  // (0.4 s for 60,000): a large one is dropped on another thread, so that neither the result
  // nor a Ctrl-C that arrives meanwhile waits for it. Stopped by Ctrl-C, the whole compiler is
  // (its variables and data over 10^6 keys take as long).
  support::ReleaseInBackgroundOnUnwind abandoned(*compiler);
  // May be nullptr with the Python error set; it is then returned unchanged, after the same size
  // check as a good result. The detection memo is reached through the problem, which outlives this
  // compiler.
  PyObject* instance = evaluate_problem_to_instance(*compiler, problem->problem, *prune, *detection,
                                                    detection_memo_of(*problem));
  // The next free id serves as the measure of the table's size: at 9,999 the table is freed here
  // with the compiler, at 10,000 it is handed over. This must come after the evaluation, and
  // nothing may read the constraints afterwards.
  if (compiler->constraints.next_id() >= kConstraintsFreedInBackground)
    support::release_in_background(compiler->constraints);
  return instance;
}

constexpr binding::MethodDef kProblemMethods[] = {binding::method<&problem_eval, kEval>(
    "Compiles the problem with the instance data into an `ommx.v1.Instance`.\n\n"
    "A shorthand for `Compiler.from_problem(self, instance_data).eval_problem(self)`: every call "
    "creates a new compiler, so decision-variable and constraint ids may differ between the "
    "instances of two calls. `fixed_variables` maps decision-variable names to a number or to a "
    "dict from subscripts to numbers; `prune_unused_dec_vars` leaves out the decision variables "
    "that neither the objective nor a constraint uses; `constraint_detection` is a "
    "`ConstraintDetectionConfig` or a bool.")};
constexpr binding::MethodBlock kProblemBlock{kProblemMethods, {}, {}};
// Adds `eval` to the Problem class by constructing a static object. Nothing refers to the variable
// by name, yet without it the class would lack the method.
binding::RegisterMethodBlock problem_eval_block(problem_class, kProblemBlock);
constexpr binding::ApiCallable kProblemEvalRecords[] = {
    binding::describe(kEval, hints::kOverloadInstance)};
// The API record is built from the same kEval signature as the method, so the parameters are
// declared once; only the result hint is given here.
binding::RegisterApiMethods problem_eval_api(problem_class, {}, {}, kProblemEvalRecords);

// --- Compiler

constexpr Parameter kCompiledNamespace{.name = "namespace", .hint = &hints::kNamespace};
// The list order is the positional order: `Compiler(namespace, instance_data,
// fixed_variables=...)`, the last by keyword only.
constexpr ParameterList kNewParameters{kCompiledNamespace, kInstanceData, kFixedVariables};
constexpr Signature kCompilerNew{"Compiler.__new__", kNewParameters};

PyObject* compiler_new(PyTypeObject* type, const Arguments<kNewParameters>& bound) {
  // The namespace is borrowed before the data is read, so a wrong namespace is the first error
  // reported. The borrow has to last until compiler_for has read the namespace.
  BorrowedPayload<NamespacePayload> ns =
      borrow_namespace_shared(bound[kCompiledNamespace].object());
  if (!ns) {
    binding::note_while_processing(bound[kCompiledNamespace]);
    return nullptr;
  }
  auto inputs = extract_compiler_inputs(bound[kInstanceData], bound[kFixedVariables]);
  if (!inputs) return nullptr;
  auto compiler = compiler_for(ns->ns, std::move(*inputs));
  if (!compiler) return nullptr;
  return new_compiler_object(type, std::move(*compiler));
}

constexpr ParameterList kFromProblemParameters{kCompilerSourceProblem, kInstanceData,
                                               kFixedVariables};
constexpr Signature kCompilerFromProblem{"Compiler.from_problem", kFromProblemParameters};

// Has no `self`, as it is a static method. It does the work of `__new__` with the namespace taken
// from a problem; the objective and constraints are not compiled here but when `eval_problem` is
// called.
PyObject* compiler_from_problem(const Arguments<kFromProblemParameters>& bound) {
  BorrowedPayload<ProblemPayload> problem = borrow_problem_argument(bound[kCompilerSourceProblem]);
  if (!problem) return nullptr;
  auto inputs = extract_compiler_inputs(bound[kInstanceData], bound[kFixedVariables]);
  if (!inputs) return nullptr;
  // Only the namespace goes into the compiler. The problem to evaluate is passed again to
  // `eval_problem`.
  auto compiler = compiler_for(problem->problem.namespace_, std::move(*inputs));
  if (!compiler) return nullptr;
  return new_compiler_object(binding::class_object_or_abort(compiler_class), std::move(*compiler));
}

constexpr ParameterList kEvalProblemParameters{kCompiledProblem, kPruneUnused,
                                               kConstraintDetection};
constexpr Signature kEvalProblem{"Compiler.eval_problem", kEvalProblemParameters};

PyObject* compiler_eval_problem(PyObject* self, const Arguments<kEvalProblemParameters>& bound) {
  // Exclusive, because the evaluation works on the compiler through a non-const reference and adds
  // to the ids it keeps. A method that finds the borrow refused returns nullptr with nothing
  // changed.
  binding::Borrow borrow = binding::borrow_exclusive(self, compiler_class);
  if (!borrow) return nullptr;
  BorrowedPayload<ProblemPayload> problem = borrow_problem_argument(bound[kCompiledProblem]);
  if (!problem) return nullptr;
  auto prune = extract_prune_unused_argument(bound[kPruneUnused]);
  if (!prune) return nullptr;
  auto detection = constraint_detection_argument(bound[kConstraintDetection]);
  if (!detection) return nullptr;
  // Here the compiler lives on in `self`, unlike in `Problem.eval`, so the ids given now are there
  // for later evaluations and for the look-ups by name.
  return evaluate_problem_to_instance(compiler_of(self), problem->problem, *prune, *detection,
                                      detection_memo_of(*problem));
}

constexpr Parameter kCompiledExpr{.name = "expr", .hint = &hints::kExpressionLike};
constexpr Signature kEvalFunction{"Compiler.eval_function", kOnly<kCompiledExpr>};

// Converts the argument to an expression tree, checks it as a float expression, compiles it to a
// serialized message and turns the bytes into an `ommx` object. Each step runs only if the one
// before succeeded.
PyObject* compiler_eval_function(PyObject* self, const Arguments<kOnly<kCompiledExpr>>& bound) {
  // A shared borrow is enough, since the compiler is read through a const reference only.
  binding::Borrow borrow = binding::borrow_shared(self, compiler_class);
  if (!borrow) return nullptr;
  CallSite site;
  std::optional<ExpressionTree> expr = extract_expression_like_argument(bound[kCompiledExpr], site);
  if (!expr) return nullptr;
  const compiler::Compiler& compiler = compiler_of(self);
  // The environment comes from the compiler's own namespace, so the expression is checked against
  // the declarations the compiler was built with.
  typing::TypingEnv env = compiler.state->namespace_->typing_env();
  auto checked = typing::new_float_expression(env, *expr);
  // The variant holds either an error or the checked expression. Returning on the error is what
  // makes the std::get in the compile call below valid.
  if (auto* error = std::get_if<typing::TypingError>(&checked))
    return raise_typing_error_with_trace(std::move(*error));
  // Has to be a named local: a temporary would be destroyed at the end of this statement, before
  // the compile starts.
  const InterruptScope interruptible;
  auto function =
      compiler::compile_function_expr(compiler, std::get<typing::FloatExpression>(checked).expr());
  if (!function) return raise_compiler_error_with_trace(std::move(function.error()));
  return ommx_object_from_bytes(std::move(*function));
}

constexpr Parameter kCompiledConstraint{.name = "constraint", .hint = &hints::kConstraint};
constexpr Signature kEvalConstraints{"Compiler.eval_constraints", kOnly<kCompiledConstraint>};

// Compiles one constraint, which may stand for a whole family, and returns a list with one `ommx`
// object for each instance, in the family's order.
PyObject* compiler_eval_constraints(PyObject* self,
                                    const Arguments<kOnly<kCompiledConstraint>>& bound) {
  // Exclusive, because the compile is handed the compiler's own constraint table, the same one
  // that `get_constraint_id_by_name` reads.
  binding::Borrow borrow = binding::borrow_exclusive(self, compiler_class);
  if (!borrow) return nullptr;
  const Argument argument = bound[kCompiledConstraint];
  // Without this check the unconditional dereference of constraint_payload_if below would not be
  // valid for an object of another class.
  if (!binding::class_check(argument.object(), constraint_class)) {
    binding::note_while_processing(argument);
    return nullptr;
  }
  // A copy, not a reference, so the compile works on its own Constraint and needs no borrow on the
  // argument.
  const model::Constraint constraint = constraint_payload_if(argument.object())->inner;
  compiler::Compiler& compiler = compiler_of(self);
  const InterruptScope interruptible;
  auto compiled =
      compiler::compile_constraints(compiler.state->resolver, compiler.constraints, constraint,
                                    {.label_texts = compiler.state->label_texts.get()});
  if (!compiled) return raise_compiler_error_with_trace(std::move(compiled.error()));
  // The first star takes the value out of the result, the second follows the pointer it holds. The
  // reference is good only while `compiled` is in scope, which covers the loop below.
  const compiler::CompiledFamily& family = **compiled;
  // Created at full length with empty slots that the loop fills. A family with no instances gives
  // an empty list.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(family.instance_count())));
  if (!list) return nullptr;
  for (std::size_t k = 0; k < family.instance_count(); ++k) {
    PyObject* object = ommx_object_from_bytes(family.instance_message(k));
    // Returning in mid-loop is fine for the list: its Ref frees it, and list deallocation skips
    // slots that are still null.
    if (object == nullptr) return nullptr;
    // The macro takes over the reference to `object`, so it must not be released here as well.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), object);
  }
  return list.release();
}

// May be given by position or by keyword. When it is left out the bound object is null, which
// extract_dvar_subscript accepts.
constexpr Parameter kDvarSubscript{.name = "subscript",
                                   .kind = binding::kPositionalOrKeyword,
                                   .requirement = kOptional,
                                   .hint = &hints::kSubscriptArgument};
constexpr ParameterList kDecisionVariableParameters{kDvarName, kDvarSubscript};
constexpr Signature kDecisionVariable{"Compiler.get_decision_variable_by_name",
                                      kDecisionVariableParameters};

// A sequence (not a str) of int or str items; None or omitted is the empty subscript.
std::optional<compiler::DvarSubscript> extract_dvar_subscript(PyObject* object) {
  compiler::DvarSubscript subscript;
  // None, an omitted argument and an empty sequence all give the empty subscript, the one for a
  // variable without indices.
  if (object == nullptr || object == Py_None) return subscript;
  Ref items = binding::sequence_items(object);
  if (!items) return std::nullopt;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t k = 0; k < count; ++k) {
    // The item is a borrowed reference kept alive by `items`, which must therefore outlive the
    // loop. Order is kept: [2, "a"] becomes the item 2 followed by the item "a".
    auto item = extract_subscript_item(PySequence_Fast_GET_ITEM(items.get(), k));
    if (!item) return std::nullopt;
    subscript.push_back(std::move(*item));
  }
  return subscript;
}

// Looks up one variable by its interned name and subscript in the compiler's table, under a shared
// borrow as nothing is changed. A failed look-up raises the wrapped look-up error.
PyObject* compiler_get_decision_variable(PyObject* self,
                                         const Arguments<kDecisionVariableParameters>& bound) {
  binding::Borrow borrow = binding::borrow_shared(self, compiler_class);
  if (!borrow) return nullptr;
  std::optional<std::string> name = extract_name_argument(bound[kDvarName]);
  if (!name) return nullptr;
  auto subscript = extract_dvar_subscript(bound[kDvarSubscript].object());
  if (!subscript) {
    binding::note_while_processing(bound[kDvarSubscript]);
    return nullptr;
  }
  auto variable = compiler_of(self).state->decision_vars->decision_variable_by_name(
      support::Symbol::intern(*name), *subscript);
  if (!variable) {
    return raise_dvar_lookup_error(diagnostics::DVarLookupError::wrap(std::move(variable.error())));
  }
  return ommx_object_from_bytes(std::move(*variable));
}

// A reference to the shared parameter list, used by the two id look-ups both in their signatures
// and in the type of their bound arguments; the two must name the same list.
constexpr auto& kNameParameter = kOnly<kLookedUpName>;
constexpr Signature kConstraintIds{"Compiler.get_constraint_id_by_name", kNameParameter};

PyObject* compiler_get_constraint_ids(PyObject* self, const Arguments<kNameParameter>& bound) {
  binding::Borrow borrow = binding::borrow_shared(self, compiler_class);
  if (!borrow) return nullptr;
  std::optional<std::string> name = extract_name_argument(bound[kLookedUpName]);
  if (!name) return nullptr;
  // A failed look-up raises here, whereas the named-function look-up below answers None.
  auto ids = compiler_of(self).constraints.ids_by_name(*name);
  if (!ids) {
    return raise_constraint_lookup_error(
        diagnostics::ConstraintLookupError::wrap(std::move(ids.error())));
  }
  return ids_by_subscript(*ids, &constraint_subscript_to_python);
}

constexpr Signature kNamedFunctionIds{"Compiler.get_named_function_id_by_name", kNameParameter};

PyObject* compiler_get_named_function_ids(PyObject* self, const Arguments<kNameParameter>& bound) {
  binding::Borrow borrow = binding::borrow_shared(self, compiler_class);
  if (!borrow) return nullptr;
  std::optional<std::string> name = extract_name_argument(bound[kLookedUpName]);
  if (!name) return nullptr;
  auto ids = compiler_of(self).state->named_functions.named_function_ids(*name);
  // None means there is no entry for the name, which a caller can tell apart from an empty dict.
  if (!ids) Py_RETURN_NONE;
  return ids_by_subscript(*ids, &subscript_keys_to_python);
}

constexpr binding::MethodDef kCompilerMethods[] = {
    binding::method<&compiler_from_problem, kCompilerFromProblem>(
        "Creates a compiler for the problem's declarations with the instance data (and optional "
        "`fixed_variables`)."),
    binding::method<&compiler_eval_problem, kEvalProblem>(
        "Compiles the problem into an `ommx.v1.Instance`.\n\nDecision-variable and constraint "
        "ids are preserved across `eval_problem` calls on one compiler. "
        "`prune_unused_dec_vars` leaves out the decision variables that neither the objective "
        "nor a constraint uses; `constraint_detection` is a `ConstraintDetectionConfig` or a "
        "bool."),
    binding::method<&compiler_eval_function, kEvalFunction>(""),
    binding::method<&compiler_eval_constraints, kEvalConstraints>(""),
    binding::method<&compiler_get_decision_variable, kDecisionVariable>(""),
    binding::method<&compiler_get_constraint_ids, kConstraintIds>(
        "Obtains a dictionary from subscript to constraint Id."),
    binding::method<&compiler_get_named_function_ids, kNamedFunctionIds>(
        "Returns a mapping from subscript tuples to named function IDs.\n"
        "Returns None if the named expression was not saved in OMMX."),
};
// The constructor is a type slot, not an entry of the method table, so it is registered through
// this array.
constexpr binding::SlotDef kCompilerSlots[] = {
    binding::slot<Py_tp_new, &compiler_new, kCompilerNew>()};
constexpr binding::MethodBlock kCompilerBlock{kCompilerMethods, {}, kCompilerSlots};

}  // namespace

// constinit makes the compiler initialize the description before any dynamic initialization runs,
// so the static registration objects below can use its address and contents whatever the order in
// which they are constructed.
constinit binding::ClassDescription compiler_class = binding::describe_class<CompilerObject>(
    "Compiler",
    "Compiles problems over one namespace and one set of instance data into OMMX instances.\n\n"
    "The instance data maps each placeholder to a scalar, a tuple of scalars, a nested list of "
    "these or a NumPy array of integers or floats, and each category label to a list of strings "
    "or integers. A compiler keeps the ids it gives to decision variables and constraints: "
    "repeated `eval_problem` calls number them the same.",
    &kCompilerBlock);
binding::RegisterClass compiler_record(compiler_class);

binding::RegisterApiClass compiler_api(hints::kMainModulePath, compiler_class);
// The API records repeat the method table above with a result hint for each entry, plus the
// constructor. A method added to one must be added to the other, or it will exist without a record
// or be recorded without existing.
constexpr binding::ApiCallable kCompilerRecords[] = {
    binding::describe(kCompilerNew, hints::kCompiler, binding::ApiCallableKind::kConstructor),
    binding::describe(kCompilerFromProblem, hints::kCompiler,
                      binding::ApiCallableKind::kStaticMethod),
    binding::describe(kEvalConstraints, hints::kCompilerConstraints),
    binding::describe(kEvalProblem, hints::kCompilerInstance),
    binding::describe(kEvalFunction, hints::kCompilerFunction),
    binding::describe(kDecisionVariable, hints::kCompilerDecisionVariable),
    binding::describe(kNamedFunctionIds, hints::kOptionalDict),
    binding::describe(kConstraintIds, hints::kBareDict),
};
binding::RegisterApiMethods compiler_members_api(compiler_class, {}, {}, kCompilerRecords);

}  // namespace bq::python
