// The class `Namespace`: a stand-alone table of declared items, made empty or copied from a
// problem, that items can be added to and declared in, and that answers type queries.
#include <optional>
#include <string>
#include <utility>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/registry.h"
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

using binding::BoundArguments;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::Signature;

PyObject* registered(std::optional<diagnostics::ModelError> conflict) {
  if (conflict) return raise_model_error_with_trace(std::move(*conflict));
  Py_RETURN_NONE;
}

constexpr Signature kNew{"Namespace.__new__"};
PyObject* namespace_new(PyTypeObject* type, const BoundArguments&) {
  return binding::create_object_of_type<NamespaceObject>(
      type, NamespacePayload{capture_frame_call_site(), model::Namespace{}});
}

constexpr Parameter kProblemParameter[] = {{"problem"}};
constexpr Signature kFromProblem{"Namespace.from_problem", kProblemParameter};
PyObject* namespace_from_problem(const BoundArguments& bound) {
  auto problem = borrow_problem_shared(bound[0]);
  if (!problem) return noted_null("problem");
  return new_namespace_object(problem->problem.namespace_, capture_frame_call_site());
}

constexpr Parameter kPlaceholderParameter[] = {{"placeholder"}};
constexpr Signature kAddPlaceholder{"Namespace.add_placeholder", kPlaceholderParameter};
PyObject* add_placeholder(PyObject* self, const BoundArguments& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  std::optional<PlaceholderItem> item = read_placeholder(bound[0]);
  if (!item) return noted_null("placeholder");
  return registered(ns->ns.add_placeholder(std::move(item->record), std::move(item->decl_span)));
}

constexpr Parameter kVarParameter[] = {{"var"}};
constexpr Signature kAddDecisionVar{"Namespace.add_decision_var", kVarParameter};
PyObject* add_decision_var(PyObject* self, const BoundArguments& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  std::optional<DecisionVarItem> item = read_decision_var(bound[0]);
  if (!item) return noted_null("var");
  return registered(ns->ns.add_decision_var(std::move(item->record), std::move(item->decl_span)));
}

constexpr Parameter kLabelParameter[] = {{"label"}};
constexpr Signature kAddCategoryLabel{"Namespace.add_category_label", kLabelParameter};
PyObject* add_category_label(PyObject* self, const BoundArguments& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  std::optional<model::CategoryLabel> label = read_category_label(bound[0]);
  if (!label) return noted_null("label");
  return registered(ns->ns.add_category_label(std::move(*label)));
}

// Only an Expression object: a number or a bare item is refused, unlike `Problem.infer`.
constexpr Parameter kExprParameter[] = {{"expr"}};
constexpr Signature kInfer{"Namespace.infer", kExprParameter};
PyObject* namespace_infer(PyObject* self, const BoundArguments& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  if (!binding::class_check(bound[0], expression_class)) return noted_null("expr");
  return infer_type_object(ns->ns, expression_tree(bound[0]), capture_frame_call_site());
}

constexpr Parameter kNameParameter[] = {{"name"}};
constexpr Signature kTypeOf{"Namespace.type_of", kNameParameter};
PyObject* namespace_type_of(PyObject* self, const BoundArguments& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  return type_of_object(ns->ns, bound[0], capture_frame_call_site());
}

constexpr Parameter kPlaceholderParameters[] = {
    {"name"},
    {"dtype", kKeywordOnly},
    {"ndim", kKeywordOnly, kOptional},
    {"shape", kKeywordOnly, kOptional},
    {"jagged", kKeywordOnly, kOptional, "False"},
    {"latex", kKeywordOnly, kOptional},
    {"description", kKeywordOnly, kOptional},
};
constexpr Signature kPlaceholder{"Namespace.Placeholder", kPlaceholderParameters};
PyObject* namespace_placeholder(PyObject* self, const BoundArguments& bound) {
  auto ns = borrow_namespace_exclusive(self);
  if (!ns) return nullptr;
  CallSite site;
  std::optional<std::string> name = binding::extract_text(bound[0]);
  if (!name) return noted_null("name");
  std::optional<model::DtypeArgument> dtype = extract_type_hint(bound[1], site);
  if (!dtype) return noted_null("dtype");
  model::PlaceholderArguments arguments{.name = std::move(*name), .dtype = std::move(*dtype)};
  if (!extract_optional_u64_argument(bound[2], "ndim", arguments.ndim)) return nullptr;
  if (!read_placeholder_shape(bound[3], site, arguments.shape)) return nullptr;
  if (bound[4] != nullptr) {
    std::optional<bool> jagged = binding::extract_bool(bound[4]);
    if (!jagged) return noted_null("jagged");
    arguments.jagged = *jagged;
  }
  if (!extract_optional_text(bound[5], arguments.latex)) return noted_null("latex");
  if (!extract_optional_text(bound[6], arguments.description)) return noted_null("description");
  return declare_placeholder(ns->ns, arguments, site.span());
}

constexpr binding::MethodDef kMethods[] = {
    binding::method<&namespace_from_problem, kFromProblem>(),
    binding::method<&add_placeholder, kAddPlaceholder>(),
    binding::method<&add_decision_var, kAddDecisionVar>(),
    binding::method<&add_category_label, kAddCategoryLabel>(
        "Add a new opaque category label to the namespace."),
    binding::method<&namespace_infer, kInfer>(),
    binding::method<&namespace_type_of, kTypeOf>(),
    binding::method<&namespace_placeholder, kPlaceholder>(),
};
constexpr binding::SlotDef kSlots[] = {binding::slot<Py_tp_new, &namespace_new, kNew>()};
constexpr binding::MethodBlock kBlock{kMethods, {}, kSlots};

}  // namespace

constinit binding::ClassDescription namespace_class =
    binding::describe_class<NamespaceObject>("Namespace", nullptr, &kBlock);

namespace {
binding::RegisterClass namespace_record(namespace_class);
}  // namespace

PyObject* new_namespace_object(model::Namespace ns, ast::SrcSpan creation_span) {
  return binding::new_object<NamespaceObject>(
      namespace_class, NamespacePayload{std::move(creation_span), std::move(ns)});
}

}  // namespace bq::python
