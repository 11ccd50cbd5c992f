// The members of `DecoratedProblem` other than its builders: the getters and the objective
// setter, the queries, `eval`, random generation, `Constraint`, `+=` and `-=`. Like the
// builders they exist for editors and type checkers and never run past their conversions.
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/panic.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/decorated_api/facade_parameters.h"
#include "python/decorated_problem_class.h"
#include "python/expression_like.h"
#include "python/problem/problem_api_records.h"
#include "python/slot_signatures.h"

namespace bq::python {
namespace {

using binding::ParameterList;
using binding::Signature;

// Serves every getter in `kFacadeGetters`: the attribute name never reaches the body, so one
// instantiation does for each borrow kind. A refused borrow comes back as nullptr with the error
// already set; a granted one leads straight to the abort, so no value is ever produced.
template <FacadeBorrow Kind>
PyObject* facade_getter(PyObject* self) {
  binding::Borrow borrow = borrow_facade_receiver(self, Kind);
  if (!borrow) return nullptr;
  abort_facade_member();
}

// The value is converted before the receiver is borrowed, as `Problem.objective` does.
int facade_set_objective(PyObject* self, PyObject* value) {
  // CPython calls a setter with a null value for `del problem.objective`. The test has to come
  // before the conversion, which would otherwise be handed the null pointer. Setters report
  // failure as -1 with an exception set, where the getters return nullptr.
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute 'objective'");
    return -1;
  }
  CallSite site;
  if (!extract_expression_like(value, site)) {
    binding::note_while_processing("objective");
    return -1;
  }
  // Because the borrow follows the conversion, a bad value given to a receiver that is also
  // unavailable reports the conversion error; `facade_method` borrows first and would report the
  // borrow error. Swapping the steps changes which exception the caller sees.
  binding::Borrow borrow = borrow_facade_receiver(self, FacadeBorrow::kExclusive);
  if (!borrow) return -1;
  abort_facade_member();
}

// Backs both `+=` and `-=`. The right operand is unnamed and never looked at, so one of the wrong
// type gets no conversion error: the outcome depends on the borrow alone. The handler never
// returns NotImplemented, so Python does not go on to try the plain `+` or `-`.
PyObject* facade_in_place(PyObject* self, PyObject*) {
  binding::Borrow borrow = borrow_facade_receiver(self, FacadeBorrow::kExclusive);
  if (!borrow) return nullptr;
  abort_facade_member();
}

PyObject* facade_get_problem_schema(PyObject* self) {
  binding::Borrow borrow = borrow_facade_receiver(self, FacadeBorrow::kShared);
  if (!borrow) return nullptr;
  binding::abort_call("not yet implemented: FIXME: Implement after alpha release");
}

// These lists need static storage because `facade_method` and the member templates below take them
// by reference as template arguments, which a local or temporary list could not satisfy.
constexpr ParameterList kFacadeDatasetParameters{kFacadeDefault, kFacadeOptions, kFacadeSeed};
constexpr ParameterList kFacadeInstanceParameters{kFacadeDefault, kFacadeOptions, kFacadeSeed,
                                                  kFacadeHints};
constexpr ParameterList kFacadeEvalParameters{kFacadeInstanceData, kFacadeFixedVariables,
                                              kFacadeConstraintDetection};
// The list `Constraint` is really bound against. It covers both the plain comparison and the
// family, which is why `domain` is optional. The narrower forms further down are for display and
// take no part in binding.
constexpr ParameterList kFacadeConstraintParameters{kFacadeConstraintName, kFacadeExpression,
                                                    kFacadeDomain, kFacadeDescription};

// The list in a signature must be the one its handler is instantiated with in `kFacadeMethods`.
// Here `binding::kOnly<kFacadeExpr>`, a list of that single parameter, appears in both places;
// change one and the other has to follow.
constexpr Signature kFacadeInfer{"DecoratedProblem.infer", binding::kOnly<kFacadeExpr>};
constexpr Signature kFacadeTypeOf{"DecoratedProblem.type_of", binding::kOnly<kFacadeTypeName>};
constexpr Signature kFacadeSchema{"DecoratedProblem.get_problem_schema"};
constexpr Signature kFacadeDataset{"DecoratedProblem.generate_random_dataset",
                                   kFacadeDatasetParameters};
constexpr Signature kFacadeInstance{"DecoratedProblem.generate_random_instance",
                                    kFacadeInstanceParameters};
constexpr Signature kFacadeEval{"DecoratedProblem.eval", kFacadeEvalParameters};
constexpr Signature kFacadeConstraint{"DecoratedProblem.Constraint", kFacadeConstraintParameters};

// Shorthand for the address of a `facade_method` instantiation. The exclusive form is used for
// `infer`, `type_of` and `Constraint`, the shared one for the two generators and `eval`; changing
// the form changes when a call is refused with a borrow error.
template <const auto& List>
constexpr auto kExclusiveMember = &facade_method<List, FacadeBorrow::kExclusive>;
template <const auto& List>
constexpr auto kSharedMember = &facade_method<List, FacadeBorrow::kShared>;

// A macro rather than a constant because it is spliced between string literals, and the compiler
// joins only adjacent literals. Both random generators use it.
#define BQ_RANGES_DOC                                                                          \
  "Each parameter's values are drawn from ranges: `default` holds the options of every "       \
  "parameter and `options` those of single parameters by name, each a dictionary with the "    \
  "keys \"size\" (the range of lengths and key counts) and \"value\" (the range of values); "  \
  "a range is a number, a `range`, a `(lower, upper)` tuple or the dictionary of an interval " \
  "builder of `brevanquist.generation`. `seed` makes the draws reproducible."

// Handler and signature are template arguments, while the docstring is an ordinary one that may be
// left out, as for `eval`. For example, `problem.infer(x)` is bound to the single parameter
// `expr`, takes the exclusive borrow in `facade_method`, has `x` converted and then aborts.
constexpr binding::MethodDef kFacadeMethods[] = {
    binding::method<kExclusiveMember<binding::kOnly<kFacadeExpr>>, kFacadeInfer>(
        "Infers the resulting type of an expression using this problem as a namespace.\n\n"
        "Mostly meant for testing, not for writing models.\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> problem = bq.Problem(\"example\")\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     x = problem.BinaryVar(shape=(3,))\n"
        "...     print(problem.infer(x.sum()))\n"
        "natural!"),
    binding::method<kExclusiveMember<binding::kOnly<kFacadeTypeName>>, kFacadeTypeOf>(
        "Returns the type associated with a given name (eg. of a placeholder or decision "
        "variable).\n\n"
        ":raises ModelingError: If the name is undefined in this problem's namespace."),
    binding::method<&facade_get_problem_schema, kFacadeSchema>(
        "Returns the schema of the problem.\n\nReturns\n--------\n"
        "- `schema`: The dictionary containing the schema of the problem."),
    binding::method<kSharedMember<kFacadeDatasetParameters>, kFacadeDataset>(
        "Generates a dictionary of random `InstanceDataValue` for a given "
        "problem.\n\n" BQ_RANGES_DOC "\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> problem = bq.Problem(\"example\")\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     N = problem.Length()\n"
        "...     w = problem.Natural(shape=(N,))\n"
        "...     print(problem.generate_random_dataset(seed=1, default={\"value\": (1, 10)}))\n"
        "{'N': 7, 'w': array([5, 6, 4, 7, 2, 1, 4])}"),
    binding::method<kSharedMember<kFacadeInstanceParameters>, kFacadeInstance>(
        "Generates random `ommx.v1.Instance` for a given problem.\n\n" BQ_RANGES_DOC "\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> problem = bq.Problem(\"example\")\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     N = problem.Length()\n"
        "...     c = problem.Float(shape=(N,))\n"
        "...     x = problem.BinaryVar(shape=(N,))\n"
        "...     problem += bq.sum(c[i] * x[i] for i in N)\n"
        "...     instance = problem.generate_random_instance(seed=1, default={\"value\": (1, 5)})\n"
        "...     print(len(instance.decision_variables))\n"
        "3"),
    binding::method<kSharedMember<kFacadeEvalParameters>, kFacadeEval>(),
    binding::method<kExclusiveMember<kFacadeConstraintParameters>, kFacadeConstraint>(
        "Constructs `Constraint` object, __WITHOUT__ registering it to the problem.\n"
        "Use `+=` operator to register the constraint to the problem."),
};
#undef BQ_RANGES_DOC

// Both arguments must be string literals, since the text is formed by joining neighbours. Several
// literals may be passed as one argument, and commas inside the quotes do not split it, as in the
// text for `dependent_vars`.
#define BQ_RETURNS_DOC(first, returns) first "\n\nReturns\n--------\n" returns
// Every entry points at the same shared getter, so an entry decides only the name and the
// documentation; `objective` alone also has a setter. Type hints are not kept here: the records
// for the getters come from the `problem_records` tables registered at the end of the file.
constexpr binding::GetterDef kFacadeGetters[] = {
    binding::getter<&facade_getter<FacadeBorrow::kShared>>("name"),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>("sense"),
    binding::property<&facade_getter<FacadeBorrow::kShared>, &facade_set_objective>("objective"),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "description",
        "The problem description.\n\nAn empty string if no description was defined."),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "constraints",
        BQ_RETURNS_DOC("Returns a dictionary of the constraints in the problem.",
                       "`dict[str, [Constraint]]`: Dictionary mapping constraint names to "
                       "Constraint objects.")),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>("used_placeholders"),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "decision_vars",
        BQ_RETURNS_DOC("Returns a dictionary of decision variables in the problem.",
                       "`dict[str, DecisionVar]`: Dictionary mapping variable names to "
                       "DecisionVar objects.")),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "placeholders",
        BQ_RETURNS_DOC("Returns the dictionary of all the placeholders in the problem.",
                       "`dict[str, Placeholder]`: Dictionary mapping placeholder names to "
                       "Placeholder objects.")),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "named_exprs",
        BQ_RETURNS_DOC("Returns a dictionary of named expressions in the problem.",
                       "`dict[str, NamedExpr]`: Dictionary mapping named expression names to "
                       "NamedExpr objects.")),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "dependent_vars",
        BQ_RETURNS_DOC("Returns a dictionary of named expressions (deprecated, use "
                       "`named_exprs` instead).",
                       "`dict[str, NamedExpr]`: Dictionary mapping names to NamedExpr "
                       "objects.")),
    binding::getter<&facade_getter<FacadeBorrow::kShared>>(
        "category_labels",
        BQ_RETURNS_DOC("Returns a dictionary of category labels in the problem.",
                       "`dict[str, CategoryLabel]`: Dictionary mapping category label names to "
                       "CategoryLabel objects.")),
};
#undef BQ_RETURNS_DOC

