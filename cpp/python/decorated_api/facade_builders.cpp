// The builders of `DecoratedProblem`: the declarations a decorated function's body makes on its
// problem parameter, with `name` optional (the rewrite inserts the assigned variable's name)
// and `definition` of the named builders given by keyword. They exist for editors and type
// checkers: the body receives the `Problem` itself, so none of them ever runs.
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/decorated_api/facade_parameters.h"
#include "python/decorated_problem_class.h"

namespace bq::python {
namespace {

using binding::ParameterList;
using binding::Signature;

// The shared tail of the four placeholder lists below, five parameters long. It stands last in
// each, so a change here reaches `Placeholder`, `Natural`, `Length`, `Dim`, `Integer`, `Float` and
// `Binary` together.
#define BQ_FACADE_INDEX_PARAMETERS \
  kFacadeJagged, kFacadeDictKeys, kFacadePartialDict, kFacadeLatex, kFacadeDescription
// There is no `dtype`, since the method's name fixes the type; `less_than` stands in its place as
// the one way to narrow it. With the shared tail the list has nine parameters.
constexpr ParameterList kFacadeNaturalParameters{kFacadeName, kFacadeLessThan, kFacadeNdim,
                                                 kFacadeShape, BQ_FACADE_INDEX_PARAMETERS};
// Serves both `Length` and `Dim`. It differs from the `Natural` list only in its `ndim` parameter,
// `kFacadeScalarNdim`, which is converted as an optional unsigned number like the ordinary one.
constexpr ParameterList kFacadeSizeParameters{kFacadeName, kFacadeLessThan, kFacadeScalarNdim,
                                              kFacadeShape, BQ_FACADE_INDEX_PARAMETERS};
// Shared by `Integer`, `Float` and `Binary`. Each fixes its type by name, so neither `dtype` nor
// `less_than` is accepted.
constexpr ParameterList kFacadeTypedParameters{kFacadeName, kFacadeNdim, kFacadeShape,
                                               BQ_FACADE_INDEX_PARAMETERS};
// The general form, so the caller gives `dtype`. Its shape is `kFacadeSequenceShape`, which must
// be a sequence of expression-like values, while the shorthands use `kFacadeShape` with its own
// reader. The two must not be swapped, because `convert_facade_argument` picks the conversion by
// the parameter.
constexpr ParameterList kFacadePlaceholderParameters{
    kFacadeName, kFacadeDtype, kFacadeNdim, kFacadeSequenceShape, BQ_FACADE_INDEX_PARAMETERS};
#undef BQ_FACADE_INDEX_PARAMETERS
// Serves `TotalDict` and `PartialDict`: which of the two is meant lies in the method called, so
// there is no `partial_dict` flag. The keys use a parameter of their own,
// `kFacadeRequiredDictKeys`, and the array parameters `ndim`, `shape` and `jagged` are absent.
constexpr ParameterList kFacadeDictParameters{kFacadeName, kFacadeRequiredDictKeys, kFacadeDtype,
                                              kFacadeLatex, kFacadeDescription};
// A graph is a one-dimensional array of vertex pairs, so the dimensions are fixed and not offered.
// `dtype` here is the type of a vertex, not of the pair: `dtype=T` stands for a placeholder of
// `(T, T)`.
constexpr ParameterList kFacadeGraphParameters{kFacadeName, kFacadeGraphDtype, kFacadeLatex,
                                               kFacadeDescription};
constexpr ParameterList kFacadeLabelParameters{kFacadeName, kFacadeLatex, kFacadeDescription};
// The one variable list that takes `kind`. Shape and keys use the variable versions of the
// parameters, whose conversions differ from those of placeholders.
constexpr ParameterList kFacadeDecisionVarParameters{
    kFacadeName,       kFacadeKind,       kFacadeVarShape, kFacadeVarDictKeys,
    kFacadeLowerBound, kFacadeUpperBound, kFacadeLatex,    kFacadeDescription};
// The `DecisionVar` list without `kind`, shared by `IntegerVar`, `ContinuousVar`, `SemiIntegerVar`
// and `SemiContinuousVar`, whose names fix it.
constexpr ParameterList kFacadeBoundedVarParameters{
    kFacadeName,       kFacadeVarShape, kFacadeVarDictKeys, kFacadeLowerBound,
    kFacadeUpperBound, kFacadeLatex,    kFacadeDescription};
// Takes no bounds, unlike the other shorthands for variables.
constexpr ParameterList kFacadeBinaryVarParameters{kFacadeName, kFacadeVarShape, kFacadeVarDictKeys,
                                                   kFacadeLatex, kFacadeDescription};
// The name must stay first and the definition second: the rewrite inserts the variable's name at
// position 0, which turns `total = problem.NamedExpr(e)` into `NamedExpr('total', e)`. With the
// order changed, the inserted string would land in the definition.
constexpr ParameterList kFacadeNamedExprParameters{
    kFacadeName, kFacadeDefinition, kFacadeSaveInOmmx, kFacadeDescription, kFacadeLatex};
// The `NamedExpr` list without `save_in_ommx`. The same rule holds for the order of the name and
// the definition.
constexpr ParameterList kFacadeDependentVarParameters{kFacadeName, kFacadeDefinition,
                                                      kFacadeDescription, kFacadeLatex};

// A signature pairs the dotted name of a member with one of the lists above, and members that
// share a list differ here only in that name. A change to a list therefore changes the signature
// of every member built on it.
constexpr Signature kFacadeNatural{"DecoratedProblem.Natural", kFacadeNaturalParameters};
constexpr Signature kFacadeLength{"DecoratedProblem.Length", kFacadeSizeParameters};
constexpr Signature kFacadeDim{"DecoratedProblem.Dim", kFacadeSizeParameters};
constexpr Signature kFacadeInteger{"DecoratedProblem.Integer", kFacadeTypedParameters};
constexpr Signature kFacadeFloat{"DecoratedProblem.Float", kFacadeTypedParameters};
constexpr Signature kFacadeBinary{"DecoratedProblem.Binary", kFacadeTypedParameters};
constexpr Signature kFacadePlaceholder{"DecoratedProblem.Placeholder",
                                       kFacadePlaceholderParameters};
constexpr Signature kFacadeTotalDict{"DecoratedProblem.TotalDict", kFacadeDictParameters};
// The suffix keeps this signature apart from `kFacadePartialDict`, the `partial_dict` parameter in
// the shared tail above.
constexpr Signature kFacadePartialDictBuilder{"DecoratedProblem.PartialDict",
                                              kFacadeDictParameters};
constexpr Signature kFacadeGraph{"DecoratedProblem.Graph", kFacadeGraphParameters};
constexpr Signature kFacadeCategoryLabel{"DecoratedProblem.CategoryLabel", kFacadeLabelParameters};
constexpr Signature kFacadeDecisionVar{"DecoratedProblem.DecisionVar",
                                       kFacadeDecisionVarParameters};
constexpr Signature kFacadeBinaryVar{"DecoratedProblem.BinaryVar", kFacadeBinaryVarParameters};
constexpr Signature kFacadeIntegerVar{"DecoratedProblem.IntegerVar", kFacadeBoundedVarParameters};
constexpr Signature kFacadeContinuousVar{"DecoratedProblem.ContinuousVar",
                                         kFacadeBoundedVarParameters};
constexpr Signature kFacadeSemiIntegerVar{"DecoratedProblem.SemiIntegerVar",
                                          kFacadeBoundedVarParameters};
constexpr Signature kFacadeSemiContinuousVar{"DecoratedProblem.SemiContinuousVar",
                                             kFacadeBoundedVarParameters};
// The signature that calls are bound with. The stub records below show this member through two
// other signatures, so a change to its parameters has to be repeated there.
constexpr Signature kFacadeNamedExpr{"DecoratedProblem.NamedExpr", kFacadeNamedExprParameters};
constexpr Signature kFacadeDependentVar{"DecoratedProblem.DependentVar",
                                        kFacadeDependentVarParameters};

// The body of a builder depends only on its parameter list, so members with the same list, such as
// `Length` and `Dim`, share one instantiation. The list is passed by reference, which the language
// allows only for an object of static storage, so it can't be a local or a temporary. All builders
// take the receiver exclusively, as declarations change the problem.
template <const auto& List>
constexpr auto kBuilder = &facade_method<List, FacadeBorrow::kExclusive>;

// A macro and not a constant because the texts below are joined by placing string literals side by
// side, which works only for literals. The same holds for the arguments of the other documentation
// macros.
#define BQ_PLACEHOLDER_NAME_DOC                                                                \
  "- `name` (`str | None`): The name of the placeholder. If omitted, the local variable name " \
  "is used.\n"
#define BQ_VAR_NAME_DOC                                                                          \
  "- `name` (`str | None`): The name of the decision variable. If omitted, local variable name " \
  "is used.\n"
// `what` needs its article and `dtype` its full name. `("an integer", "DataType.INTEGER")` gives
// "representing an integer in this problem's namespace" and a reference to
// `DecoratedProblem.Placeholder(dtype=DataType.INTEGER)`. The name text inside is expanded where
// this macro is used, so its definition has to last until the end of the method table.
#define BQ_SHORTHAND_DOC(what, dtype)                                                        \
  "Defines a {py:class}`~brevanquist.Placeholder` representing " what                        \
  " in this problem's namespace.\n\nA shorthand for {py:meth}`DecoratedProblem.Placeholder(" \
  "dtype=" dtype                                                                             \
  ") <brevanquist.DecoratedProblem.Placeholder>`.\n\nArgs\n----\n" BQ_PLACEHOLDER_NAME_DOC   \
  "\nSee {py:class}`~brevanquist.Placeholder` for the other arguments."
// `name` fills only the sentence on the meaning of the member: with "Dim" it reads "`Dim` says
// that the placeholder gives the length of an axis". The reference to `Natural(ndim=0)` is the
// same for both uses.
#define BQ_SIZE_DOC(name)                                                                 \
  "Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this " \
  "problem's namespace.\n\nA shorthand for {py:meth}`DecoratedProblem.Natural(ndim=0) "   \
  "<brevanquist.DecoratedProblem.Natural>`; `" name                                       \
  "` says that the placeholder gives the "                                                \
  "length of an axis.\n\nArgs\n----\n" BQ_PLACEHOLDER_NAME_DOC
// `what` again brings its article: "a binary" gives "Defines a binary decision variable and
// registers it to the problem namespace."
#define BQ_VAR_DOC(what)                                                                   \
  "Defines " what                                                                          \
  " decision variable and registers it to the problem namespace.\n\n"                      \
  "A shorthand for {py:meth}`DecoratedProblem.DecisionVar` with the kind fixed.\n\nArgs\n" \
  "----\n" BQ_VAR_NAME_DOC

// The callable members of the class. In each entry the list given to `kBuilder` must be the one
// its signature was made from, because the two are named separately: `Length` and `Dim` both take
// `kFacadeSizeParameters` on either side. `NamedExpr` and `DependentVar` have no text here; theirs
// stands with their overloads further down.
constexpr binding::MethodDef kFacadeBuilderMethods[] = {
    binding::method<kBuilder<kFacadePlaceholderParameters>, kFacadePlaceholder>(
        "Defines a {py:class}`~brevanquist.Placeholder` in this problem's namespace.\n\n"
        "The placeholder represents:\n"
        "1. a scalar, when none of `ndim`, `shape`, `jagged`, `dict_keys` and `partial_dict` "
        "is given, or `ndim` is zero;\n"
        "2. an array of a fixed shape, when `ndim` or `shape` is given;\n"
        "3. a jagged array, when `jagged` is true;\n"
        "4. a total dictionary, when `dict_keys` is given;\n"
        "5. a partial dictionary, when `dict_keys` is given and `partial_dict` is true;\n"
        "6. anything else is an error.\n\n"
        "Args\n----\n" BQ_PLACEHOLDER_NAME_DOC
        "- `dtype`: The type of the values: a `DataType`, a `CategoryLabel`, or a tuple of "
        "them.\n"
        "- `ndim` (`int | None`): The number of dimensions.\n"
        "- `shape`: The length of each axis; `None` leaves an axis to the instance data.\n"
        "- `jagged` (`bool`): Whether the array is jagged.\n"
        "- `dict_keys`: The key types of a dictionary.\n"
        "- `partial_dict` (`bool | None`): Whether the dictionary may miss keys.\n"
        "- `latex` (`str | None`): The LaTeX form of the name.\n"
        "- `description` (`str | None`): A description for reference.\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> problem = bq.Problem(\"example\")\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     N = problem.Placeholder(dtype=bq.DataType.NATURAL)\n"
        "...     c = problem.Placeholder(dtype=bq.DataType.FLOAT, shape=(N,))\n"
        ">>> problem.placeholders[\"c\"]\n"
        "Placeholder(name=\"c\", ndim=1, shape=[N], dtype=Scalar(Float), jagged=false, )"),
    binding::method<kBuilder<kFacadeTypedParameters>, kFacadeInteger>(
        BQ_SHORTHAND_DOC("an integer", "DataType.INTEGER")),
    binding::method<kBuilder<kFacadeTypedParameters>, kFacadeFloat>(
        BQ_SHORTHAND_DOC("a floating-point (real) number", "DataType.FLOAT")),
    binding::method<kBuilder<kFacadeNaturalParameters>, kFacadeNatural>(
        "Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this "
        "problem's namespace.\n\nA shorthand for {py:meth}`DecoratedProblem.Placeholder(dtype="
        "DataType.NATURAL) <brevanquist.DecoratedProblem.Placeholder>`; `less_than`, when "
        "given, replaces `DataType.NATURAL` as the data "
        "type.\n\nArgs\n----\n" BQ_PLACEHOLDER_NAME_DOC),
    binding::method<kBuilder<kFacadeSizeParameters>, kFacadeLength>(BQ_SIZE_DOC("Length")),
    binding::method<kBuilder<kFacadeSizeParameters>, kFacadeDim>(BQ_SIZE_DOC("Dim")),
    binding::method<kBuilder<kFacadeTypedParameters>, kFacadeBinary>(
        "Defines a `Placeholder` representing a binary number in this problem's namespace.\n\n"
        "A shorthand for "
        "`DecoratedProblem.Placeholder(dtype=DataType.BINARY)`.\n\nArgs\n----"
        "\n" BQ_PLACEHOLDER_NAME_DOC),
    binding::method<kBuilder<kFacadeDictParameters>, kFacadeTotalDict>(
        "A shorthand for creating a total dictionary placeholder with key type"),
    binding::method<kBuilder<kFacadeDictParameters>, kFacadePartialDictBuilder>(
        "A shorthand for creating a partial dictionary placeholder with key type"),
    binding::method<kBuilder<kFacadeGraphParameters>, kFacadeGraph>(
        "A placeholder expressing a directed graph with vertices of type `dtype` (without edge "
        "weights), represented by a 1-dimensional array of tuples.\n\n"
        "A shorthand for `DecoratedProblem.Placeholder(dtype=(dtype, dtype), ndim=1)`; the "
        "vertices are natural numbers unless `dtype` says "
        "otherwise.\n\nArgs\n----\n" BQ_PLACEHOLDER_NAME_DOC),
    binding::method<kBuilder<kFacadeLabelParameters>, kFacadeCategoryLabel>(
        "Add a new opaque category label to the namespace.\n\n"
        "Its labels are given with the instance data, as a list of strings or integers.\n\n"
        "Args\n----\n"
        "- `name` (`str | None`): The name of the category label. If omitted, local variable "
        "name is used.\n"
        "- `latex` (`str | None`): The LaTeX form of the name.\n"
        "- `description` (`str | None`): A description for reference."),
    binding::method<kBuilder<kFacadeDecisionVarParameters>, kFacadeDecisionVar>(
        "Defines a {py:class}`~brevanquist.DecisionVar` and registers it to the problem "
        "namespace.\n\n"
        "The decision variable is:\n"
        "1. a scalar, when neither `shape` nor `dict_keys` is given;\n"
        "2. an array of a fixed shape, when `shape` is given;\n"
        "3. a dictionary, when `dict_keys` is given;\n"
        "4. anything else is an error.\n\n"
        "Args\n----\n" BQ_VAR_NAME_DOC "- `kind` (`DecisionVarKind`): The kind of the variable.\n"
        "- `shape`: The length of each axis.\n"
        "- `dict_keys`: The key set of a dictionary of variables.\n"
        "- `lower_bound`, `upper_bound`: The bounds, expressions of the placeholders and the "
        "indices.\n"
        "- `latex` (`str | None`): The LaTeX form of the name.\n"
        "- `description` (`str | None`): A description for reference.\n\n"
        "Examples\n--------\n"
        ">>> import brevanquist as bq\n"
        ">>> problem = bq.Problem(\"example\")\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     x = problem.DecisionVar(kind=bq.DecisionVarKind.INTEGER, lower_bound=0, "
        "upper_bound=10)\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     N = problem.Length()\n"
        "...     y = problem.DecisionVar(kind=bq.DecisionVarKind.BINARY, shape=(N,), "
        "lower_bound=0, upper_bound=1)\n"
        ">>> @problem.update\n"
        "... def _(problem: bq.DecoratedProblem):\n"
        "...     K = problem.CategoryLabel()\n"
        "...     z = problem.DecisionVar(kind=bq.DecisionVarKind.CONTINUOUS, dict_keys=K, "
        "lower_bound=0, upper_bound=1)\n"
        ">>> sorted(problem.decision_vars)\n"
        "['x', 'y', 'z']"),
    binding::method<kBuilder<kFacadeBinaryVarParameters>, kFacadeBinaryVar>(BQ_VAR_DOC("a binary")),
    binding::method<kBuilder<kFacadeBoundedVarParameters>, kFacadeIntegerVar>(
        BQ_VAR_DOC("an integer")),
    binding::method<kBuilder<kFacadeBoundedVarParameters>, kFacadeSemiIntegerVar>(
        BQ_VAR_DOC("a semi-integer")),
    binding::method<kBuilder<kFacadeBoundedVarParameters>, kFacadeContinuousVar>(
        BQ_VAR_DOC("a continuous")),
    binding::method<kBuilder<kFacadeBoundedVarParameters>, kFacadeSemiContinuousVar>(),
    binding::method<kBuilder<kFacadeNamedExprParameters>, kFacadeNamedExpr>(),
    binding::method<kBuilder<kFacadeDependentVarParameters>, kFacadeDependentVar>(),
};
#undef BQ_PLACEHOLDER_NAME_DOC
#undef BQ_VAR_NAME_DOC
#undef BQ_SHORTHAND_DOC
#undef BQ_SIZE_DOC
#undef BQ_VAR_DOC
// Holds the methods alone; the other two parts of the block are empty.
constexpr binding::MethodBlock kFacadeBuilderBlock{kFacadeBuilderMethods, {}, {}};
// Registration happens in the constructor of this namespace-scope object, so nothing calls it by
// name. The block it refers to is a constant in static storage.
binding::RegisterMethodBlock facade_builders_block(decorated_problem_class, kFacadeBuilderBlock);

// The stubs show `NamedExpr` and `DependentVar` by two call forms: with the name, or with the
// definition alone (the rewrite inserts the name before it).
constexpr binding::Parameter kShownNamedName{.name = "name", .hint = &hints::kOverloadStr};
// The `kShown` parameters serve only the stub records. Calls are bound with the `kFacade` lists,
// so editing these changes what editors display and not what is accepted. The name and the
// definition set neither a kind nor a requirement, in contrast to the options that follow.
constexpr binding::Parameter kShownDefinition{.name = "definition",
                                              .hint = &hints::kExpressionLike};
// Keyword-only in the displayed form, with "False" given as the text of its default. The text is
// written by hand and isn't derived from the parameter that calls use.
constexpr binding::Parameter kShownSaveInOmmx{.name = "save_in_ommx",
                                              .kind = kKeywordOnly,
                                              .requirement = kOptional,
                                              .default_text = "False",
                                              .hint = &hints::kOverloadBool};
// Optional like `save_in_ommx`, but without a default text of its own.
constexpr binding::Parameter kShownNamedDescription{.name = "description",
                                                    .kind = kKeywordOnly,
                                                    .requirement = kOptional,
                                                    .hint = &hints::kOverloadOptionalStr};
constexpr binding::Parameter kShownNamedLatex{.name = "latex",
                                              .kind = kKeywordOnly,
                                              .requirement = kOptional,
                                              .hint = &hints::kOverloadOptionalStr};
// The form with an explicit name, `NamedExpr("total", e, save_in_ommx=True)`. The name and the
// definition are the positional part, and the three options follow in the order of
// `kFacadeNamedExprParameters`.
constexpr ParameterList kNamedForm{kShownNamedName, kShownDefinition, kShownSaveInOmmx,
                                   kShownNamedDescription, kShownNamedLatex};
// The same form without the name, as users write it when the assigned variable supplies it: `total
// = problem.NamedExpr(e)`. An option added to one form belongs in the other as well.
constexpr ParameterList kUnnamedForm{kShownDefinition, kShownSaveInOmmx, kShownNamedDescription,
                                     kShownNamedLatex};
// Follows `kNamedForm` but leaves out `save_in_ommx`, which `DependentVar` doesn't take.
constexpr ParameterList kNamedDependentForm{kShownNamedName, kShownDefinition,
                                            kShownNamedDescription, kShownNamedLatex};
constexpr ParameterList kUnnamedDependentForm{kShownDefinition, kShownNamedDescription,
                                              kShownNamedLatex};
// Both forms carry the same dotted name as `kFacadeNamedExpr`, since they are two views of one
// member. Only the parameter lists tell them apart.
constexpr Signature kNamedExprForm{"DecoratedProblem.NamedExpr", kNamedForm};
constexpr Signature kUnnamedExprForm{"DecoratedProblem.NamedExpr", kUnnamedForm};
constexpr Signature kNamedDependentVarForm{"DecoratedProblem.DependentVar", kNamedDependentForm};
constexpr Signature kUnnamedDependentVarForm{"DecoratedProblem.DependentVar",
                                             kUnnamedDependentForm};

// Goes with the form that takes a name. The example uses the other form, so the printed
// `['total']` shows the rewrite at work: the key comes from the assigned variable, as no name is
// passed.
constexpr const char kNamedExprFormDoc[] =
    "Defines a named expression in this problem's namespace.\n\n"
    "A named expression gives a name to a sub-expression of the model, defined in terms of other "
    "items. With `save_in_ommx=True` it is saved as a named function in the OMMX output; "
    "otherwise it is only expanded inline where it is used.\n\n"
    "Example\n-------\n"
    ">>> import brevanquist as bq\n"
    ">>> problem = bq.Problem(\"example\")\n"
    ">>> @problem.update\n"
    "... def _(problem: bq.DecoratedProblem):\n"
    "...     x = problem.Float(shape=(3,))\n"
    "...     total = problem.NamedExpr(x.sum(), save_in_ommx=True)\n"
    ">>> list(problem.named_exprs)\n"
    "['total']";
// Sends the reader to the other overload, so the full text has to stay on the named form.
constexpr const char kUnnamedExprFormDoc[] =
    "Defines a named expression (name inferred from variable name).\n\n"
    "See the other overload for full documentation.";
// Used for both `DependentVar` forms, since the notice is the same with or without a name.
constexpr const char kDependentVarFormDoc[] =
    ".. deprecated::\n    Deprecated in favour of ``NamedExpr``.\n    Please refer there for "
    "details.";

// Fixes the return hint for members that declare a placeholder, so a record needs only its
// signature. The signature is a reference parameter and must be an object of static storage, like
// the constants above.
template <const Signature& Shown>
constexpr binding::ApiCallable facade_builder = binding::describe(Shown, hints::kPlaceholder);
// The counterpart for members that declare a decision variable. Picking the wrong one of the two
// would still compile and would only show a wrong return type.
template <const Signature& Shown>
constexpr binding::ApiCallable facade_var_builder = binding::describe(Shown, hints::kDecisionVar);

// What the stubs show of the members in the method table, kept by hand beside it: a builder added
// there needs a record here. The 19 methods give 21 records, because `NamedExpr` and
// `DependentVar` have two forms each. `CategoryLabel` is described directly, as its return hint is
// neither of the two shared ones, and `DependentVar` shows the return type of `NamedExpr`.
constexpr binding::ApiCallable kFacadeBuilderRecords[] = {
    facade_builder<kFacadePlaceholder>,
    facade_builder<kFacadeInteger>,
    facade_builder<kFacadeFloat>,
    facade_builder<kFacadeNatural>,
    facade_builder<kFacadeLength>,
    facade_builder<kFacadeDim>,
    facade_builder<kFacadeBinary>,
    facade_builder<kFacadePartialDictBuilder>,
    facade_builder<kFacadeTotalDict>,
    facade_builder<kFacadeGraph>,
    facade_var_builder<kFacadeDecisionVar>,
    facade_var_builder<kFacadeBinaryVar>,
    facade_var_builder<kFacadeIntegerVar>,
    facade_var_builder<kFacadeSemiIntegerVar>,
    facade_var_builder<kFacadeContinuousVar>,
    facade_var_builder<kFacadeSemiContinuousVar>,
    binding::describe(kFacadeCategoryLabel, hints::kCategoryLabel),
    binding::overload_of(kFacadeNamedExpr, kNamedExprForm, hints::kNamedExpr, kNamedExprFormDoc),
    binding::overload_of(kFacadeNamedExpr, kUnnamedExprForm, hints::kNamedExpr,
                         kUnnamedExprFormDoc),
    binding::overload_of(kFacadeDependentVar, kNamedDependentVarForm, hints::kNamedExpr,
                         kDependentVarFormDoc),
    binding::overload_of(kFacadeDependentVar, kUnnamedDependentVarForm, hints::kNamedExpr,
                         kDependentVarFormDoc),
};
// Registers the records for the same class as the method block, by a separate object, so either
// can change without the other noticing.
binding::RegisterApiMethods facade_builders_api(decorated_problem_class, {}, {},
                                                kFacadeBuilderRecords);

}  // namespace
}  // namespace bq::python
