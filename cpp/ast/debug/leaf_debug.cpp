// Debug forms of source positions, bound variables and the operator vocabularies.
#include "ast/debug/debug_forms.h"
#include "ast/leaf.h"
#include "ast/operators.h"

namespace bq::ast {

void debug_fmt(DebugWriter& w, const SrcLoc& loc) {
  // Line and column print as stored, with no shift between counting from 0 and from 1.
  w.record("SrcLoc").field("line", loc.line).field("column", loc.column);
}

void debug_fmt(DebugWriter& w, const RealSrcSpan& span) {
  w.record("RealSrcSpan")
      .field("filename", span.filename)
      .field("start", span.start)
      .field("end", span.end);
}

// `Real(RealSrcSpan { .. })` or `NoSrcSpan`.
void debug_fmt(DebugWriter& w, const SrcSpan& span) {
  // A null result means the span has no real position, and the bare name is printed instead.
  if (const RealSrcSpan* real = span.get_if())
    w.tuple("Real").field(*real);
  else
    w.unit("NoSrcSpan");
}

void debug_fmt(DebugWriter& w, const BoundVar& var) {
  // Both numbers are shown because the offset alone does not say which binder it belongs to.
  w.record("BoundVar").field("binder_index", var.binder_index).field("var_offset", var.var_offset);
}

// Printed as a name of its own, so a node with this `ext` still shows the field, as `ext: NoExt`.
void debug_fmt(DebugWriter& w, NoExt) { w.unit("NoExt"); }

void debug_fmt(DebugWriter& w, OverloadedFoldOp op) { w.unit(fold_op_name(op)); }

// `Shape`, or `LenAt(located axis)`.
void debug_fmt(DebugWriter& w, const ShapeOp& op) {
  // The axis is read only once `is_len_at()` has confirmed the operator has one.
  if (op.is_len_at())
    w.tuple("LenAt").field(op.axis());
  else
    w.unit("Shape");
}

// The parameter is unnamed because its value is not consulted: every value prints as `Not`. The
// operators below take their names from lookup functions.
void debug_fmt(DebugWriter& w, UnaryLogicalOp) { w.unit("Not"); }
void debug_fmt(DebugWriter& w, UnaryNumericOp op) { w.unit(unary_numeric_op_name(op)); }
void debug_fmt(DebugWriter& w, BinaryLogicalOp op) { w.unit(binary_logical_op_name(op)); }
void debug_fmt(DebugWriter& w, BinaryNumericOp op) { w.unit(binary_numeric_op_name(op)); }
void debug_fmt(DebugWriter& w, ComparisonOp op) { w.unit(comparison_op_name(op)); }
void debug_fmt(DebugWriter& w, EqualityOp op) { w.unit(equality_op_name(op)); }
void debug_fmt(DebugWriter& w, DictOpKind op) { w.unit(dict_op_kind_name(op)); }

}  // namespace bq::ast