constexpr binding::SlotDef kFacadeSlots[] = {
    binding::slot<Py_nb_inplace_add, &facade_in_place>(),
    binding::slot<Py_nb_inplace_subtract, &facade_in_place>(),
};

constexpr binding::MethodBlock kFacadeMembersBlock{kFacadeMethods, kFacadeGetters, kFacadeSlots};
// Constructing this namespace-scope object is what attaches the block to the class. Nothing else
// refers to it, so it may look unused but must stay. The three tables have static storage and so
// outlive the registration.
binding::RegisterMethodBlock facade_members_block(decorated_problem_class, kFacadeMembersBlock);

// The stubs show `Constraint` by three call forms: a comparison, a family over `domain`, and a
// comprehension, which the rewrite lowers into a family.
constexpr binding::Parameter kShownFacadeConstraintName{.name = "name",
                                                        .hint = &hints::kDecoratedConstraintName};
constexpr binding::Parameter kShownComprehensionName{.name = "name",
                                                     .hint = &hints::kComprehensionName};
constexpr binding::Parameter kShownFacadeComparison{.name = "expression",
                                                    .hint = &hints::kExpressionLike};
// Also called `expression`, like the comparison form's parameter; the hint alone tells a checker
// that this form takes a function of the index instead of a finished comparison.
constexpr binding::Parameter kShownFacadeFamily{.name = "expression",
                                                .hint = &hints::kExpressionFunction};
