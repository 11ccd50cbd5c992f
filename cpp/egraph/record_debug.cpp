#include "egraph/record_debug.h"

#include <array>

#include "ast/debug/debug_forms.h"
#include "ast/debug/record_form.h"
#include "egraph/record_fields.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

using ast::debug_detail::RecordForm;
using ast::debug_detail::unnamed;

constexpr std::array<RecordForm, 20> kBQExprForms = {{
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

constexpr std::array<RecordForm, 17> kBQTypeForms = {{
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

constexpr std::array<RecordForm, 3> kConditionForms = {{
    {"Let", {"lhs", "rhs"}},
    {"BelongTo", {"element", "set", "ext"}},
    unnamed("SuchThat", 1),
}};

constexpr std::array<RecordForm, 3> kArrayDimForms = {{
    {"InferredFromData"},
    unnamed("Fixed", 1),
    unnamed("AtMost", 1),
}};

constexpr std::array<RecordForm, 2> kVarPatternForms = {{
    unnamed("Tuple", 1),
    unnamed("Named", 1),
}};

// Writes the alternative that `node` holds by its line of `Forms`, with the alternative's
// fields in declaration order.
template <const auto& Forms, class Variant>
void write_record_variant(DebugWriter& w, const Variant& node) {
  static_assert(
      std::tuple_size_v<std::remove_cvref_t<decltype(Forms)>> == std::variant_size_v<Variant>,
      "one form per variant");
  std::visit(
      [&](const auto& v) {
        using V = std::remove_cvref_t<decltype(v)>;
        constexpr RecordForm form =
            Forms[ast::debug_detail::index_in<V>(static_cast<const Variant*>(nullptr))];
        const auto values = record_fields::as_tuple(v);
        static_assert(form.field_count() == std::tuple_size_v<decltype(values)>,
                      "the form lists every field of the variant");
        ast::debug_detail::write_record(w, form, values);
      },
      node);
}

}  // namespace

void debug_fmt(DebugWriter& w, const Var& var) {
  w.record("Var").field("name", var.name).field("suffix", var.suffix).field("nonce", var.nonce);
}

void debug_fmt(DebugWriter& w, Nonce nonce) { w.tuple("Nonce").field(nonce.value); }

void debug_fmt(DebugWriter& w, const VarPattern& pattern) {
  ast::debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_record_variant<kVarPatternForms>(out, pattern.node); });
}

// A range hint is an optional list of dimensions.
void debug_fmt(DebugWriter& w, const FoldRangeHint& hint) { w.value(hint.dims); }

void debug_fmt(DebugWriter&, const VarCantHappen&) {
  support::throw_internal_error("internal error: entered unreachable code");
}

template <class X>
void debug_fmt(DebugWriter& w, const BQExpr<X>& e) {
  ast::debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_record_variant<kBQExprForms>(out, e.node); });
}

template <class X>
void debug_fmt(DebugWriter& w, const Condition<X>& c) {
  write_record_variant<kConditionForms>(w, c.node);
}

template <class X>
void debug_fmt(DebugWriter& w, const BQExprPair<X>& p) {
  w.record("BQExprPair").field("key", p.key).field("value", p.value);
}

template <class X>
void debug_fmt(DebugWriter& w, const BQType<X>& t) {
  ast::debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_record_variant<kBQTypeForms>(out, t.node); });
}

template <class X>
void debug_fmt(DebugWriter& w, const ArrayDim<X>& d) {
  write_record_variant<kArrayDimForms>(w, d.node);
}

#define BQ_INSTANTIATE_RECORD_DEBUG(X)                            \
  template void debug_fmt(DebugWriter&, const BQExpr<X>&);        \
  template void debug_fmt(DebugWriter&, const Condition<X>&);     \
  template void debug_fmt(DebugWriter&, const BQExprPair<X>&);    \
  template void debug_fmt(DebugWriter&, const BQType<X>&);        \
  template void debug_fmt(DebugWriter&, const ArrayDim<X>&);
BQ_INSTANTIATE_RECORD_DEBUG(PlainExtension)
BQ_INSTANTIATE_RECORD_DEBUG(LatexExtension)
#undef BQ_INSTANTIATE_RECORD_DEBUG

}  // namespace bq::egraph
