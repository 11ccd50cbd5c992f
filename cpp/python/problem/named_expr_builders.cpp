// `Problem.NamedExpr` (and its former name `DependentVar`): a definition typed against the
// problem's namespace and registered under a name; and `Problem.namespace`, a copy of the
// problem's namespace as a `Namespace` object.
#include <optional>
#include <string>
#include <utility>

#include "ast/printing/display.h"
#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "diagnostics/records/model_error.h"
#include "model/simple_items.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/expression_like.h"
#include "python/items/item_objects.h"
#include "python/problem/argument_notes.h"
#include "python/problem/problem_object.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "typing/inference/typing.h"
#include "typing/views/scalar_views.h"

namespace bq::python {
namespace {

using binding::Arguments;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::kPositionalOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;

// Defines named expressions in a problem's namespace and hands out copies of that namespace. Both
// defining builders borrow the problem exclusively, convert their arguments with `read_arguments`
// and end in `named_expr_builder_body`, which infers the type, checks it, registers the record and
// wraps it. They differ in their parameter lists and in the deprecation warning that
// `DependentVar` issues between conversion and registration. Each step that fails sets a Python
// error and returns null, so later steps can rely on earlier ones.
constexpr Parameter kDefinedName{.name = "name", .kind = kPositionalOnly, .hint = &hints::kStr};
constexpr Parameter kNamedExprDefinition{
    .name = "definition", .kind = kPositionalOnly, .hint = &hints::kExpressionLike};
// `default_text` is only the text of the default. The value itself is the initialiser of
// `NamedExprArguments::save_in_ommx`, and the two have to agree.
constexpr Parameter kSaveInOmmx{.name = "save_in_ommx",
                                .kind = kKeywordOnly,
                                .requirement = kOptional,
                                .default_text = "False",
                                .hint = &hints::kBool};
constexpr Parameter kNamedExprDescription{.name = "description",
                                          .kind = kKeywordOnly,
                                          .requirement = kOptional,
                                          .hint = &hints::kOptionalStr};
constexpr Parameter kNamedExprLatex{
    .name = "latex", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalStr};
constexpr ParameterList kNamedExprParameters{kDefinedName, kNamedExprDefinition, kSaveInOmmx,
                                             kNamedExprDescription, kNamedExprLatex};
// The former name has no `save_in_ommx`.
constexpr ParameterList kDependentVarParameters{kDefinedName, kNamedExprDefinition,
                                                kNamedExprDescription, kNamedExprLatex};

// The converted arguments, independent of which builder was called. The object is made only once
// name and definition are both known, which is why `read_arguments` fills an optional; the other
// fields start as if they had been left out.
struct NamedExprArguments {
  std::string name;
  ExpressionTree definition;
  bool save_in_ommx = false;
  std::optional<std::string> description{};
  std::optional<std::string> latex{};
};

// name, definition, [save_in_ommx,] description, latex: in signature order.
template <const auto& List>
bool read_arguments(const Arguments<List>& bound, CallSite& site,
                    std::optional<NamedExprArguments>& out) {
  // Conversion follows signature order and stops at the first failure: if name and definition are
  // both unusable, the error is about the name.
  std::optional<std::string> name = binding::extract_text(bound[kDefinedName].object());
  if (!name) return noted(bound[kDefinedName]);
  std::optional<ExpressionTree> definition =
      extract_expression_like_argument(bound[kNamedExprDefinition], site);
  // No `noted` here: the helper was given the whole argument and has already added the note.
  if (!definition) return false;
  out = NamedExprArguments{std::move(*name), std::move(*definition)};
  // Decided at compile time: for the `DependentVar` list, which lacks this parameter, the block is
  // dropped and the field stays false.
  if constexpr (Arguments<List>::holds(kSaveInOmmx)) {
    // Only leaving the argument out keeps the default; an explicit None goes to `extract_bool`
    // like any other value.
    if (bound[kSaveInOmmx].given()) {
      std::optional<bool> save = binding::extract_bool(bound[kSaveInOmmx].object());
      if (!save) return noted(bound[kSaveInOmmx]);
      out->save_in_ommx = *save;
    }
  }
  // No `given()` test, unlike above: the helper handles an omitted text itself and writes straight
  // into the optional field.
  if (!extract_optional_text(bound[kNamedExprDescription].object(), out->description))
    return noted(bound[kNamedExprDescription]);
  if (!extract_optional_text(bound[kNamedExprLatex].object(), out->latex))
    return noted(bound[kNamedExprLatex]);
  return true;
}

// Types, checks and registers the definition; the problem is unchanged on failure.
PyObject* named_expr_builder_body(model::Namespace& ns, NamedExprArguments arguments,
                                  CallSite& site) {
  const ast::SrcSpan span = site.span();
  typing::TypingEnv env = ns.typing_env();
  // Yields either a typing error or the typed expression, so a bad definition ends the call before
  // anything is registered.
  auto typed = typing::infer_type(env, arguments.definition);
  if (auto* error = std::get_if<typing::TypingError>(&typed)) {
    return raise_typing_error_with_trace(std::move(*error));
  }
  typing::ExprRef definition = std::move(std::get<typing::ExprRef>(typed));
  // Asked only when saving is requested, so an expression that fails this test can still be
  // defined with `save_in_ommx=False`. It needs the inferred type and therefore follows inference.
  if (arguments.save_in_ommx && !typing::expression_is_dynamic_subtype(definition)) {
    // The name and the definition are still intact here; the definition, description and LaTeX
    // text are moved into the record only after this check.
    return raise_model_error({diagnostics::ModelErrorMessage::NamedExprNotOmmxStorable{
        arguments.name, ast::display_type(typing::recorded_type(*definition))}});
  }
  model::NamedExpr record{support::Symbol::intern(arguments.name), std::move(definition),
                          std::move(arguments.description), std::move(arguments.latex),
                          arguments.save_in_ommx};
  // The record is passed without a move, since the returned object needs it below. A result that
  // holds a value is a conflict and becomes the Python error.
  if (auto conflict = ns.add_named_expr(record, span)) {
    return raise_model_error_with_trace(std::move(*conflict));
  }
  return new_named_expr_object(std::move(record), span);
}

constexpr Signature kNamedExpr{"Problem.NamedExpr", kNamedExprParameters};
constexpr Signature kDependentVar{"Problem.DependentVar", kDependentVarParameters};
// No parameters, so `problem_namespace` takes only `self`.
constexpr Signature kNamespace{"Problem.namespace"};

PyObject* named_expr_builder(PyObject* self, const Arguments<kNamedExprParameters>& bound) {
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  CallSite site;
  std::optional<NamedExprArguments> arguments;
  if (!read_arguments(bound, site, arguments)) return nullptr;
  return named_expr_builder_body(problem->problem.namespace_, std::move(*arguments), site);
}

// Warns only once every argument has converted; a warning turned into an error registers
// nothing.
PyObject* dependent_var_builder(PyObject* self, const Arguments<kDependentVarParameters>& bound) {
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  CallSite site;
  std::optional<NamedExprArguments> arguments;
  if (!read_arguments(bound, site, arguments)) return nullptr;
  // A negative result means the warning filters turned the warning into an exception, which is
  // already set. Stack level 1 attributes the warning to the Python line that called
  // `DependentVar`.
  if (PyErr_WarnEx(PyExc_DeprecationWarning, "DependentVar is deprecated, use NamedExpr instead",
                   1) < 0) {
    return nullptr;
  }
  return named_expr_builder_body(problem->problem.namespace_, std::move(*arguments), site);
}

PyObject* problem_namespace(PyObject* self) {
  // Reading is enough for a copy, so a shared borrow is taken where the builders need an exclusive
  // one.
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  // The span of the reading call goes with the copy; no `CallSite` is needed because the location
  // is used once.
  return new_namespace_object(problem->problem.namespace_, capture_frame_call_site());
}

constexpr binding::MethodDef kNamedExprBuilderMethods[] = {
    binding::method<&named_expr_builder, kNamedExpr>(
        "Defines a named expression in this problem's namespace.\n\n"
        "With `save_in_ommx=True` the compiled instance carries the expression as a named "
        "function."),
    binding::method<&dependent_var_builder, kDependentVar>("Deprecated: use `NamedExpr` instead."),
    binding::method<&problem_namespace, kNamespace>(
        "A copy of this problem's namespace; later declarations do not appear in it."),
};
constexpr binding::MethodBlock kNamedExprBuilderBlock{kNamedExprBuilderMethods, {}, {}};
binding::RegisterMethodBlock named_expr_builders_block(problem_class, kNamedExprBuilderBlock);

// This goes into the API record only. The warning at run time has its own text in
// `dependent_var_builder`, so new advice has to be written in both places.
constexpr binding::Deprecation kDependentVarDeprecation{"2.3.1", "use NamedExpr instead"};
constexpr binding::ApiCallable kNamedExprBuilderRecords[] = {
    binding::describe(kNamespace, hints::kNamespace),
    binding::describe(kNamedExpr, hints::kNamedExpr),
    binding::deprecated(binding::describe(kDependentVar, hints::kNamedExpr),
                        kDependentVarDeprecation),
};
// Adds the API records to the problem class separately from the callable methods registered above;
// a method listed in only one table would be either undescribed or not callable.
binding::RegisterApiMethods named_expr_builders_api(problem_class, {}, {},
                                                    kNamedExprBuilderRecords);

}  // namespace
}  // namespace bq::python
