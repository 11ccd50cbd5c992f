// Probes of the expression API: the trees inside the extension's Expression objects (read
// through their object layout), Type objects made from C++ type terms, and the two call-site
// captures side by side.
#include <Python.h>

#include <cstring>
#include <string>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/expr.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "python_runtime/diagnostics/call_site.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/expression_layout.h"
#include "python_runtime/type_object.h"
#include "support/debug_writer.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

const python::ExpressionTree* tree_arg(PyObject* object) {
  if (std::strcmp(Py_TYPE(object)->tp_name, "brevanquist.Expression") != 0) {
    PyErr_SetString(PyExc_TypeError, "expected a brevanquist.Expression");
    return nullptr;
  }
  return &binding::payload_of<python::ExpressionObject>(object);
}

PyObject* span_value(const ast::SrcSpan& span) {
  const ast::RealSrcSpan* real = span.get_if();
  if (real == nullptr) Py_RETURN_NONE;
  return Py_BuildValue("(sKKKK)", real->filename.c_str(), real->start.line, real->start.column,
                       real->end.line, real->end.column);
}

constexpr Parameter kExpr{"expr"};
constexpr auto& kExprParameters = kOnly<kExpr>;

// expr_debug(expr): the debug form of the located tree, spans and metadata included. Interned
// names (variables, name hints) are the extension's: this module's interner shows other texts
// for them, so tests read structure, codes and spans from it, not names.
constexpr Signature kExprDebug{"expr_debug", kExprParameters};
PyObject* expr_debug(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  const std::string text = support::debug_string(**tree);
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// expr_span(expr): the root's span as (file, line, column, end line, end column), or None.
constexpr Signature kExprSpan{"expr_span", kExprParameters};
PyObject* expr_span(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  return span_value((*tree)->src_span);
}

// expr_index_spans(expr): the root spans of the indices of a Subscript root.
constexpr Signature kIndexSpans{"expr_index_spans", kExprParameters};
PyObject* expr_index_spans(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  const auto* subscript = (*tree)->inner.get_if<ast::LatexExpr::Subscript>();
  if (subscript == nullptr) {
    PyErr_SetString(PyExc_ValueError, "not a subscript");
    return nullptr;
  }
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& index : subscript->subscripts.inner) {
    Ref item = Ref::steal(span_value(index->src_span));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

// expr_same_cell(a, b): whether two Expressions hold the very same tree (shared, not copied).
constexpr Parameter kPairA{"a"}, kPairB{"b"};
constexpr ParameterList kPairParameters{kPairA, kPairB};
constexpr Signature kSameCell{"expr_same_cell", kPairParameters};
PyObject* expr_same_cell(const Arguments<kPairParameters>& bound) {
  const python::ExpressionTree* a = tree_arg(bound[kPairA].object());
  if (a == nullptr) return nullptr;
  const python::ExpressionTree* b = tree_arg(bound[kPairB].object());
  if (b == nullptr) return nullptr;
  return PyBool_FromLong(a->same_cell(*b));
}

// expr_operand_cell(expr): the address of the cell of a binary numeric root's left operand (an
// int only equal for one cell; None for another root), so that tests see which operands a loop's
// nodes share.
constexpr Signature kOperandCell{"expr_operand_cell", kExprParameters};
PyObject* expr_operand_cell(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  const auto* binary = (*tree)->inner.get_if<ast::LatexExpr::OverloadedBinaryNumeric>();
  if (binary == nullptr) Py_RETURN_NONE;
  return PyLong_FromVoidPtr(const_cast<void*>(static_cast<const void*>(binary->lhs.get())));
}

// expr_compact_terms(expr): the number of records of a compact sum at the root, or None when the
// root is another node.
constexpr Signature kCompactTerms{"expr_compact_terms", kExprParameters};
PyObject* expr_compact_terms(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  const auto* sum = (*tree)->inner.get_if<ast::LatexExpr::TermSum>();
  if (sum == nullptr) Py_RETURN_NONE;
  return PyLong_FromSize_t(sum->sum->count);
}

// expr_sum_nodes(expr): the nodes of the tree as built, in the order of a walk (the left operand
// first), down to the operands of additions and negations: "+", "-", "*" or "/" for such a
// node, "neg" for a negation, a compact sum as "<form> <records> <templates> <additions>" (its
// buffer's templates, a tree's kinds of addition), and "." for anything else. Tells apart two
// trees that print, write and compile alike but are not built alike.
constexpr Signature kSumNodes{"expr_sum_nodes", kExprParameters};
PyObject* expr_sum_nodes(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  using L = ast::LatexExpr;
  static constexpr const char* kOps[] = {"+", "-", "*", "/"};
  static constexpr const char* kForms[] = {"chain", "right chain", "list", "wrapped chain", "tree"};
  std::string out;
  std::vector<const ast::Located<L>*> pending{&**tree};
  while (!pending.empty()) {
    const ast::Located<L>& e = *pending.back();
    pending.pop_back();
    if (!out.empty()) out += ", ";
    if (const auto* sum = e.inner.get_if<L::TermSum>()) {
      const auto& node = *sum->sum;
      out += kForms[static_cast<int>(node.form)];
      out +=
          " " + std::to_string(node.count) + " " + std::to_string(node.records->template_count());
      if (node.steps != nullptr) out += " " + std::to_string(node.steps->addition_count());
    } else if (const auto* bin = e.inner.get_if<L::OverloadedBinaryNumeric>();
               bin != nullptr && static_cast<int>(bin->operator_.inner) < 4) {
      out += kOps[static_cast<int>(bin->operator_.inner)];
      pending.push_back(&*bin->rhs);
      pending.push_back(&*bin->lhs);
    } else if (const auto* neg = e.inner.get_if<L::OverloadedUnaryNumeric>()) {
      out += "neg";
      pending.push_back(&*neg->arg);
    } else {
      out += ".";
    }
  }
  return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

// expr_hash(expr): the span-blind hash of the root as kept (a compact sum's from its records).
constexpr Signature kExprHash{"expr_hash", kExprParameters};
PyObject* expr_hash(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  return PyLong_FromSize_t(ast::hash_value((*tree)->inner));
}

// expr_written_hash(expr): the hash of the root with a compact sum there written out as the tree
// it stands for, each node built.
constexpr Signature kWrittenHash{"expr_written_hash", kExprParameters};
PyObject* expr_written_hash(const Arguments<kExprParameters>& bound) {
  const python::ExpressionTree* tree = tree_arg(bound[kExpr].object());
  if (tree == nullptr) return nullptr;
  return PyLong_FromSize_t(ast::hash_value(ast::expanded_if_term_sum(*tree)->inner));
}

// expr_trees_equal(a, b): whether the two trees are equal, spans and name hints aside.
constexpr Signature kTreesEqual{"expr_trees_equal", kPairParameters};
PyObject* expr_trees_equal(const Arguments<kPairParameters>& bound) {
  const python::ExpressionTree* a = tree_arg(bound[kPairA].object());
  if (a == nullptr) return nullptr;
  const python::ExpressionTree* b = tree_arg(bound[kPairB].object());
  if (b == nullptr) return nullptr;
  return PyBool_FromLong((*a)->inner == (*b)->inner);
}

// scalar_type(kind, dynamic, line): a Type object of a scalar kind (0 binary, 1 natural,
// 2 integer, 3 float), located at line `line` of "types.py".
constexpr Parameter kTypeKind{"kind"}, kDynamic{"dynamic"}, kLine{"line"};
constexpr ParameterList kScalarTypeParameters{kTypeKind, kDynamic, kLine};
constexpr Signature kScalarType{"scalar_type", kScalarTypeParameters};
PyObject* scalar_type(const Arguments<kScalarTypeParameters>& bound) {
  const long kind = PyLong_AsLong(bound[kTypeKind].object());
  const int dynamic = PyObject_IsTrue(bound[kDynamic].object());
  const long line = PyLong_AsLong(bound[kLine].object());
  if (PyErr_Occurred()) return nullptr;
  using Type = ast::Type<ast::LatexPhase>;
  Type type = Type::Scalar{dynamic ? ast::Stage::Dynamic : ast::Stage::Static,
                           static_cast<ast::ScalarKind>(kind)};
  ast::SrcSpan span = ast::SrcSpan::real("types.py", {static_cast<std::uint64_t>(line), 0},
                                         {static_cast<std::uint64_t>(line), 4});
  return python::wrap_type(python::TypeTree(ast::located(std::move(type), std::move(span))));
}

// capture_both(): the call site as inspect.stack() gives it and as the frame capture gives it.
constexpr Signature kCaptureBoth{"capture_both"};
PyObject* capture_both() {
  Ref by_inspect = Ref::steal(span_value(python::capture_call_site_span()));
  Ref by_frame = Ref::steal(span_value(python::capture_frame_call_site()));
  if (!by_inspect || !by_frame) return nullptr;
  return PyTuple_Pack(2, by_inspect.get(), by_frame.get());
}

RegisterProbe expr_debug_record(function<&expr_debug, kExprDebug>());
RegisterProbe expr_span_record(function<&expr_span, kExprSpan>());
RegisterProbe expr_index_spans_record(function<&expr_index_spans, kIndexSpans>());
RegisterProbe expr_same_cell_record(function<&expr_same_cell, kSameCell>());
RegisterProbe expr_operand_cell_record(function<&expr_operand_cell, kOperandCell>());
RegisterProbe expr_compact_terms_record(function<&expr_compact_terms, kCompactTerms>());
RegisterProbe expr_sum_nodes_record(function<&expr_sum_nodes, kSumNodes>());
RegisterProbe expr_hash_record(function<&expr_hash, kExprHash>());
RegisterProbe expr_written_hash_record(function<&expr_written_hash, kWrittenHash>());
RegisterProbe expr_trees_equal_record(function<&expr_trees_equal, kTreesEqual>());
RegisterProbe scalar_type_record(function<&scalar_type, kScalarType>());
RegisterProbe capture_both_record(function<&capture_both, kCaptureBoth>());

}  // namespace
}  // namespace bq::testing