// Unlike `kFacadeDomain`, this is not marked optional: a family shown without its domain could not
// be told from the comparison form by its parameter names.
constexpr binding::Parameter kShownFacadeDomain{.name = "domain", .hint = &hints::kExpressionLike};
constexpr binding::Parameter kShownComprehension{.name = "expressions",
                                                 .hint = &hints::kConstraintExpressions};
constexpr binding::Parameter kShownFacadeDescription{.name = "description",
                                                     .kind = binding::kPositionalOrKeyword,
                                                     .requirement = kOptional,
                                                     .hint = &hints::kOptionalStr};
constexpr ParameterList kFacadeComparisonForm{kShownFacadeConstraintName, kShownFacadeComparison,
                                              kShownFacadeDescription};
constexpr ParameterList kFacadeFamilyForm{kShownFacadeConstraintName, kShownFacadeFamily,
                                          kShownFacadeDomain, kShownFacadeDescription};
constexpr ParameterList kFacadeComprehensionForm{kShownComprehensionName, kShownComprehension,
                                                 kShownFacadeDescription};
// All three carry the qualified name of `kFacadeConstraint`, because they are alternative views of
// that one method. They are absent from `kFacadeMethods`, so editing them changes what is
// displayed and leaves the accepted arguments alone.
constexpr Signature kFacadeComparison{"DecoratedProblem.Constraint", kFacadeComparisonForm};
constexpr Signature kFacadeFamily{"DecoratedProblem.Constraint", kFacadeFamilyForm};
constexpr Signature kFacadeComprehension{"DecoratedProblem.Constraint", kFacadeComprehensionForm};

