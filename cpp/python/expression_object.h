// The `Expression` class: its description, creation of new objects and reading of their trees.
#pragma once

#include <Python.h>

#include <optional>

#include "binding/class_description.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

extern binding::ClassDescription expression_class;

// A new Expression holding `tree`; nullptr with the Python error set.
PyObject* wrap_expression(ExpressionTree tree);
// The same for an optional result: nullopt (the error already set) gives nullptr.
PyObject* wrap_expression(std::optional<ExpressionTree> tree);

// The tree of an Expression object (or of a subclass instance), or nullptr for other objects.
const ExpressionTree* expression_tree_if(PyObject* object);
// The tree of `self`, which the caller knows to be an Expression.
const ExpressionTree& expression_tree(PyObject* self);

}  // namespace bq::python
