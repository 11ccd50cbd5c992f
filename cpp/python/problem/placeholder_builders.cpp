// The parameter builders of `Problem`: `Placeholder` and its shorthands (`Integer`, `Float`,
// `Binary`, `Natural`, `Length`, `Dim`, `TotalDict`, `PartialDict`, `Graph`), and
// `CategoryLabel`. Each borrows the problem, converts its arguments in signature order, checks
// the declaration against the problem's namespace and registers it.
#include <optional>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/expression_like.h"
#include "python/items/item_objects.h"
#include "python/problem/argument_notes.h"
#include "python/problem/placeholder_declaration.h"
#include "python/problem/problem_object.h"
#include "python/problem/shape_argument.h"
#include "python/stub_defaults.h"
#include "python/type_hints.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/interrupt_scope.h"
#include "support/internal_error.h"

namespace bq::python {
namespace {

using binding::Argument;
using binding::ArgumentRange;
using binding::Arguments;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;
using Dtype = model::DtypeArgument;

// The builders' parameters. Where builders show another default or requirement for the same
// name, each form has a declaration of its own.
constexpr Parameter kBuiltItemName{.name = "name", .hint = &hints::kStr};
constexpr Parameter kPlaceholderDtype{
    .name = "dtype", .kind = kKeywordOnly, .hint = &hints::kDataTypeArgument};
// Optional, unlike `kPlaceholderDtype`: `Graph` falls back on natural vertices, and the stub shows
// a default of its own.
constexpr Parameter kGraphDtype{.name = "dtype",
                                .kind = kKeywordOnly,
                                .requirement = kOptional,
                                .default_text = "...",
                                .hint = &hints::kDataTypeArgument,
                                .stub_default = &kGraphVertexDefault};
// Has no field in `PlaceholderArguments`: a given bound ends up as the data type itself, see
// `build_placeholder`.
constexpr Parameter kLessThan{.name = "less_than",
                              .kind = kKeywordOnly,
                              .requirement = kOptional,
                              .hint = &hints::kOptionalExpressionLike};
constexpr Parameter kPlaceholderNdim{
    .name = "ndim", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalInt};
// The `ndim` of `Length` and `Dim`. It needs its own declaration because omitting it means 0
// there, while for the other builders it leaves `ndim` unset.
constexpr Parameter kScalarNdim{.name = "ndim",
                                .kind = kKeywordOnly,
                                .requirement = kOptional,
                                .default_text = "...",
                                .hint = &hints::kOptionalInt,
                                .stub_default = &kScalarNdimDefault};
constexpr Parameter kPlaceholderShape{.name = "shape",
                                      .kind = kKeywordOnly,
                                      .requirement = kOptional,
                                      .hint = &hints::kShapeArgument};
constexpr Parameter kJagged{.name = "jagged",
                            .kind = kKeywordOnly,
                            .requirement = kOptional,
                            .default_text = "False",
                            .hint = &hints::kBool};
constexpr Parameter kPlaceholderDictKeys{.name = "dict_keys",
                                         .kind = kKeywordOnly,
                                         .requirement = kOptional,
                                         .hint = &hints::kOptionalKeyTypeArgument};
// `TotalDict` and `PartialDict` cannot do without keys, so here the parameter is required and its
// hint is not the optional one.
constexpr Parameter kRequiredDictKeys{
    .name = "dict_keys", .kind = kKeywordOnly, .hint = &hints::kKeyTypeArgument};
// Has three states: true, false, and not stated when it is omitted or `None`. The declaration gets
// the third as an empty optional.
constexpr Parameter kPartialDictFlag{.name = "partial_dict",
                                     .kind = kKeywordOnly,
                                     .requirement = kOptional,
                                     .hint = &hints::kOptionalBool};
constexpr Parameter kPlaceholderLatex{
    .name = "latex", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalStr};
constexpr Parameter kPlaceholderDescription{.name = "description",
                                            .kind = kKeywordOnly,
                                            .requirement = kOptional,
                                            .hint = &hints::kOptionalStr};

// How a builder reads what it does not take from the user.
struct BuilderRules {
  std::optional<Dtype> fixed_dtype{};    // the shorthands' data type (none: `dtype` is read)
  bool ndim_defaults_to_zero = false;    // Length and Dim: an omitted `ndim` is a scalar
  bool dict_keys_none_is_value = false;  // TotalDict and PartialDict read `None` as key set
  // False for `TotalDict`, true for `PartialDict`. When empty, whatever the user passed as
  // `partial_dict` stands.
  std::optional<bool> fixed_partial_dict{};
  bool graph = false;  // the data type is a pair of vertices, one axis
};

// The result tells whether reading succeeded, not what was read. Null (omitted) and `None` succeed
// and leave `value` alone; false means that the object did not convert.
bool read_optional_bool(PyObject* object, std::optional<bool>& value) {
  if (object == nullptr || object == Py_None) return true;
  value = binding::extract_bool(object);
  return value.has_value();
}

// One argument, told apart by its parameter; false with the error and its note set.
bool read_placeholder_argument(Argument argument, const BuilderRules& rules, CallSite& site,
                               model::PlaceholderArguments& out,
                               std::optional<ExpressionTree>& less_than,
                               std::optional<Dtype>& dtype) {
  // Null stands for an omitted optional argument, which is different from an explicit `None`.
  // Several branches below treat the two differently.
  PyObject* value = argument.object();
  if (argument.is(kBuiltItemName)) {
    std::optional<std::string> name = binding::extract_text(value);
    if (!name) return noted(argument);
    out.name = std::move(*name);
    return true;
  }
  // The two `dtype` declarations share one branch. No parameter list holds both, and the null case
  // can arise only for the optional one of `Graph`.
  if (argument.is(kPlaceholderDtype) || argument.is(kGraphDtype)) {
    if (value == nullptr) return true;  // Graph without `dtype`: natural vertices
    // Overwrites the data type that `Graph` starts with, so `Graph("E", dtype=V)` gets vertices of
    // type `V` instead of natural numbers.
    dtype = extract_type_hint(value, site);
    return dtype ? true : noted(argument);
  }
  // Kept apart from `dtype` and merged after the loop. `None` counts as omitted, so `Natural("x",
  // less_than=None)` stays a plain natural number.
  if (argument.is(kLessThan)) {
    if (value == nullptr || value == Py_None) return true;
    less_than = extract_expression_like(value, site);
    return less_than ? true : noted(argument);
  }
  if (argument.is(kPlaceholderNdim) || argument.is(kScalarNdim)) {
    // Only a missing `ndim` turns into 0. `Length("N")` gets 0 here, while `Length("N",
    // ndim=None)` passes its `None` to the reader below, like any other value.
    if (value == nullptr) {
      if (rules.ndim_defaults_to_zero) out.ndim = 0;
      return true;
    }
    return extract_optional_u64_argument(argument, out.ndim);
  }
  if (argument.is(kPlaceholderShape)) return read_placeholder_shape(argument, site, out.shape);
  // Unlike `partial_dict`, an explicit `None` is not taken as omitted: it goes to the bool
  // conversion.
  if (argument.is(kJagged)) {
    if (value == nullptr) return true;
    std::optional<bool> jagged = binding::extract_bool(value);
    if (!jagged) return noted(argument);
    out.jagged = *jagged;
    return true;
  }
  if (argument.is(kPlaceholderDictKeys) || argument.is(kRequiredDictKeys)) {
    // What `None` means depends on the builder. `Placeholder(..., dict_keys=None)` is the same as
    // giving no keys, while `TotalDict(..., dict_keys=None)` hands `None` to the reader as a key
    // type.
    if (value == nullptr || (value == Py_None && !rules.dict_keys_none_is_value)) return true;
    auto keys = extract_dict_keys_argument(value, site);
    if (!keys) return noted(argument);
    out.dict_keys = std::move(*keys);
    return true;
  }
  if (argument.is(kPartialDictFlag))
    return read_optional_bool(value, out.partial_dict) || noted(argument);
  if (argument.is(kPlaceholderLatex))
    return extract_optional_text(value, out.latex) || noted(argument);
  if (argument.is(kPlaceholderDescription))
    return extract_optional_text(value, out.description) || noted(argument);
  // Reached when a parameter list names a parameter that has no branch above. That is a mistake in
  // this code and not in the user's call, so it is an internal error and not a note on the
  // argument. A new parameter needs its branch here.
  support::throw_internal_error(std::string("a placeholder builder has no reader of `") +
                                argument.name() + "`");
}

// The shared wrapper: borrow, convert in signature order, declare.
PyObject* build_placeholder(PyObject* self, ArgumentRange bound, const BuilderRules& rules) {
  // Declaring from a Python list of 10^6 labels is long native work that Ctrl-C stops.
  const InterruptScope interruptible;
  // Exclusive because the declaration adds to the problem's namespace. The borrow is held while
  // the arguments are converted as well.
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  // Shared by all conversions and the final declaration, so their spans stem from the same call
  // site.
  CallSite site;
  // Natural is just a starting value. After the loop `dtype` is set for each builder, either by
  // its rules or by a required argument, and replaces it.
  model::PlaceholderArguments arguments{.dtype = Dtype{Dtype::DataType{ast::ScalarKind::Natural}}};
  std::optional<ExpressionTree> less_than;
  // Starts from the builder's fixed type. Of the builders with one, only `Graph` also has a
  // `dtype` parameter that can replace it in the loop.
  std::optional<Dtype> dtype = rules.fixed_dtype;
  // Stops at the first argument that fails, with its error already set. Nothing has been declared
  // by then, so the namespace is unchanged.
  for (Argument argument : bound) {
    if (!read_placeholder_argument(argument, rules, site, arguments, less_than, dtype))
      return nullptr;
  }
  // The bound takes precedence over the fixed type: `Natural("x", less_than=N)` is declared with
  // the expression `N` as its data type, `Natural("x")` with the natural scalar. It must run
  // before the next line, which moves `dtype` into the arguments.
  if (less_than) dtype = Dtype{std::move(*less_than)};
  if (dtype) arguments.dtype = std::move(*dtype);
  // Cannot override a choice of the user, since the builders that fix this flag have no
  // `partial_dict` parameter.
  if (rules.fixed_partial_dict) arguments.partial_dict = rules.fixed_partial_dict;
  // Has to follow the merging of `dtype` above, because it wraps the final vertex type.
  // `Graph("E")` ends up as the pair (natural, natural) with `ndim` 1, and `Graph("E", dtype=V)`
  // as (V, V).
  if (rules.graph) {
    // The pair needs the vertex type twice, so one copy is made before the original is moved.
    Dtype vertex = arguments.dtype;
    arguments.dtype = Dtype{std::vector<Dtype>{vertex, std::move(arguments.dtype)}};
    arguments.ndim = 1;
  }
  return declare_placeholder(problem->problem.namespace_, arguments, site.span());
}

// The common tail of the parameter lists for builders that take a shape. Its order is part of
// their signatures and thus also the order of conversion. The macro is undefined once the lists
// are built.
#define BQ_INDEX_PARAMETERS                                                              \
  kPlaceholderShape, kJagged, kPlaceholderDictKeys, kPartialDictFlag, kPlaceholderLatex, \
      kPlaceholderDescription

constexpr ParameterList kPlaceholderBuilderParameters{kBuiltItemName, kPlaceholderDtype,
                                                      kPlaceholderNdim, BQ_INDEX_PARAMETERS};
// No `dtype` here: `Integer`, `Float` and `Binary` supply it through their rules.
constexpr ParameterList kTypedParameters{kBuiltItemName, kPlaceholderNdim, BQ_INDEX_PARAMETERS};
constexpr ParameterList kNaturalParameters{kBuiltItemName, kLessThan, kPlaceholderNdim,
                                           BQ_INDEX_PARAMETERS};
// Differs from `kNaturalParameters` only in `kScalarNdim`, which carries the default shown for a
// size.
constexpr ParameterList kLengthParameters{kBuiltItemName, kLessThan, kScalarNdim,
                                          BQ_INDEX_PARAMETERS};
#undef BQ_INDEX_PARAMETERS
// Dictionaries take no `ndim`, `shape` or `jagged`, so those fields keep their initial values when
// the placeholder is declared.
constexpr ParameterList kDictParameters{kBuiltItemName, kPlaceholderDtype, kRequiredDictKeys,
                                        kPlaceholderLatex, kPlaceholderDescription};
// `ndim` is left out because `build_placeholder` sets it to 1 for graphs.
constexpr ParameterList kGraphParameters{kBuiltItemName, kGraphDtype, kPlaceholderLatex,
                                         kPlaceholderDescription};
constexpr ParameterList kLabelParameters{kBuiltItemName, kPlaceholderLatex,
                                         kPlaceholderDescription};

constexpr Signature kPlaceholderBuilder{"Problem.Placeholder", kPlaceholderBuilderParameters};
constexpr Signature kIntegerBuilder{"Problem.Integer", kTypedParameters};
constexpr Signature kFloatBuilder{"Problem.Float", kTypedParameters};
constexpr Signature kBinaryBuilder{"Problem.Binary", kTypedParameters};
constexpr Signature kNaturalBuilder{"Problem.Natural", kNaturalParameters};
constexpr Signature kLength{"Problem.Length", kLengthParameters};
constexpr Signature kDim{"Problem.Dim", kLengthParameters};
constexpr Signature kTotalDict{"Problem.TotalDict", kDictParameters};
constexpr Signature kPartialDict{"Problem.PartialDict", kDictParameters};
constexpr Signature kGraph{"Problem.Graph", kGraphParameters};
constexpr Signature kCategoryLabel{"Problem.CategoryLabel", kLabelParameters};

// Wraps a scalar kind twice, first as a data type and then as the argument form that the rules
// hold.
Dtype scalar(ast::ScalarKind kind) { return Dtype{Dtype::DataType{kind}}; }

// Empty rules: nothing is fixed, so an omitted `ndim` stays unset and `dict_keys=None` means no
// keys.
PyObject* placeholder_builder(PyObject* self,
                              const Arguments<kPlaceholderBuilderParameters>& bound) {
  return build_placeholder(self, bound.all(), {});
}
PyObject* integer_builder(PyObject* self, const Arguments<kTypedParameters>& bound) {
  return build_placeholder(self, bound.all(), {.fixed_dtype = scalar(ast::ScalarKind::Integer)});
}
PyObject* float_builder(PyObject* self, const Arguments<kTypedParameters>& bound) {
  return build_placeholder(self, bound.all(), {.fixed_dtype = scalar(ast::ScalarKind::Float)});
}
PyObject* binary_builder(PyObject* self, const Arguments<kTypedParameters>& bound) {
  return build_placeholder(self, bound.all(), {.fixed_dtype = scalar(ast::ScalarKind::Binary)});
}
PyObject* natural_builder(PyObject* self, const Arguments<kNaturalParameters>& bound) {
  return build_placeholder(self, bound.all(), {.fixed_dtype = scalar(ast::ScalarKind::Natural)});
}
// An omitted `ndim` becomes 0 here, where `Natural` leaves it unset.
PyObject* length_builder(PyObject* self, const Arguments<kLengthParameters>& bound) {
  return build_placeholder(
      self, bound.all(),
      {.fixed_dtype = scalar(ast::ScalarKind::Natural), .ndim_defaults_to_zero = true});
}
// Has the same parameters and rules as `Length`; only the method name differs. A change to one of
// them belongs in the other as well.
PyObject* dim_builder(PyObject* self, const Arguments<kLengthParameters>& bound) {
  return build_placeholder(
      self, bound.all(),
      {.fixed_dtype = scalar(ast::ScalarKind::Natural), .ndim_defaults_to_zero = true});
}
// Sets no data type of its own, since `dtype` is required in this signature. It fixes the flag to
// false, which is not the same as leaving it empty.
PyObject* total_dict_builder(PyObject* self, const Arguments<kDictParameters>& bound) {
  return build_placeholder(self, bound.all(),
                           {.dict_keys_none_is_value = true, .fixed_partial_dict = false});
}
PyObject* partial_dict_builder(PyObject* self, const Arguments<kDictParameters>& bound) {
  return build_placeholder(self, bound.all(),
                           {.dict_keys_none_is_value = true, .fixed_partial_dict = true});
}
// The natural type fixed here is that of one vertex and serves as a default. The `graph` rule
// makes the pair out of it.
PyObject* graph_builder(PyObject* self, const Arguments<kGraphParameters>& bound) {
  return build_placeholder(self, bound.all(),
                           {.fixed_dtype = scalar(ast::ScalarKind::Natural), .graph = true});
}

// Category labels record no span: their values are given by the data alone.
PyObject* category_label_builder(PyObject* self, const Arguments<kLabelParameters>& bound) {
  // Does not go through `build_placeholder`, because a label has no data type, axes or keys, but
  // keeps its order: borrow, convert, then register.
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  std::optional<std::string> name = binding::extract_text(bound[kBuiltItemName].object());
  if (!name) return noted_null(bound[kBuiltItemName]);
  // Both optional texts start empty and are filled by the two readers below if the user gave them.
  model::CategoryLabel label{support::Symbol::intern(*name), std::nullopt, std::nullopt};
  if (!extract_optional_text(bound[kPlaceholderLatex].object(), label.custom_latex))
    return noted_null(bound[kPlaceholderLatex]);
  if (!extract_optional_text(bound[kPlaceholderDescription].object(), label.description))
    return noted_null(bound[kPlaceholderDescription]);
  // Passes the label without moving it, as it is still needed for the Python object returned
  // below. On a conflict the error is raised and no object is created.
  if (auto conflict = problem->problem.namespace_.add_category_label(label)) {
    return raise_model_error_with_trace(std::move(*conflict));
  }
  return new_category_label_object(std::move(label));
}

// Builds the docstring by joining adjacent string literals at compile time, so both arguments must
// be literals themselves.
#define BQ_SHORTHAND_DOC(what, dtype)                                                           \
  "Defines a {py:class}`~brevanquist.Placeholder` representing " what                           \
  " in this problem's namespace.\n\nA shorthand for {py:meth}`Problem.Placeholder(dtype=" dtype \
  ") <brevanquist.Problem.Placeholder>`, provided for clarity and convenience.\nSee "           \
  "{py:class}`~brevanquist.Placeholder` for more details on placeholders."
#define BQ_SIZE_DOC(name)                                                                       \
  "Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this "       \
  "problem's namespace.\n\nThis is just a shorthand for {py:meth}`Problem.Natural(ndim=0) "     \
  "<brevanquist.Problem.Natural>` and effectively the same as any other natural\nplaceholder "  \
  "for practical purposes. The use of `" name                                                   \
  "` is recommended just for clarity when\ndefining "                                           \
  "a placeholder which will be used to define the length of multi-dimensional objects.\n\nSee " \
  "{py:class}`~brevanquist.Placeholder` for more details on placeholders."

// Pairs each function with its signature at compile time. The functions take `Arguments` of a
// particular parameter list, so an entry has to name a signature built from that same list.
constexpr binding::MethodDef kPlaceholderBuilderMethods[] = {
    binding::method<&placeholder_builder, kPlaceholderBuilder>(""),
    binding::method<&integer_builder, kIntegerBuilder>(
        BQ_SHORTHAND_DOC("an integer", "DataType.INTEGER")),
    binding::method<&float_builder, kFloatBuilder>(
        BQ_SHORTHAND_DOC("a floating-point (real) number", "DataType.FLOAT")),
    binding::method<&binary_builder, kBinaryBuilder>(
        "Defines a `Placeholder` representing a binary number in this problem's namespace.\n\n"
        "A shorthand for `Problem.Placeholder(dtype=DataType.BINARY)`, provided for clarity and "
        "convenience.\nSee `Problem.Placeholder` for more details on placeholders."),
    binding::method<&natural_builder, kNaturalBuilder>(
        "Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this "
        "problem's namespace.\n\nA shorthand for {py:meth}`Problem.Placeholder(dtype=tpe) "
        "<brevanquist.Problem.Placeholder>` provided for clarity and convenience,\nwhere `tpe` is "
        "`less_than` if provided, and `DataType.NATURAL` otherwise.\nSee "
        "{py:class}`~brevanquist.Placeholder` for more details on placeholders."),
    binding::method<&length_builder, kLength>(BQ_SIZE_DOC("Length")),
    binding::method<&dim_builder, kDim>(BQ_SIZE_DOC("Dim")),
    binding::method<&total_dict_builder, kTotalDict>(
        "A shorthand for creating a total dictionary placeholder with key type"),
    binding::method<&partial_dict_builder, kPartialDict>(
        "A shorthand for creating a partial dictionary placeholder with key type"),
    binding::method<&graph_builder, kGraph>(
        "A placeholder expressing a directed graph (without edge weights), represented by a "
        "1-dimensional array of tuples.\n\nA shorthand for `Problem.Placeholder(dtype=(vertex, "
        "vertex), ndim=1)`.\nBy default `vertex` is `DataType.Natural` but can be specified."),
    binding::method<&category_label_builder, kCategoryLabel>(
        "Add a new opaque category label to the namespace.\n\n"
        "A category label corresponds to a set of labels representing some specific category "
        "(e.g. the name of percels, or the ids of factors, etc).\nA value of category label is "
        "treated opaque in Brevanquist, and can only be tested for equality / non-equality and "
        "used as keys in dictionary-like structures.\n\n{py:class}`~brevanquist.CategoryLabel` "
        "objects can be created via {py:meth}`Problem.CategoryLabel() "
        "<brevanquist.Problem.CategoryLabel>`.\nThe concrete values should be given in "
        "`instance_data` dictionary together with placeholder values when creating a "
        "{py:class}`~brevanquist.Compiler` object or in {py:meth}`Problem.eval() "
        "<brevanquist.Problem.eval>`.\nIn `instance_data`, category label should be given a list "
        "of either strings or integers.\n\nArgs\n----\n- `name` (`str`): The name of the category "
        "label.\n- `latex` (`str`, optional): An optional LaTeX representation to be used in "
        "Jupyter notebook.\n  - When not provided, `name` is used by default.\n- `description` "
        "(`str`, optional): An optional description for user reference."),
};
#undef BQ_SHORTHAND_DOC
#undef BQ_SIZE_DOC
constexpr binding::MethodBlock kPlaceholderBuilderBlock{kPlaceholderBuilderMethods, {}, {}};
// Adds these methods to `problem_class` when static objects are initialized, so the class
// description itself need not list them.
binding::RegisterMethodBlock placeholder_builders_block(problem_class, kPlaceholderBuilderBlock);

// The stubs show `Placeholder` by its call forms: an array (or scalar), a total dictionary, a
// partial one by each spelling of `partial_dict`, and every parameter at once. They list
// `description` before `latex`, and some hints are the fixed texts these forms have always had.
constexpr Parameter kShownPlaceholderName{.name = "name", .hint = &hints::kPlaceholderName};
// The `kShown` parameters serve the stubs alone. No builder signature contains them, which is why
// `read_placeholder_argument` has no branch for them.
constexpr Parameter kShownFixedNdim{.name = "ndim",
                                    .kind = kKeywordOnly,
                                    .requirement = kOptional,
                                    .hint = &hints::kOverloadOptionalInt};
constexpr Parameter kShownJagged{.name = "jagged",
                                 .kind = kKeywordOnly,
                                 .requirement = kOptional,
                                 .default_text = "False",
                                 .hint = &hints::kOverloadBareBool};
constexpr Parameter kShownVariableKeys{
    .name = "dict_keys", .kind = kKeywordOnly, .hint = &hints::kVariableKeyTypeArgument};
// Required here although `partial_dict` is optional at run time: a call that leaves it out is
// covered by `kDictForm`, so this form stands only for calls that spell out `False`.
constexpr Parameter kShownTotal{
    .name = "partial_dict", .kind = kKeywordOnly, .hint = &hints::kLiteralFalse};
constexpr Parameter kShownPartial{
    .name = "partial_dict", .kind = kKeywordOnly, .hint = &hints::kLiteralTrue};
// Covers a flag whose value is not known as a literal, which matches neither the `False` nor the
// `True` form.
constexpr Parameter kShownEitherDict{
    .name = "partial_dict", .kind = kKeywordOnly, .hint = &hints::kOverloadBool};
constexpr Parameter kShownMaybePartial{.name = "partial_dict",
                                       .kind = kKeywordOnly,
                                       .requirement = kOptional,
                                       .hint = &hints::kOverloadOptionalBool};
#define BQ_SHOWN_TEXTS kPlaceholderDescription, kPlaceholderLatex
// Where the runtime declaration already reads as the stub should, the forms reuse it, as with
// `dtype` and `shape` here.
constexpr ParameterList kArrayForm{kShownPlaceholderName, kPlaceholderDtype, kPlaceholderNdim,
                                   kPlaceholderShape,     kShownJagged,      BQ_SHOWN_TEXTS};
constexpr ParameterList kDictForm{kShownPlaceholderName, kPlaceholderDtype, kShownVariableKeys,
                                  BQ_SHOWN_TEXTS};
constexpr ParameterList kTotalDictForm{kShownPlaceholderName, kPlaceholderDtype, kShownVariableKeys,
                                       kShownTotal, BQ_SHOWN_TEXTS};
constexpr ParameterList kPartialDictForm{kShownPlaceholderName, kPlaceholderDtype,
                                         kRequiredDictKeys, kShownPartial, BQ_SHOWN_TEXTS};
constexpr ParameterList kEitherDictForm{kShownPlaceholderName, kPlaceholderDtype, kRequiredDictKeys,
                                        kShownEitherDict, BQ_SHOWN_TEXTS};
// The widest form: everything except `name` and `dtype` is optional.
constexpr ParameterList kEveryParameterForm{
    kShownPlaceholderName, kPlaceholderDtype,    kShownFixedNdim,    kPlaceholderShape,
    kShownJagged,          kPlaceholderDictKeys, kShownMaybePartial, BQ_SHOWN_TEXTS};
#undef BQ_SHOWN_TEXTS
// All six signatures carry the name `Problem.Placeholder`, as they are call forms of one method
// and not methods of their own.
constexpr Signature kArrayPlaceholder{"Problem.Placeholder", kArrayForm};
constexpr Signature kDictPlaceholder{"Problem.Placeholder", kDictForm};
constexpr Signature kTotalDictPlaceholder{"Problem.Placeholder", kTotalDictForm};
constexpr Signature kPartialDictPlaceholder{"Problem.Placeholder", kPartialDictForm};
constexpr Signature kEitherDictPlaceholder{"Problem.Placeholder", kEitherDictForm};
constexpr Signature kEveryParameterPlaceholder{"Problem.Placeholder", kEveryParameterForm};

// Ties a shown form to the runtime signature `kPlaceholderBuilder` as one of its overloads. The
// template parameter is a reference, so `Shown` must have static storage duration, as the
// constants above do.
template <const Signature& Shown>
constexpr binding::ApiCallable placeholder_form = binding::overload_of(kPlaceholderBuilder, Shown,
                                                                       hints::kPlaceholder);

// Type checkers try overloads from the top, so the narrower forms stand before the one with every
// parameter. The other builders need one record each, since their runtime signature is also the
// one shown.
constexpr binding::ApiCallable kPlaceholderBuilderRecords[] = {
    placeholder_form<kArrayPlaceholder>,
    placeholder_form<kDictPlaceholder>,
    placeholder_form<kTotalDictPlaceholder>,
    placeholder_form<kPartialDictPlaceholder>,
    placeholder_form<kEitherDictPlaceholder>,
    placeholder_form<kEveryParameterPlaceholder>,
    binding::describe(kIntegerBuilder, hints::kPlaceholder),
    binding::describe(kFloatBuilder, hints::kPlaceholder),
    binding::describe(kNaturalBuilder, hints::kPlaceholder),
    binding::describe(kLength, hints::kPlaceholder),
    binding::describe(kDim, hints::kPlaceholder),
    binding::describe(kBinaryBuilder, hints::kPlaceholder),
    binding::describe(kPartialDict, hints::kPlaceholder),
    binding::describe(kTotalDict, hints::kPlaceholder),
    binding::describe(kGraph, hints::kPlaceholder),
    binding::describe(kCategoryLabel, hints::kCategoryLabel),
};
// Registers the descriptions only; the callable methods come from `placeholder_builders_block`. A
// new builder has to be entered in both tables.
binding::RegisterApiMethods placeholder_builders_api(problem_class, {}, {},
                                                     kPlaceholderBuilderRecords);

}  // namespace
}  // namespace bq::python