#define BQ_REGISTER_LATER "\nUse `+=` operator to register the constraint to the problem."
constexpr const char kComparisonFormDoc[] =
    "Constructs `Constraint` object from comparison expression, __WITHOUT__ registering it to "
    "the problem." BQ_REGISTER_LATER;
constexpr const char kFamilyFormDoc[] =
    "Constructs ``Constraint`` family with the index set ``domain`` and function ``expression`` "
    "to build comparison expression from each index, __WITHOUT__ registering it to the "
    "problem." BQ_REGISTER_LATER;
#undef BQ_REGISTER_LATER
constexpr const char kComprehensionFormDoc[] =
    "Comprehension syntax for bq.prod (NOTE: only works with decorated API!)";

namespace slots = slot_signatures;
// Adds the return types, which the signatures do not hold. `overload_of` ties a displayed form to
// the real signature, giving three records for `Constraint`. The operators have no signature in
// this file, so theirs come from `slot_signatures`: two for `+=`, adding a constraint or a term,
// and one for `-=`.
constexpr binding::ApiCallable kFacadeMemberRecords[] = {
    binding::overload_of(kFacadeConstraint, kFacadeComparison, hints::kConstraint,
                         kComparisonFormDoc),
    binding::overload_of(kFacadeConstraint, kFacadeFamily, hints::kConstraint, kFamilyFormDoc),
    binding::overload_of(kFacadeConstraint, kFacadeComprehension, hints::kConstraint,
                         kComprehensionFormDoc),
    binding::describe(kFacadeSchema, hints::kBareDict),
    binding::describe(kFacadeDataset, hints::kAny),
    binding::describe(kFacadeInstance, hints::kAny),
    binding::describe(kFacadeTypeOf, hints::kTypeClass),
    binding::describe(kFacadeInfer, hints::kTypeClass),
    binding::describe(kFacadeEval, hints::kOverloadInstance),
    binding::overload_apart(slots::kIAddConstraint, hints::kDecoratedProblemText,
                            slots::kAddConstraintDoc),
    binding::overload_apart(slots::kIAddTerm, hints::kDecoratedProblemText, slots::kAddTermDoc),
    binding::describe_apart(slots::kISub, hints::kProblemText, slots::kSubtractTermDoc),
};
// Two registrations are made because each takes one getter table. This one also brings the
// objective setter and passes an empty list for the methods; the next has no setters and carries
// the method and operator records.
binding::RegisterApiMethods facade_scalar_members_api(decorated_problem_class,
                                                      problem_records::kScalarGetters,
                                                      problem_records::kObjectiveSetter, {});
binding::RegisterApiMethods facade_collection_members_api(decorated_problem_class,
                                                          problem_records::kCollectionGetters, {},
                                                          kFacadeMemberRecords);

}  // namespace
}  // namespace bq::python
