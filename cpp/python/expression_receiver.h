// Expression as the receiver of the shared operand methods and operator slots: the operand is
// the receiver's own tree, shared.
#pragma once

#include <Python.h>

#include <optional>

#include "python/expression_object.h"

namespace bq::python {

inline constexpr char kExpressionName[] = "Expression";

struct ExpressionReceiver {
  static constexpr const char* kClassName = kExpressionName;
  // The operand may be any tree, which a kept subscript would keep alive.
  static constexpr bool kKeepsItsOperand = false;
  static std::optional<ExpressionTree> operand(PyObject* object) {
    const ExpressionTree* tree = expression_tree_if(object);
    if (tree == nullptr) return std::nullopt;
    return *tree;
  }
  static std::optional<ExpressionTree> self_operand(PyObject* self) {
    return expression_tree(self);
  }
};

}  // namespace bq::python
