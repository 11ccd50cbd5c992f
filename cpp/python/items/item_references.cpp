// Creation and reading of item objects, the references that stand for items in expressions,
// and the item kinds of the ExpressionLike conversion.
#include <utility>

#include "ast/build.h"
#include "python/expression_like.h"
#include "python/items/item_layouts.h"

namespace bq::python {
namespace {

using ast::LatexExpr;
using ast::LatexPhase;

// The node holds the item's name and no link to the object, so the reference stays valid when the
// object is gone, and the name is what ties the two together. The caller picks the span: the
// declaration for a stored operand, the call site for a conversion.
ExpressionTree name_reference(support::Symbol name, ast::LaTeXMetadata ext,
                              const ast::SrcSpan& span) {
  return ast::located_expr<LatexPhase>(LatexExpr::FVar{name, std::move(ext)}, span);
}

// A scalar whose values are naturals: the natural kind, or the naturals below a bound.
bool is_scalar_natural(const model::Placeholder& placeholder) {
  const auto* array = std::get_if<model::PlaceholderRepr::Array>(&placeholder.repr.node);
  // A dictionary placeholder has no Array representation, and an array with one or more axes is
  // not a scalar; both are ruled out before the element type counts. A natural `N` passes, a
  // vector of naturals with ndim 1 does not.
  if (array == nullptr || array->ndim.inner != 0) return false;
  if (std::holds_alternative<model::PlaceholderDtype::RangeNat>(placeholder.dtype.node))
    return true;
  const auto* scalar = std::get_if<model::PlaceholderDtype::Scalar>(&placeholder.dtype.node);
  return scalar != nullptr && scalar->kind == ast::ScalarKind::Natural;
}

// The items of the ExpressionLike conversion, located at the call site. An object that is
// exclusively borrowed counts as not of the kind.
std::optional<ExpressionTree> label_kind(PyObject* object, const ast::SrcSpan& span) {
  if (!PyObject_TypeCheck(object, binding::class_object_or_abort(category_label_class)))
    return std::nullopt;
  binding::Borrow borrow = binding::borrow_shared(object, category_label_class);
  if (!borrow) {
    // An empty result means "not of this kind" and must leave no Python error pending, so the
    // borrow error is dropped.
    PyErr_Clear();
    return std::nullopt;
  }
  return category_label_reference(binding::payload_of<CategoryLabelObject>(object), span);
}

// The reference runs no Python code: the payload is read without a borrow held.
template <class Object, binding::ClassDescription& Class, class Reference>
std::optional<ExpressionTree> item_of_class(PyObject* object, const ast::SrcSpan& span,
                                            Reference reference) {
  if (!PyObject_TypeCheck(object, binding::class_object_or_abort(Class))) return std::nullopt;
  // This check raises nothing, so there is no error to clear as in label_kind. It suffices just as
  // long as `reference` runs no Python code while it reads the payload.
  if (binding::exclusively_borrowed(object, Class)) return std::nullopt;
  return reference(binding::payload_of<Object>(object).record, span);
}

// Makes a new reference at the call site; the operand stored in a DecisionVar carries the
// declaration span and would point elsewhere.
std::optional<ExpressionTree> item_kind(PyObject* object, const ast::SrcSpan& span) {
  if (auto var = item_of_class<DecisionVarObject, decision_var_class>(object, span,
                                                                      decision_var_reference))
    return var;
  if (auto named =
          item_of_class<NamedExprObject, named_expr_class>(object, span, named_expr_reference))
    return named;
  return item_of_class<PlaceholderObject, placeholder_class>(object, span, placeholder_reference);
}

// Initialized for its side effect: the two conversion hooks are set during static initialization,
// so they are in place once it ends. Nothing reads the flag itself.
[[maybe_unused]] const bool converters_registered = [] {
  ModelItemConverters& converters = model_item_converters();
  converters.category_label = &label_kind;
  converters.item = &item_kind;
  return true;
}();

}  // namespace

ExpressionTree decision_var_reference(const model::DecisionVar& var, const ast::SrcSpan& span) {
  return name_reference(var.name, {}, span);
}

// A natural scalar such as `N` with dtype NATURAL carries the Natural set style in its metadata;
// other placeholders get empty metadata, as decision variables and named expressions do.
ExpressionTree placeholder_reference(const model::Placeholder& placeholder,
                                     const ast::SrcSpan& span) {
  ast::LaTeXMetadata ext;
  if (is_scalar_natural(placeholder))
    ext = ext.with_set_style(ast::SetStyle{std::nullopt, ast::SetKind::Natural});
  return name_reference(placeholder.name, std::move(ext), span);
}

// Names the expression instead of copying its definition into the tree.
ExpressionTree named_expr_reference(const model::NamedExpr& item, const ast::SrcSpan& span) {
  return name_reference(item.name, {}, span);
}

ExpressionTree category_label_reference(const model::CategoryLabel& label,
                                        const ast::SrcSpan& span) {
  return ast::located_expr<LatexPhase>(LatexExpr::IterCategoryLabels{label.name, {}}, span);
}

PyObject* new_decision_var_object(model::DecisionVar record, ast::SrcSpan decl_span) {
  // Made before the moves below: a braced list evaluates its elements left to right, so building
  // the operand as the third element would read a record and a span already moved from.
  ExpressionTree operand = decision_var_reference(record, decl_span);
  return binding::new_object<DecisionVarObject>(
      decision_var_class,
      DecisionVarItem{std::move(record), std::move(decl_span), std::move(operand)});
}
PyObject* new_placeholder_object(model::Placeholder record, ast::SrcSpan decl_span) {
  return binding::new_object<PlaceholderObject>(
      placeholder_class, PlaceholderItem{std::move(record), std::move(decl_span)});
}
PyObject* new_named_expr_object(model::NamedExpr record, ast::SrcSpan decl_span) {
  return binding::new_object<NamedExprObject>(
      named_expr_class, NamedExprItem{std::move(record), std::move(decl_span)});
}
PyObject* new_category_label_object(model::CategoryLabel record) {
  return binding::new_object<CategoryLabelObject>(category_label_class, std::move(record));
}

std::optional<DecisionVarItem> read_decision_var(PyObject* object) {
  return read_item<DecisionVarObject, decision_var_class>(object);
}
std::optional<PlaceholderItem> read_placeholder(PyObject* object) {
  return read_item<PlaceholderObject, placeholder_class>(object);
}
std::optional<NamedExprItem> read_named_expr(PyObject* object) {
  return read_item<NamedExprObject, named_expr_class>(object);
}
std::optional<model::CategoryLabel> read_category_label(PyObject* object) {
  return read_item<CategoryLabelObject, category_label_class>(object);
}

}  // namespace bq::python
