// Probes of the expression API: the trees inside the extension's Expression objects (read
// through their object layout), Type objects made from C++ type terms, and the two call-site
// captures side by side.
#include <Python.h>

#include <cstring>
#include <string>

#include "ast/debug/debug_forms.h"
#include "ast/expr.h"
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
RegisterProbe scalar_type_record(function<&scalar_type, kScalarType>());
RegisterProbe capture_both_record(function<&capture_both, kCaptureBoth>());

}  // namespace
}  // namespace bq::testing
