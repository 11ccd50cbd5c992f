// The object layouts of the item classes and the references that stand for an item inside an
// expression (shared by the files that register the classes' members).
#pragma once

#include <Python.h>

#include <optional>

#include "binding/instance.h"
#include "python/items/item_objects.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

using DecisionVarObject = binding::MutableInstance<DecisionVarItem>;
using PlaceholderObject = binding::MutableInstance<PlaceholderItem>;
using NamedExprObject = binding::MutableInstance<NamedExprItem>;
using CategoryLabelObject = binding::MutableInstance<model::CategoryLabel>;

// The item as an operand: an FVar of its name located at `span`, with empty metadata except
// for a scalar natural placeholder (a natural or bounded-natural scalar), whose reference has
// the `Natural` set style the LaTeX rendering reads.
ExpressionTree decision_var_reference(const model::DecisionVar& var, const ast::SrcSpan& span);
ExpressionTree placeholder_reference(const model::Placeholder& placeholder,
                                     const ast::SrcSpan& span);
ExpressionTree named_expr_reference(const model::NamedExpr& item, const ast::SrcSpan& span);
// The label as the stream of its values: IterCategoryLabels, no span unless given.
ExpressionTree category_label_reference(const model::CategoryLabel& label,
                                        const ast::SrcSpan& span = {});

// The receiver's own operand, at its declaration span (labels: none).
inline ExpressionTree item_operand(const DecisionVarItem& item) {
  if (item.operand) return *item.operand;
  return decision_var_reference(item.record, item.decl_span);
}
inline ExpressionTree item_operand(const PlaceholderItem& item) {
  return placeholder_reference(item.record, item.decl_span);
}
inline ExpressionTree item_operand(const NamedExprItem& item) {
  return named_expr_reference(item.record, item.decl_span);
}
inline ExpressionTree item_operand(const model::CategoryLabel& label) {
  return category_label_reference(label);
}

// The receiver's own operand when it is made once and kept (a decision variable's), else
// nullptr: each read of the others makes a new cell.
inline const ExpressionTree* shared_operand(const DecisionVarItem& item) {
  return item.operand ? &*item.operand : nullptr;
}
template <class Item>
const ExpressionTree* shared_operand(const Item&) {
  return nullptr;
}

inline constexpr char kDecisionVarName[] = "DecisionVar";
inline constexpr char kPlaceholderName[] = "Placeholder";
inline constexpr char kNamedExprName[] = "NamedExpr";
inline constexpr char kCategoryLabelName[] = "CategoryLabel";

// How the operand methods and slots read a receiver of one item class.
template <class Object, binding::ClassDescription& Class, const char* Name>
struct ItemReceiver {
  static constexpr const char* kClassName = Name;
  // The operand is a small reference (a decision variable keeps its own cell): a subscript of it
  // may be kept for the rows that write it again (python/recent_subscripts.h).
  static constexpr bool kKeepsItsOperand = true;
  // The operand, or nothing (no error pending) when the object is not of the class or is
  // exclusively borrowed: the binary slots then answer NotImplemented. Making the operand runs
  // no Python code, so the payload is read without a borrow held.
  static std::optional<ExpressionTree> operand(PyObject* object) {
    if (!PyObject_TypeCheck(object, binding::class_object_or_abort(Class))) return std::nullopt;
    if (binding::exclusively_borrowed(object, Class)) return std::nullopt;
    return item_operand(binding::payload_of<Object>(object));
  }
  // The operand `self` (known to be of the class) keeps, borrowed, read while `self` is
  // readable; nullptr, with no error pending, otherwise.
  static const ExpressionTree* shared_operand(PyObject* self) {
    if (binding::exclusively_borrowed(self, Class)) return nullptr;
    return python::shared_operand(binding::payload_of<Object>(self));
  }
  // The operand of `self` (known to be of the class); the borrow error when it is refused.
  // Inlined: a subscript's slot asks for it on two roads, and a call would cost each of them.
  [[gnu::always_inline]] static std::optional<ExpressionTree> self_operand(PyObject* self) {
    if (!binding::readable_now(self, Class)) return std::nullopt;
    return item_operand(binding::payload_of<Object>(self));
  }
};

using DecisionVarReceiver = ItemReceiver<DecisionVarObject, decision_var_class, kDecisionVarName>;
using PlaceholderReceiver = ItemReceiver<PlaceholderObject, placeholder_class, kPlaceholderName>;
using NamedExprReceiver = ItemReceiver<NamedExprObject, named_expr_class, kNamedExprName>;
using CategoryLabelReceiver =
    ItemReceiver<CategoryLabelObject, category_label_class, kCategoryLabelName>;

// Reads the payload of an object of `Class` under a shared borrow: a copy, or nullopt with the
// class-check or borrow error set.
template <class Object, binding::ClassDescription& Class>
std::optional<typename Object::PayloadType> read_item(PyObject* object) {
  if (!binding::class_check(object, Class)) return std::nullopt;
  binding::Borrow borrow = binding::borrow_shared(object, Class);
  if (!borrow) return std::nullopt;
  return binding::payload_of<Object>(object);
}

// Runs `read(payload)` under a shared borrow of `self`; nullptr with the borrow error set when
// it is refused. For getters and methods whose receiver the interpreter has type-checked.
template <class Object, binding::ClassDescription& Class, class Read>
PyObject* with_item(PyObject* self, Read read) {
  binding::Borrow borrow = binding::borrow_shared(self, Class);
  if (!borrow) return nullptr;
  return read(binding::payload_of<Object>(self));
}

}  // namespace bq::python
