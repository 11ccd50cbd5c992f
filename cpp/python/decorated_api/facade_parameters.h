// The parameters of `DecoratedProblem`'s members, each declared once (inline: one address for
// every file that lists it) and converted as the `Problem` member of the same name converts it.
// The members never run: they bind, borrow the receiver, convert what was given and abort.
#pragma once

#include <Python.h>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/borrow.h"
#include "python/api_hints.h"
#include "python/call_site_once.h"
#include "python/stub_defaults.h"

namespace bq::python {

using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;

// Builders: `name` is optional, since the rewrite inserts the assigned variable's name.
inline constexpr Parameter kFacadeName{.name = "name",
                                       .kind = binding::kPositionalOrKeyword,
                                       .requirement = kOptional,
                                       .hint = &hints::kOptionalStr};
inline constexpr Parameter kFacadeLessThan{.name = "less_than",
                                           .kind = kKeywordOnly,
                                           .requirement = kOptional,
                                           .hint = &hints::kOptionalExpressionLike};
inline constexpr Parameter kFacadeNdim{
    .name = "ndim", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalInt};
// Binds the same keyword as `kFacadeNdim` and so replaces it in a list instead of joining it. It
// differs in its default, which has both a text, `...`, and a separate stub value,
// `kScalarNdimDefault`.
inline constexpr Parameter kFacadeScalarNdim{.name = "ndim",
                                             .kind = kKeywordOnly,
                                             .requirement = kOptional,
                                             .default_text = "...",
                                             .hint = &hints::kOptionalInt,
                                             .stub_default = &kScalarNdimDefault};
inline constexpr Parameter kFacadeShape{.name = "shape",
                                        .kind = kKeywordOnly,
                                        .requirement = kOptional,
                                        .hint = &hints::kShapeArgument};
// `kFacadeShape`, this one and `kFacadeVarShape` share the keyword `shape` and differ in the hint
// alone, so a list picks the one whose hint states what the builder accepts. Changing a hint here
// alters every signature that lists the parameter.
inline constexpr Parameter kFacadeSequenceShape{.name = "shape",
                                                .kind = kKeywordOnly,
                                                .requirement = kOptional,
                                                .hint = &hints::kOptionalExpressionLikes};
inline constexpr Parameter kFacadeVarShape{.name = "shape",
                                           .kind = kKeywordOnly,
                                           .requirement = kOptional,
                                           .hint = &hints::kVariableShapeArgument};
// The hint is a plain bool, so the default is spelled out as `False`; `kFacadePartialDict` instead
// has an optional hint and no default text.
inline constexpr Parameter kFacadeJagged{.name = "jagged",
                                         .kind = kKeywordOnly,
                                         .requirement = kOptional,
                                         .default_text = "False",
                                         .hint = &hints::kBool};
inline constexpr Parameter kFacadeDictKeys{.name = "dict_keys",
                                           .kind = kKeywordOnly,
                                           .requirement = kOptional,
                                           .hint = &hints::kOptionalKeyTypeArgument};
// Leaving out `kOptional` and using the hint without its optional part makes this the variant for
// builders that cannot do without the keys.
inline constexpr Parameter kFacadeRequiredDictKeys{
    .name = "dict_keys", .kind = kKeywordOnly, .hint = &hints::kKeyTypeArgument};
inline constexpr Parameter kFacadeVarDictKeys{.name = "dict_keys",
                                              .kind = kKeywordOnly,
                                              .requirement = kOptional,
                                              .hint = &hints::kOptionalVariableKeyTypeArgument};
inline constexpr Parameter kFacadePartialDict{.name = "partial_dict",
                                              .kind = kKeywordOnly,
                                              .requirement = kOptional,
                                              .hint = &hints::kOptionalBool};
inline constexpr Parameter kFacadeLatex{
    .name = "latex", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalStr};
inline constexpr Parameter kFacadeDescription{.name = "description",
                                              .kind = kKeywordOnly,
                                              .requirement = kOptional,
                                              .hint = &hints::kOptionalStr};
inline constexpr Parameter kFacadeDtype{
    .name = "dtype", .kind = kKeywordOnly, .hint = &hints::kDataTypeArgument};
// Where `kFacadeDtype` is not marked optional, this one may be omitted: the default text is `...`
// and the stub default is `kGraphVertexDefault`.
inline constexpr Parameter kFacadeGraphDtype{.name = "dtype",
                                             .kind = kKeywordOnly,
                                             .requirement = kOptional,
                                             .default_text = "...",
                                             .hint = &hints::kDataTypeArgument,
                                             .stub_default = &kGraphVertexDefault};
inline constexpr Parameter kFacadeKind{
    .name = "kind", .kind = kKeywordOnly, .hint = &hints::kDecisionVarKind};
// Neither this bound nor the upper one is marked optional or given a default text, so a builder
// that lists them asks for both explicitly.
inline constexpr Parameter kFacadeLowerBound{
    .name = "lower_bound", .kind = kKeywordOnly, .hint = &hints::kBoundArgument};
inline constexpr Parameter kFacadeUpperBound{
    .name = "upper_bound", .kind = kKeywordOnly, .hint = &hints::kBoundArgument};
inline constexpr Parameter kFacadeDefinition{
    .name = "definition", .kind = kKeywordOnly, .hint = &hints::kExpressionLike};
inline constexpr Parameter kFacadeSaveInOmmx{.name = "save_in_ommx",
                                             .kind = kKeywordOnly,
                                             .requirement = kOptional,
                                             .default_text = "False",
                                             .hint = &hints::kBool};

// The other methods.
inline constexpr Parameter kFacadeExpr{.name = "expr", .hint = &hints::kExpressionLike};
// Shares the Python name `name` with `kFacadeName`, but here it is the key that `type_of` looks up
// and not a label to be filled in, so it is not marked optional and its hint is a plain string.
inline constexpr Parameter kFacadeTypeName{.name = "name", .hint = &hints::kStr};
inline constexpr Parameter kFacadeDefault{.name = "_default", .hint = &hints::kAny};
inline constexpr Parameter kFacadeOptions{.name = "_options", .hint = &hints::kAny};
inline constexpr Parameter kFacadeSeed{.name = "_seed", .hint = &hints::kOptionalInt};
// Listed by `generate_random_instance` but not by `generate_random_dataset`, whose other three
// parameters are the same.
inline constexpr Parameter kFacadeHints{.name = "_hints", .hint = &hints::kOptionalAny};
inline constexpr Parameter kFacadeInstanceData{.name = "instance_data",
                                               .hint = &hints::kInstanceDataArgument};
inline constexpr Parameter kFacadeFixedVariables{.name = "fixed_variables",
                                                 .kind = kKeywordOnly,
                                                 .requirement = kOptional,
                                                 .hint = &hints::kFixedVariablesArgument};
inline constexpr Parameter kFacadeConstraintDetection{.name = "constraint_detection",
                                                      .kind = kKeywordOnly,
                                                      .requirement = kOptional,
                                                      .hint = &hints::kDetectionSettingArgument};
inline constexpr Parameter kFacadeConstraintName{.name = "name", .hint = &hints::kStr};
inline constexpr Parameter kFacadeExpression{.name = "expression", .hint = &hints::kExpressionLike};
// Optional because one `Constraint` signature serves both a single comparison and a family over an
// index set; the displayed family form in facade_members.cpp has its own `domain` without the
// optional mark.
inline constexpr Parameter kFacadeDomain{.name = "domain",
                                         .kind = kKeywordOnly,
                                         .requirement = kOptional,
                                         .hint = &hints::kOptionalExpressionLike};

// Converts one given argument that is not None as its parameter is converted by `Problem`;
// false with the error and the note naming the parameter set.
bool convert_facade_argument(binding::Argument argument, CallSite& site);

// Aborts the call: no member of `DecoratedProblem` may ever run.
[[noreturn]] void abort_facade_member();

// Passed as a template argument where a member is generic, so its borrow is fixed at compile time.
// The getters, the schema, the generators and `eval` take the shared kind; the objective setter,
// `+=`, `-=`, `infer`, `type_of` and `Constraint` take the exclusive one.
enum class FacadeBorrow : bool { kShared, kExclusive };

// The receiver's borrow; empty with the borrow error set when refused.
binding::Borrow borrow_facade_receiver(PyObject* self, FacadeBorrow kind);

// A member: binds (the binder), borrows the receiver, converts the given arguments in order,
// then aborts.
template <const auto& List, FacadeBorrow Kind>
PyObject* facade_method(PyObject* self, const binding::Arguments<List>& bound) {
  // A refused receiver is reported even when an argument is bad as well, since nothing has been
  // converted yet; the objective setter has the opposite order. The arguments arrive already
  // bound, so a call that does not fit the parameter list fails before this point.
  binding::Borrow borrow = borrow_facade_receiver(self, Kind);
  if (!borrow) return nullptr;
  // One call site is shared by all conversions of the call, so it is created outside the loop; a
  // fresh one for each argument would end that sharing.
  CallSite site;
  // Stops at the first failure. With `eval` given a good `instance_data` and bad values for both
  // settings, the error names the first of the two and the second is never converted.
  for (binding::Argument argument : bound.all()) {
    if (!convert_facade_argument(argument, site)) return nullptr;
  }
  // Reached once every given argument has converted, or at once when there was none to convert. No
  // return statement follows, which the `[[noreturn]]` declaration allows.
  abort_facade_member();
}

}  // namespace bq::python
