// The `Expression` class: its description, creation of new objects and reading of their trees.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <optional>

#include "ast/term_tree.h"
#include "binding/class_description.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

extern binding::ClassDescription expression_class;

// A new Expression holding `tree`; nullptr with the Python error set.
PyObject* wrap_expression(ExpressionTree tree);
// The same for an optional result: nullopt (the error already set) gives nullptr.
PyObject* wrap_expression(std::optional<ExpressionTree> tree);

// The tree of an Expression object of a class other than Expression itself (a subclass
// instance), or nullptr for other objects.
const ExpressionTree* expression_tree_if_not_exact(PyObject* object);

// The tree of an Expression object (or of a subclass instance), or nullptr for other objects.
// Inline: each operator asks it of both operands, and most of them are an Expression or a number.
inline const ExpressionTree* expression_tree_if(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  // A Python number, the other operand of most operators written in a loop, is told apart
  // without looking the class up or walking the number's bases.
  if (type == &PyFloat_Type || type == &PyLong_Type) return nullptr;
  if (reinterpret_cast<PyObject*>(type) == expression_class.type_cell.get()) [[likely]]
    return &binding::payload_of<ExpressionObject>(object);
  return expression_tree_if_not_exact(object);
}
// The tree of an object of the class Expression itself, or nullptr (a subclass instance too):
// the one test of an operand that is most often an Expression, before the others.
inline const ExpressionTree* exact_expression_tree_if(PyObject* object) {
  if (reinterpret_cast<PyObject*>(Py_TYPE(object)) != expression_class.type_cell.get())
    return nullptr;
  return &binding::payload_of<ExpressionObject>(object);
}
// The tree of `self`, which the caller knows to be an Expression.
const ExpressionTree& expression_tree(PyObject* self);

// Each of `operands` that is an Expression holding the only reference to an operand's cell that
// an addition compacted holds the compact form instead (the same tree: what it prints, saves and
// compiles to does not change), so that the next addition to it grows that tree in place.
void keep_compacted_operands(ast::CompactedOperands& compacted,
                             std::initializer_list<PyObject*> operands);

}  // namespace bq::python
