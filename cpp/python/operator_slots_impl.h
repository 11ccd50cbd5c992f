// The operator slots, generic over how the receiver (the object whose slot runs) becomes an
// operand. Include only in the files that register slots. A `Receiver` provides
//   static std::optional<ExpressionTree> operand(PyObject* object);
// which gives nothing, with no error pending, when the object is not of the class (or cannot
// be read at the moment), and
//   static std::optional<ExpressionTree> self_operand(PyObject* self);
// for a receiver known to be of the class, failing (error set) only when it cannot be read.
#pragma once

#include <Python.h>

#include <cmath>

#include "binding/panic.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/node_builders.h"
#include "python/numpy_scalars.h"
#include "python/small_int.h"
#include "python_runtime/diagnostics/frame_call_site.h"

namespace bq::python {

using BinaryBody = ExpressionTree (*)(ExpressionTree lhs, ExpressionTree rhs, CallSite& site);
using PythonOperator = PyObject* (*)(PyObject* lhs, PyObject* rhs);

// The node `build()` makes, wrapped. An Expression operand that an addition read as written
// nodes around a compact tree holds the tree it grew from them afterwards
// (keep_compacted_operands; an addition of a term to a tree compacts none, and spares the call).
// The other operators compact nothing, and spare the scope.
template <bool kAdds, class Build>
[[gnu::always_inline]] inline PyObject* wrap_keeping_compacted(Build build, PyObject* left,
                                                               PyObject* right) {
  if constexpr (kAdds) {
    ast::CompactedOperands compacted;
    PyObject* result = wrap_expression(build());
    if (!compacted.operands().empty()) keep_compacted_operands(compacted, {left, right});
    return result;
  } else {
    return wrap_expression(build());
  }
}

// The other operand of a binary operator: an Expression (`x[u, c] + x[v, c]`) is its tree, read
// without the conversion's call; a Python float or small int, the coefficient of a term written
// in a loop (`2.5 * x[i]`, `3 * x[i]`, the 0 a Python sum starts from) or the bound of a row
// (`... <= 1`), is its literal at once, as the conversion would make it; a NaN, a bool, a larger
// int and any other object (a subclass of Expression too) go the conversion's way.
[[gnu::always_inline]] inline std::optional<ExpressionTree> number_or_expression_like(
    PyObject* object, CallSite& site) {
  if (const ExpressionTree* tree = exact_expression_tree_if(object)) return *tree;
  if (PyFloat_CheckExact(object) && !std::isnan(PyFloat_AS_DOUBLE(object)))
    return float_literal_at(PyFloat_AS_DOUBLE(object), site);
  if (std::optional<std::int64_t> small = small_int_value(object))
    return integer_literal_at(*small, site);
  return extract_expression_like(object, site);
}

// The left form, then the reflected form; the node keeps the operands in source order. The
// other operand failing the conversion gives NotImplemented, so that the interpreter tries the
// other type (a recursion error is raised instead: it says nothing about the operand's kind).
// A NumPy scalar on the left that gave its operator up (numpy_scalars.h) has the operator
// applied to its Python value, as NumPy's object loop applies it. `kAdds`: the body is an
// addition or a subtraction, the only nodes that may compact their operands.
template <class Receiver, BinaryBody Body, PythonOperator Python, bool kAdds>
PyObject* binary_slot(PyObject* left, PyObject* right) {
  CallSite site;
  if (std::optional<ExpressionTree> receiver = Receiver::operand(left)) {
    if (std::optional<ExpressionTree> rhs = number_or_expression_like(right, site)) {
      return wrap_keeping_compacted<kAdds>(
          [&] { return Body(std::move(*receiver), std::move(*rhs), site); }, left, right);
    }
    if (PyErr_ExceptionMatches(PyExc_RecursionError)) return nullptr;
    PyErr_Clear();
  }
  if (std::optional<ExpressionTree> receiver = Receiver::operand(right)) {
    binding::Ref value;
    // A Python number, the common operand on the left, is no NumPy scalar.
    if (!PyFloat_CheckExact(left) && !PyLong_CheckExact(left)) {
      // `c[i] * x[i]` with `c` an array of floats or integers: its literal at once.
      if (std::optional<ExpressionTree> lhs = numpy_scalar_literal(left, site))
        return wrap_expression(Body(std::move(*lhs), std::move(*receiver), site));
      value = numpy_scalar_python_value(left);
    }
    // A Python number's operator gives NotImplemented for an operand it does not know, so its
    // value goes on here; any other value takes its own operator.
    if (value && !PyLong_CheckExact(value.get()) && !PyFloat_CheckExact(value.get()) &&
        !PyBool_Check(value.get()))
      return Python(value.get(), right);
    if (std::optional<ExpressionTree> lhs =
            number_or_expression_like(value ? value.get() : left, site)) {
      return wrap_keeping_compacted<kAdds>(
          [&] { return Body(std::move(*lhs), std::move(*receiver), site); }, left, right);
    }
    if (PyErr_ExceptionMatches(PyExc_RecursionError)) return nullptr;
    PyErr_Clear();
    if (value) return Python(value.get(), right);  // refused as NumPy's loop refuses it
  }
  Py_RETURN_NOTIMPLEMENTED;
}

// a ** b and pow(a, b, m): conversion failures are raised, never NotImplemented.
template <class Receiver>
PyObject* power_slot(PyObject* left, PyObject* right, PyObject* modulo) {
  CallSite site;
  const bool has_modulo = modulo != Py_None;
  std::optional<ExpressionTree> base, exponent;
  if ((base = Receiver::operand(left))) {
    exponent = extract_expression_like(right, site);
    if (!exponent) return nullptr;
  } else if ((exponent = Receiver::operand(right))) {
    if (!has_modulo) {
      if (binding::Ref value = numpy_scalar_python_value(left))
        return PyNumber_Power(value.get(), right, Py_None);
    }
    base = extract_expression_like(left, site);
    if (!base) return nullptr;
  } else {
    Py_RETURN_NOTIMPLEMENTED;
  }
  std::optional<ExpressionTree> mod;
  if (has_modulo && !(mod = extract_expression_like(modulo, site))) return nullptr;
  return wrap_expression(build_power(std::move(*base), std::move(*exponent), std::move(mod), site));
}

inline ast::ComparisonOp comparison_op(int op) {
  switch (op) {
    case Py_EQ:
      return ast::ComparisonOp::Eql;
    case Py_NE:
      return ast::ComparisonOp::Neq;
    case Py_LE:
      return ast::ComparisonOp::Leq;
    case Py_GE:
      return ast::ComparisonOp::Geq;
    case Py_LT:
      return ast::ComparisonOp::Lt;
    case Py_GT:
      return ast::ComparisonOp::Gt;
    default:
      binding::abort_call("invalid compareop");
  }
}

// Always a comparison node with the receiver on the left (never a bool, never NotImplemented):
// 3 <= x arrives as x >= 3; an operand that cannot be converted raises its error.
template <class Receiver>
PyObject* comparison_slot(PyObject* self, PyObject* other, int op) {
  const ast::ComparisonOp comparison = comparison_op(op);
  std::optional<ExpressionTree> lhs = Receiver::self_operand(self);
  if (!lhs) return nullptr;
  CallSite site;
  // `x[i] <= y[j]` and `x[u, c] + x[v, c] <= 1`: an Expression or a number on the right, read
  // without the conversion's call.
  std::optional<ExpressionTree> rhs = number_or_expression_like(other, site);
  if (!rhs) return nullptr;
  return wrap_expression(ast::located_node<ast::LatexPhase>(
      ast::LatexExpr::OverloadedComparison{ast::Comparison<ast::LatexPhase>{
          ast::located(comparison), std::move(*lhs), std::move(*rhs), {}}},
      site.take_span()));  // the site's last use: its span moved into the node, not copied
}

template <class Receiver>
PyObject* negative_slot(PyObject* self) {
  std::optional<ExpressionTree> operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  CallSite site;
  return wrap_expression(build_unary_numeric(ast::UnaryNumericOp::Neg, std::move(*operand), site));
}

// receiver[key]: the key's indices first, then the receiver.
template <class Receiver>
PyObject* subscript_slot(PyObject* self, PyObject* key) {
  if constexpr (Receiver::kKeepsItsOperand) {
    // An item by one small int (`y[j]`), whose conversion cannot fail: the receiver may come
    // first, and the node made last at this site for this index serves again. At a site met
    // before, an operand the item keeps is looked up by its cell and the span's, neither copied
    // (each copy takes and gives back an atomic count).
    if (std::optional<std::int64_t> index = small_int_value(key)) {
      if (const ExpressionTree* body = Receiver::shared_operand(self)) {
        if (const ast::SrcSpan* known_span = known_frame_call_site())
          return wrap_expression(shared_item_subscript(*body, key, *index, *known_span));
      }
      CallSite site;
      std::optional<ExpressionTree> operand = Receiver::self_operand(self);
      if (!operand) return nullptr;
      std::optional<ExpressionTree> node =
          recent_item_subscript(std::move(*operand), key, *index, site);
      if (!node) return nullptr;
      return wrap_expression(std::move(*node));
    }
  }
  CallSite site;
  SubscriptIndices indices;
  if (!subscript_indices(key, site, indices)) return nullptr;
  std::optional<ExpressionTree> operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  return wrap_expression(build_subscript(std::move(*operand), std::move(indices), site));
}

// Inlined where a slot calls them: a call of their own only passes the operands on, moving each
// once more.
template <ast::BinaryNumericOp Op>
[[gnu::always_inline]] inline ExpressionTree numeric_body(ExpressionTree lhs, ExpressionTree rhs,
                                                          CallSite& site) {
  return build_binary_numeric(Op, std::move(lhs), std::move(rhs), site);
}
template <ast::BinaryLogicalOp Op>
[[gnu::always_inline]] inline ExpressionTree logical_body(ExpressionTree lhs, ExpressionTree rhs,
                                                          CallSite& site) {
  return build_binary_logical(Op, std::move(lhs), std::move(rhs), site);
}

// The interpreter's operator of each slot.
template <ast::BinaryNumericOp Op>
constexpr PythonOperator python_numeric_operator() {
  using enum ast::BinaryNumericOp;
  if constexpr (Op == Add) return &PyNumber_Add;
  if constexpr (Op == Sub) return &PyNumber_Subtract;
  if constexpr (Op == Mul) return &PyNumber_Multiply;
  if constexpr (Op == Div) return &PyNumber_TrueDivide;
  if constexpr (Op == Rem) return &PyNumber_Remainder;
  static_assert(Op == Add || Op == Sub || Op == Mul || Op == Div || Op == Rem,
                "no operator slot for this operator");
  return nullptr;
}
template <ast::BinaryLogicalOp Op>
constexpr PythonOperator python_logical_operator() {
  using enum ast::BinaryLogicalOp;
  if constexpr (Op == And) return &PyNumber_And;
  if constexpr (Op == Or) return &PyNumber_Or;
  if constexpr (Op == Xor) return &PyNumber_Xor;
  static_assert(Op == And || Op == Or || Op == Xor, "no operator slot for this operator");
  return nullptr;
}

// The slots of the binary operators (+, -, *, /, % and &, |, ^) of a receiver.
template <class Receiver, ast::BinaryNumericOp Op>
inline constexpr auto numeric_operator_slot =
    &binary_slot<Receiver, &numeric_body<Op>, python_numeric_operator<Op>(),
                 Op == ast::BinaryNumericOp::Add || Op == ast::BinaryNumericOp::Sub>;
template <class Receiver, ast::BinaryLogicalOp Op>
inline constexpr auto logical_operator_slot =
    &binary_slot<Receiver, &logical_body<Op>, python_logical_operator<Op>(), false>;

}  // namespace bq::python
