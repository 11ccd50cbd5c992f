/*
 * Prints the engine-side records by pairing a constant table of alternative names and field labels
 * with the member values of the alternative a record currently holds. The overloads for
 * variant-based records hand their node and the matching table to write_alternative, with
 * RecordFields supplying the members. Plain structs such as Var and BQExprPair spell their labels
 * inline instead. The template bodies live here and are instantiated at the end for the two
 * extensions.
 */
#include "egraph/record_debug.h"

#include <array>

#include "ast/debug/debug_forms.h"
#include "ast/debug/field_table.h"
#include "ast/debug/form_writing.h"
#include "egraph/record_fields.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

using ast::field_table::AlternativeForm;
using ast::field_table::unnamed;
using ast::field_table::write_alternative;

// Entries stand in the order of the alternatives in BQExpr::Node, and each has as many fields as
// its struct has members, in the same order. Adding, moving or reshaping an alternative in
// records.h therefore needs the same change here. Labels are free to differ from member names: the
// member op prints as operator.
constexpr std::array<AlternativeForm, 20> kBQExprForms = {{
    unnamed("Var", 1),
    unnamed("FVar", 1),
    unnamed("Scalar", 1),
    unnamed("Str", 1),
    unnamed("Bool", 1),
    {"Nothing"},
    unnamed("Tuple", 1),
    unnamed("List", 1),
    unnamed("Dict", 1),
    {"SetComprehension", {"term", "conditions"}},
    {"Slice", {"start", "end", "step"}},
    {"Call", {"function", "args"}},
    {"Fold", {"operator", "conditions", "body", "ext"}},
    {"TensorFold", {"operator", "operand", "axis", "ext"}},
    {"Bin", {"lhs", "operator", "rhs"}},
    {"Lam", {"pattern", "body", "type_hint"}},
    {"App", {"function", "arg"}},
    {"Subscript", {"base", "subscripts", "ext"}},
    {"Sig", {"sig", "body"}},
    unnamed("Ext", 1),
}};

// Same order as BQType::Node. An unnamed entry prints its value by position, so the member element
// of Stream gets no label while the one in ArrayLike does.
constexpr std::array<AlternativeForm, 17> kBQTypeForms = {{
    {"Bool"},
    {"String"},
    unnamed("LiteralString", 1),
    unnamed("CategoryLabel", 1),
    {"Scalar", {"kind", "mode"}},
    unnamed("RangeNat", 1),
    unnamed("ElementOf", 1),
    {"ArrayLike", {"element", "shape", "jagged"}},
    {"TotalDict", {"element", "keys"}},
    {"PartialDict", {"element", "keys"}},
    unnamed("Tuple", 1),
    unnamed("Stream", 1),
    {"Arrow", {"domain", "codomain"}},
    {"Comparison", {"lhs", "rhs"}},
    {"Bottom"},
    {"Slice"},
    unnamed("Other", 1),
}};

constexpr std::array<AlternativeForm, 3> kConditionForms = {{
    {"Let", {"lhs", "rhs"}},
    {"BelongTo", {"element", "set", "ext"}},
    unnamed("SuchThat", 1),
}};

constexpr std::array<AlternativeForm, 3> kArrayDimForms = {{
    {"InferredFromData"},
    unnamed("Fixed", 1),
    unnamed("AtMost", 1),
}};

constexpr std::array<AlternativeForm, 2> kVarPatternForms = {{
    unnamed("Tuple", 1),
    unnamed("Named", 1),
}};

// The records are plain aggregates: an in-order line reads their members in declaration order.
struct RecordFields {
  template <class Alternative>
  auto operator()(const Alternative& alternative) const {
    // The tuple holds references, so nothing is copied, but the alternative must outlive it. An
    // alternative without members, such as Nothing, gives an empty tuple.
    return record_fields::as_tuple(alternative);
  }
};

}  // namespace

void debug_fmt(DebugWriter& w, const Var& var) {
  w.record("Var").field("name", var.name).field("suffix", var.suffix).field("nonce", var.nonce);
}

void debug_fmt(DebugWriter& w, Nonce nonce) { w.tuple("Nonce").field(nonce.value); }

void debug_fmt(DebugWriter& w, const VarPattern& pattern) {
  ast::debug_detail::write_tree_level(w, [&](DebugWriter& out) {
    write_alternative<kVarPatternForms, RecordFields>(out, pattern.node);
  });
}

// A range hint is an optional list of dimensions.
void debug_fmt(DebugWriter& w, const FoldRangeHint& hint) { w.value(hint.dims); }

// VarCantHappen has no values, yet the Ext alternative of the plain extension still needs an
// overload to compile against. Reaching the body means a broken invariant, hence the throw.
void debug_fmt(DebugWriter&, const VarCantHappen&) {
  support::throw_internal_error("internal error: entered unreachable code");
}

template <class X>
void debug_fmt(DebugWriter& w, const BQExpr<X>& e) {
  ast::debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_alternative<kBQExprForms, RecordFields>(out, e.node); });
}

template <class X>
void debug_fmt(DebugWriter& w, const Condition<X>& c) {
  // No tree level is opened for a condition itself; the expressions inside it open their own.
  write_alternative<kConditionForms, RecordFields>(w, c.node);
}

template <class X>
void debug_fmt(DebugWriter& w, const BQExprPair<X>& p) {
  w.record("BQExprPair").field("key", p.key).field("value", p.value);
}

template <class X>
void debug_fmt(DebugWriter& w, const BQType<X>& t) {
  ast::debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_alternative<kBQTypeForms, RecordFields>(out, t.node); });
}

template <class X>
void debug_fmt(DebugWriter& w, const ArrayDim<X>& d) {
  write_alternative<kArrayDimForms, RecordFields>(w, d.node);
}

#define BQ_INSTANTIATE_RECORD_DEBUG(X)                         \
  template void debug_fmt(DebugWriter&, const BQExpr<X>&);     \
  template void debug_fmt(DebugWriter&, const Condition<X>&);  \
  template void debug_fmt(DebugWriter&, const BQExprPair<X>&); \
  template void debug_fmt(DebugWriter&, const BQType<X>&);     \
  template void debug_fmt(DebugWriter&, const ArrayDim<X>&);
// Code elsewhere can link only against these instantiations, so a further extension needs its own
// line here.
BQ_INSTANTIATE_RECORD_DEBUG(PlainExtension)
BQ_INSTANTIATE_RECORD_DEBUG(LatexExtension)
#undef BQ_INSTANTIATE_RECORD_DEBUG

}  // namespace bq::egraph
