// Debug forms of the engine-side records: `Bin { lhs: …, operator: Add, rhs: … }`,
// `Scalar(F64WithFinF64Ops(2.0))`, `Var { name: "x", suffix: 0, nonce: Nonce(0) }`,
// `type_hint: OptionalBQType(None)`. Symbols print as quoted text. Each record's names come
// from one table (record_debug.cpp); records of any depth print.
#pragma once

#include "egraph/records.h"
#include "egraph/var_pattern.h"
#include "support/debug_writer.h"

namespace bq::egraph {

using support::DebugWriter;

void debug_fmt(DebugWriter& w, const Var& var);
void debug_fmt(DebugWriter& w, Nonce nonce);
void debug_fmt(DebugWriter& w, const VarPattern& pattern);
void debug_fmt(DebugWriter& w, const FoldRangeHint& hint);
void debug_fmt(DebugWriter& w, const VarCantHappen&);

template <class X>
void debug_fmt(DebugWriter& w, const BQExpr<X>& e);
template <class X>
void debug_fmt(DebugWriter& w, const Condition<X>& c);
template <class X>
void debug_fmt(DebugWriter& w, const BQExprPair<X>& p);
template <class X>
void debug_fmt(DebugWriter& w, const BQType<X>& t);
template <class X>
void debug_fmt(DebugWriter& w, const ArrayDim<X>& d);

// A box prints as its content; the box of a lambda's type hint as `OptionalBQType(…)`.
template <class T>
void debug_fmt(DebugWriter& w, const Box<T>& box) {
  w.value(*box);
}
template <class X>
void debug_fmt(DebugWriter& w, const Box<OptionalBQType<X>>& hint) {
  w.tuple("OptionalBQType").field(*hint);
}

}  // namespace bq::egraph
