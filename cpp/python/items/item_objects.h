// The Python classes of declared model items (DecisionVar, Placeholder, NamedExpr and
// CategoryLabel): the payload each object holds, the creation of objects from model records
// and the reading of records back out of objects.
//
// Each object owns its own copy of the record; the first three also keep `decl_span`, the span
// of the user's call that declared the item (none when unknown). Objects never change after
// creation; readers copy under a shared borrow, so what they return stays valid on its own.
#pragma once

#include <Python.h>

#include <optional>

#include "ast/expr.h"
#include "ast/src_span.h"
#include "binding/class_description.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"

namespace bq::python {

extern binding::ClassDescription decision_var_class;
extern binding::ClassDescription placeholder_class;
extern binding::ClassDescription named_expr_class;
extern binding::ClassDescription category_label_class;

struct DecisionVarItem {
  model::DecisionVar record;
  ast::SrcSpan decl_span;
  // The item as an operand, made once: every `x[i]` written in a loop shares it.
  std::optional<ast::ExprRef<ast::LatexPhase>> operand;
};
struct PlaceholderItem {
  model::Placeholder record;
  ast::SrcSpan decl_span;
};
struct NamedExprItem {
  model::NamedExpr record;
  ast::SrcSpan decl_span;
};

// New objects holding the record (new reference), or nullptr with the Python error set.
PyObject* new_decision_var_object(model::DecisionVar record, ast::SrcSpan decl_span = {});
PyObject* new_placeholder_object(model::Placeholder record, ast::SrcSpan decl_span = {});
PyObject* new_named_expr_object(model::NamedExpr record, ast::SrcSpan decl_span = {});
PyObject* new_category_label_object(model::CategoryLabel record);

// A copy of what an object of the class (or of a subclass) holds, or nullopt with the Python
// error set: the class-check TypeError ("'int' object is not an instance of 'Placeholder'")
// or the borrow error.
std::optional<DecisionVarItem> read_decision_var(PyObject* object);
std::optional<PlaceholderItem> read_placeholder(PyObject* object);
std::optional<NamedExprItem> read_named_expr(PyObject* object);
std::optional<model::CategoryLabel> read_category_label(PyObject* object);

}  // namespace bq::python
