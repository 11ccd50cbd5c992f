// The class `Namespace`: a stand-alone table of declared items, made empty or copied from a
// problem, that items can be added to and declared in, and that answers type queries.
#include <optional>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/expression_object.h"
#include "python/items/item_objects.h"
#include "python/problem/argument_notes.h"
#include "python/problem/placeholder_declaration.h"
#include "python/problem/problem_object.h"
#include "python/problem/shape_argument.h"
#include "python/problem/type_queries.h"
#include "python/type_hints.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/diagnostics/raise_with_trace.h"

namespace bq::python {
namespace {

using binding::Arguments;
using binding::BoundArguments;
using binding::kKeywordOnly;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;

// Shared ending of the three `add_*` methods: a conflict reported by the namespace is raised as a
// model error with its trace, and an empty optional becomes Python's `None`.
PyObject* registered(std::optional<diagnostics::ModelError> conflict) {
  if (conflict) return raise_model_error_with_trace(std::move(*conflict));
  Py_RETURN_NONE;
}

constexpr Signature kNamespaceNew{"Namespace.__new__"};
// Creates the object for the `type` that Python passes in, whereas `new_namespace_object` uses
// `namespace_class`. The signature has no parameters, so the bound arguments go unnamed. The call
// site is captured here and stored in the payload next to an empty table.
PyObject* namespace_new(PyTypeObject* type, const BoundArguments&) {
  return binding::create_object_of_type<NamespaceObject>(
      type, NamespacePayload{capture_frame_call_site(), model::Namespace{}});
}

constexpr Parameter kSourceProblem{.name = "problem", .hint = &hints::kProblem};
constexpr Signature kNamespaceFromProblem{"Namespace.from_problem", kOnly<kSourceProblem>};
// A static method, hence no `self`. A shared borrow is enough because the problem is only read.
// `new_namespace_object` takes its table by value and gets an lvalue here, so the new object owns
// a copy and adding to it does not touch the problem.
PyObject* namespace_from_problem(const Arguments<kOnly<kSourceProblem>>& bound) {
  auto problem = borrow_problem_shared(bound[kSourceProblem].object());
  if (!problem) return noted_null(bound[kSourceProblem]);
  return new_namespace_object(problem->problem.namespace_, capture_frame_call_site());
}

constexpr Parameter kAddedPlaceholder{.name = "placeholder", .hint = &hints::kPlaceholder};
constexpr Signature kAddPlaceholder{"Namespace.add_placeholder", kOnly<kAddedPlaceholder>};
// Borrows the namespace before it looks at the argument, so a failed borrow is reported ahead of a
// bad argument. `read_placeholder` yields an item held by this function, whose record and
// declaration span can therefore be moved into the table. On a failed read the note names the
// argument and nothing is added.
PyObject* add_placeholder(PyObject* self, const Arguments<kOnly<kAddedPlaceholder>>& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  std::optional<PlaceholderItem> item = read_placeholder(bound[kAddedPlaceholder].object());
  if (!item) return noted_null(bound[kAddedPlaceholder]);
  return registered(ns->ns.add_placeholder(std::move(item->record), std::move(item->decl_span)));
}

constexpr Parameter kAddedVar{.name = "var", .hint = &hints::kDecisionVar};
constexpr Signature kAddDecisionVar{"Namespace.add_decision_var", kOnly<kAddedVar>};
PyObject* add_decision_var(PyObject* self, const Arguments<kOnly<kAddedVar>>& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  std::optional<DecisionVarItem> item = read_decision_var(bound[kAddedVar].object());
  if (!item) return noted_null(bound[kAddedVar]);
  return registered(ns->ns.add_decision_var(std::move(item->record), std::move(item->decl_span)));
}

constexpr Parameter kAddedLabel{.name = "label", .hint = &hints::kCategoryLabel};
constexpr Signature kAddCategoryLabel{"Namespace.add_category_label", kOnly<kAddedLabel>};
// Follows the same steps as the two methods above, but hands over the label alone: no declaration
// span goes with it.
PyObject* add_category_label(PyObject* self, const Arguments<kOnly<kAddedLabel>>& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  std::optional<model::CategoryLabel> label = read_category_label(bound[kAddedLabel].object());
  if (!label) return noted_null(bound[kAddedLabel]);
  return registered(ns->ns.add_category_label(std::move(*label)));
}

// Only an Expression object: a number or a bare item is refused, unlike `Problem.infer`.
constexpr Parameter kInferredExpr{.name = "expr", .hint = &hints::kExpressionLike};
constexpr Signature kNamespaceInfer{"Namespace.infer", kOnly<kInferredExpr>};
PyObject* namespace_infer(PyObject* self, const Arguments<kOnly<kInferredExpr>>& bound) {
  // The queries take the exclusive borrow too, just like the methods that add items.
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  PyObject* expr = bound[kInferredExpr].object();
  // Has to come before `expression_tree`, whose result is used below without a check.
  if (!binding::class_check(expr, expression_class)) return noted_null(bound[kInferredExpr]);
  return infer_type_object(ns->ns, expression_tree(expr), capture_frame_call_site());
}

constexpr Parameter kTypedName{.name = "name", .hint = &hints::kStr};
constexpr Signature kNamespaceTypeOf{"Namespace.type_of", kOnly<kTypedName>};
// Passes the whole bound argument on instead of its object, so reading the name and reporting a
// bad one are left to `type_of_object`. The API records give this method an optional type as
// result, unlike `infer`.
PyObject* namespace_type_of(PyObject* self, const Arguments<kOnly<kTypedName>>& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  return type_of_object(ns->ns, bound[kTypedName], capture_frame_call_site());
}

constexpr Parameter kDeclaredName{.name = "name", .hint = &hints::kStr};
constexpr Parameter kDeclaredDtype{
    .name = "dtype", .kind = kKeywordOnly, .hint = &hints::kDataTypeArgument};
constexpr Parameter kDeclaredNdim{
    .name = "ndim", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalInt};
constexpr Parameter kDeclaredShape{.name = "shape",
                                   .kind = kKeywordOnly,
                                   .requirement = kOptional,
                                   .hint = &hints::kOptionalShapeSequence};
// `default_text` is only the text shown for the default. The value used when `jagged` is omitted
// is the one `model::PlaceholderArguments` starts with, so the two have to agree.
constexpr Parameter kDeclaredJagged{.name = "jagged",
                                    .kind = kKeywordOnly,
                                    .requirement = kOptional,
                                    .default_text = "False",
                                    .hint = &hints::kBool};
constexpr Parameter kDeclaredLatex{
    .name = "latex", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalStr};
constexpr Parameter kDeclaredDescription{.name = "description",
                                         .kind = kKeywordOnly,
                                         .requirement = kOptional,
                                         .hint = &hints::kOptionalStr};
// The order here matches the order in which `namespace_placeholder` converts the arguments. Only
// `name` may be passed by position, and only `name` and `dtype` are required.
constexpr ParameterList kNamespacePlaceholderParameters{
    kDeclaredName,   kDeclaredDtype, kDeclaredNdim,       kDeclaredShape,
    kDeclaredJagged, kDeclaredLatex, kDeclaredDescription};
constexpr Signature kNamespacePlaceholder{"Namespace.Placeholder", kNamespacePlaceholderParameters};
// Converts the arguments one by one into `PlaceholderArguments` and declares only after all of
// them have succeeded, so a bad argument leaves the table as it was. The first bad one in
// signature order decides the error: with both a bad `dtype` and a bad `latex`, the caller hears
// about `dtype`.
PyObject* namespace_placeholder(PyObject* self,
                                const Arguments<kNamespacePlaceholderParameters>& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  // One object for the whole call: the type hint, the shape and the final declaration all take
  // their source position from it.
  CallSite site;
  std::optional<std::string> name = binding::extract_text(bound[kDeclaredName].object());
  if (!name) return noted_null(bound[kDeclaredName]);
  std::optional<model::DtypeArgument> dtype =
      extract_type_hint(bound[kDeclaredDtype].object(), site);
  if (!dtype) return noted_null(bound[kDeclaredDtype]);
  model::PlaceholderArguments arguments{.name = std::move(*name), .dtype = std::move(*dtype)};
  // This reader and the shape reader get the whole argument rather than its object, and their
  // failures are returned without adding a note here, unlike the other conversions.
  if (!extract_optional_u64_argument(bound[kDeclaredNdim], arguments.ndim)) return nullptr;
  if (!read_placeholder_shape(bound[kDeclaredShape], site, arguments.shape)) return nullptr;
  // An omitted `jagged` leaves the field at its initial value. Anything that was passed has to
  // convert to a bool.
  if (bound[kDeclaredJagged].given()) {
    std::optional<bool> jagged = binding::extract_bool(bound[kDeclaredJagged].object());
    if (!jagged) return noted_null(bound[kDeclaredJagged]);
    arguments.jagged = *jagged;
  }
  // There is no `given()` test for the two texts: an omitted one reaches the reader as a null
  // object, which counts as no text and not as an error.
  if (!extract_optional_text(bound[kDeclaredLatex].object(), arguments.latex))
    return noted_null(bound[kDeclaredLatex]);
  if (!extract_optional_text(bound[kDeclaredDescription].object(), arguments.description))
    return noted_null(bound[kDeclaredDescription]);
  // The only step that changes the namespace, which is why it comes last.
  return declare_placeholder(ns->ns, arguments, site.span());
}

constexpr binding::MethodDef kNamespaceMethods[] = {
    binding::method<&namespace_from_problem, kNamespaceFromProblem>(),
    binding::method<&add_placeholder, kAddPlaceholder>(),
    binding::method<&add_decision_var, kAddDecisionVar>(),
    binding::method<&add_category_label, kAddCategoryLabel>(
        "Add a new opaque category label to the namespace."),
    binding::method<&namespace_infer, kNamespaceInfer>(),
    binding::method<&namespace_type_of, kNamespaceTypeOf>(),
    binding::method<&namespace_placeholder, kNamespacePlaceholder>(),
};
// Construction goes through `tp_new` alone; no `tp_init` slot is set, so the payload is complete
// once `namespace_new` returns.
constexpr binding::SlotDef kNamespaceSlots[] = {
    binding::slot<Py_tp_new, &namespace_new, kNamespaceNew>()};
constexpr binding::MethodBlock kNamespaceBlock{kNamespaceMethods, {}, kNamespaceSlots};

}  // namespace

// `constinit` has the description ready before any dynamic initializer runs, so the registration
// objects below, and code in other translation units, can refer to it whatever the initialization
// order. It sits outside the unnamed namespace to have external linkage.
constinit binding::ClassDescription namespace_class =
    binding::describe_class<NamespaceObject>("Namespace", nullptr, &kNamespaceBlock);

namespace {
binding::RegisterClass namespace_record(namespace_class);

binding::RegisterApiClass namespace_api(hints::kMainModulePath, namespace_class);
// Describes the constructor and the same seven methods as the method table, with their result
// hints. The two lists are kept by hand, so a new method needs an entry in both.
constexpr binding::ApiCallable kNamespaceRecords[] = {
    binding::describe(kNamespaceNew, hints::kNamespace, binding::ApiCallableKind::kConstructor),
    binding::describe(kNamespaceFromProblem, hints::kNamespace,
                      binding::ApiCallableKind::kStaticMethod),
    binding::describe(kAddCategoryLabel, hints::kNone),
    binding::describe(kAddPlaceholder, hints::kNone),
    binding::describe(kNamespacePlaceholder, hints::kPlaceholder),
    binding::describe(kAddDecisionVar, hints::kNone),
    binding::describe(kNamespaceTypeOf, hints::kOptionalTypeClass),
    binding::describe(kNamespaceInfer, hints::kTypeClass),
};
binding::RegisterApiMethods namespace_members_api(namespace_class, {}, {}, kNamespaceRecords);
}  // namespace

// Takes both values by copy or move as the caller chooses, then moves them on. The payload holds
// the span first, the reverse of the parameter order here.
PyObject* new_namespace_object(model::Namespace ns, ast::SrcSpan creation_span) {
  return binding::new_object<NamespaceObject>(
      namespace_class, NamespacePayload{std::move(creation_span), std::move(ns)});
}

}  // namespace bq::python
