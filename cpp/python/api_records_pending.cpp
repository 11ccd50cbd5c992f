// API records of entries whose code is being built elsewhere and is not registered yet: random
// generation (`Problem.generate_random_dataset`, `Problem.generate_random_instance` and the 24
// interval builders of the `generation` modules) and `_repr_latex_` of the classes other than
// `Expression`. The stubs show them as the
// API defines them. When an entry's code lands, its record moves beside it and becomes a
// `binding::describe` of its registered signature (which then gives the docstring), and its
// name leaves the pending list of tests/python/test_type_stubs.py.
#include <Python.h>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "python/api_hints.h"
#include "python/items/item_objects.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"

namespace bq::python {
namespace {

using binding::ApiCallable;
using binding::describe_apart;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::RegisterApiFunction;
using binding::RegisterApiMethods;
using binding::Signature;

// --- LaTeX of the classes other than Expression

constexpr Signature kPendingReprLatex{"_repr_latex_"};
// One array serves the five registrations below, so an edit here changes the `_repr_latex_` record
// of all five classes at once. The signature carries the bare method name with no class in front,
// which is what lets the classes share it. The doc argument is null, so these records bring no
// description of their own.
constexpr ApiCallable kPendingReprLatexRecords[] = {
    describe_apart(kPendingReprLatex, hints::kStr, nullptr)};
// Nothing in this file reads this object or the four after it by name; constructing them is what
// hands the records over. When one class gets its real method, remove only its line, because the
// other classes still use the shared array.
RegisterApiMethods named_expr_latex_pending(named_expr_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods placeholder_latex_pending(placeholder_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods decision_var_latex_pending(decision_var_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods constraint_latex_pending(constraint_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods problem_latex_pending(problem_class, {}, {}, kPendingReprLatexRecords);

// --- Random generation of `Problem`

PyObject* empty_options_value() { return PyDict_New(); }
// Fills in `unfinished`, a text that describes the default, where `kPendingEmptyOptions` fills in
// `value`, a function that builds one.
constexpr binding::StubDefault kPendingDefaultOptions{
    .unfinished = "the default generation options in their Python form (random generation)"};
// The default is given as a function because a dict is a runtime object and cannot be part of a
// constant. The function makes a new dict at each call, so no two callers share a mutable one.
// `PyDict_New` returns a new reference that the caller owns, or null with an exception set.
constexpr binding::StubDefault kPendingEmptyOptions{.value = &empty_options_value};

// The hint maps a string to one generation option. `kPendingOptions` below is one level deeper: a
// string maps to such a whole mapping. The two hints are easily swapped by mistake.
constexpr Parameter kPendingDefault{.name = "default",
                                    .requirement = kOptional,
                                    .default_text = "...",
                                    .hint = &hints::kDefaultsMap,
                                    .stub_default = &kPendingDefaultOptions};
constexpr Parameter kPendingOptions{.name = "options",
                                    .requirement = kOptional,
                                    .default_text = "...",
                                    .hint = &hints::kOptionsMap,
                                    .stub_default = &kPendingEmptyOptions};
// No default text is given here, unlike `default` and `options`; the hint is an optional int, so
// None is an accepted value.
constexpr Parameter kPendingSeed{
    .name = "seed", .requirement = kOptional, .hint = &hints::kOptionalInt};
constexpr Parameter kPendingFixedVariables{
    .name = "fixed_variables", .requirement = kOptional, .hint = &hints::kFixedVariablesArgument};
// The hint is a plain bool, so None is not among the accepted values, in contrast to `seed`,
// `fixed_variables` and `constraint_detection`.
constexpr Parameter kPendingPrune{.name = "prune_unused_dec_vars",
                                  .requirement = kOptional,
                                  .default_text = "False",
                                  .hint = &hints::kBool};
constexpr Parameter kPendingDetection{.name = "constraint_detection",
                                      .requirement = kOptional,
                                      .hint = &hints::kDetectionSettingArgument};
// The instance list below begins with these same three parameters in the same order. Keep the two
// in step, so that what a reader learns about one method's leading arguments holds for the other.
constexpr ParameterList kPendingDatasetParameters{kPendingDefault, kPendingOptions, kPendingSeed};
constexpr ParameterList kPendingInstanceParameters{kPendingDefault, kPendingOptions,
                                                   kPendingSeed,    kPendingFixedVariables,
                                                   kPendingPrune,   kPendingDetection};
// Here the name includes the class, `Problem.`, because the signature belongs to one class only,
// unlike the shared `_repr_latex_` signature above.
constexpr Signature kPendingDataset{"Problem.generate_random_dataset", kPendingDatasetParameters};
constexpr Signature kPendingInstance{"Problem.generate_random_instance",
                                     kPendingInstanceParameters};

// The dataset record's result is the dictionary form of instance data, from a name to a value. The
// instance record's result hint is `typing.Any`, and only its doc text names the `ommx` type.
constexpr ApiCallable kPendingProblemRecords[] = {
    describe_apart(kPendingDataset, hints::kInstanceDataResult,
                   "Generates random instance data for the problem: a value for every "
                   "placeholder and a label list for every category label."),
    describe_apart(kPendingInstance, hints::kAny,
                   "Generates a random `ommx.v1.Instance` of the problem from random instance "
                   "data."),
};
RegisterApiMethods problem_pending(problem_class, {}, {}, kPendingProblemRecords);

// --- The interval builders of `generation`, `generation.size` and `generation.value`

constexpr char kPendingClosedDoc[] =
    "`closed(lb, ub)` returns a closed interval $[\\mathtt{lb}, \\mathtt{ub}]$; that is, $x \\in "
    "\\mathtt{closed(lb, ub)} \\iff \\mathtt{lb} \\leq x \\leq \\mathtt{ub}$";
constexpr char kPendingOpenDoc[] =
    "`open(lb, ub)` returns an open interval $(\\mathtt{lb}, \\mathtt{ub})$; that is, $x \\in "
    "\\mathtt{open(lb, ub)} \\iff \\mathtt{lb} < x < \\mathtt{ub}$";
// For integers, `closed_open(2, 5)` holds 2, 3 and 4, the same as `range(2, 5)`. In the formula,
// the source characters `\\_` become `\_` in the text, since a bare underscore in LaTeX math would
// start a subscript. The name inside backquotes is code and stays unescaped.
constexpr char kPendingClosedOpenDoc[] =
    "`closed_open(lb, ub)` returns a upper half-open interval $[\\mathtt{lb}, \\mathtt{ub})$; "
    "that is, $x \\in \\mathtt{closed\\_open(lb, ub)} \\iff \\mathtt{lb} \\leq x < "
    "\\mathtt{ub}$. For size range, it is same as the python's standard `range(lb, ub)` "
    "function.";
// Over the integers, `open_closed(2, 5)` holds 3, 4 and 5: the mirror image of `closed_open`, with
// the lower end left out and the upper end kept.
constexpr char kPendingOpenClosedDoc[] =
    "`open_closed(lb, ub)` returns a lower half-open interval $(\\mathtt{lb}, \\mathtt{ub}]$; "
    "that is, $x \\in \\mathtt{open\\_closed(lb, ub)} \\iff \\mathtt{lb} < x \\leq "
    "\\mathtt{ub}$.";
constexpr char kPendingAtLeastDoc[] =
    "`at_least(lb)` returns a closed interval $[\\mathtt{lb}, \\infty)$; that is, $x \\in "
    "\\mathtt{at\\_least(lb)} \\iff x \\geq \\mathtt{lb}$.";
constexpr char kPendingGreaterThanDoc[] =
    "`greater_than(lb)` returns an open interval $(\\mathtt{lb}, \\infty)$; that is, $x \\in "
    "\\mathtt{greater\\_than(lb)} \\iff x > \\mathtt{lb}$.";
constexpr char kPendingAtMostDoc[] =
    "`at_most(ub)` returns a closed interval $(-\\infty, \\mathtt{ub}]$; that is, $x \\in "
    "\\mathtt{at\\_most(ub)} \\iff x \\leq \\mathtt{ub}$.";
constexpr char kPendingLessThanDoc[] =
    "`less_than(ub)` returns an open interval $(-\\infty, \\mathtt{ub})$; that is, $x \\in "
    "\\mathtt{less\\_than(ub)} \\iff x < \\mathtt{ub}$. For size range, it is same as the "
    "python's standard `range(ub)` function.";

// The eight builders of one module: its path, the hint of every number it takes and of the
// range it returns, and the name of the one parameter of `at_least` and `greater_than` (`bd`
// in `generation`, `arg` in its submodules).
template <const char* Path, const binding::ApiHint& End, const binding::ApiHint& Range,
          const char* LowerName>
struct PendingIntervalBuilders {
  // Parameters and signatures are static constants, one set per instantiation. Taking `&End` in a
  // constant works because the hints are objects with static storage, passed to the template by
  // reference.
  static constexpr Parameter kLower{.name = "lb", .hint = &End};
  static constexpr Parameter kUpper{.name = "ub", .hint = &End};
  // The upper-end builders use the fixed name `bd` in every module, while `kLowerOnly` takes its
  // name from the template. In the submodules the two therefore differ: `at_least(arg)` but
  // `at_most(bd)`.
  static constexpr Parameter kBound{.name = "bd", .hint = &End};
  static constexpr Parameter kLowerOnly{.name = LowerName, .hint = &End};
  // Shared by the four two-ended builders, so renaming or reordering an end here changes `closed`,
  // `open`, `closed_open` and `open_closed` together.
  static constexpr ParameterList kBothEnds{kLower, kUpper};
  static constexpr Signature kClosed{"closed", kBothEnds};
  static constexpr Signature kOpen{"open", kBothEnds};
  static constexpr Signature kClosedOpen{"closed_open", kBothEnds};
  static constexpr Signature kOpenClosed{"open_closed", kBothEnds};
  static constexpr Signature kAtLeast{"at_least", kOnly<kLowerOnly>};
  static constexpr Signature kGreaterThan{"greater_than", kOnly<kLowerOnly>};
  static constexpr Signature kAtMost{"at_most", kOnly<kBound>};
  static constexpr Signature kLessThan{"less_than", kOnly<kBound>};

  // From here on the members are not static, so they are constructed with each object of the
  // struct, in the order written. One object thus makes eight registrations under `Path`, and a
  // second object with the same arguments would make them again.
  RegisterApiFunction closed{Path, describe_apart(kClosed, Range, kPendingClosedDoc)};
  RegisterApiFunction open{Path, describe_apart(kOpen, Range, kPendingOpenDoc)};
  RegisterApiFunction closed_open{Path, describe_apart(kClosedOpen, Range, kPendingClosedOpenDoc)};
  RegisterApiFunction open_closed{Path, describe_apart(kOpenClosed, Range, kPendingOpenClosedDoc)};
  RegisterApiFunction at_least{Path, describe_apart(kAtLeast, Range, kPendingAtLeastDoc)};
  RegisterApiFunction greater_than{Path,
                                   describe_apart(kGreaterThan, Range, kPendingGreaterThanDoc)};
  RegisterApiFunction at_most{Path, describe_apart(kAtMost, Range, kPendingAtMostDoc)};
  RegisterApiFunction less_than{Path, describe_apart(kLessThan, Range, kPendingLessThanDoc)};
};

// These are named arrays because a string literal cannot be a template argument, while a constant
// array with static storage can.
constexpr char kPendingBd[] = "bd";
constexpr char kPendingArg[] = "arg";
// The parent module covers both kinds of range: its ends are int or float, and its result is the
// union of the size and value range forms. With the two submodules below, this gives 3 x 8 = 24
// records.
PendingIntervalBuilders<hints::kGenerationModulePath, hints::kIntervalEnd, hints::kGenerationResult,
                        kPendingBd>
    generation_intervals_pending;
// Ends are ints, and the result is a dictionary from a string to either a dictionary of int bounds
// or the literal `'Unbounded'`.
PendingIntervalBuilders<hints::kSizeModulePath, hints::kInt, hints::kSizeRangeResult, kPendingArg>
    size_intervals_pending;
// Same shape as the size module with float in place of int, for the ends as well as for the bounds
// in the result.
PendingIntervalBuilders<hints::kValueModulePath, hints::kFloat, hints::kValueRangeResult,
                        kPendingArg>
    value_intervals_pending;

}  // namespace
}  // namespace bq::python
