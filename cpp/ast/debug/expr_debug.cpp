// Debug forms of the expression tree and the records its nodes hold, for every phase: the
// phase shows only in the `ext` values, which print in their own forms.
#include <array>

#include "ast/debug/debug_forms.h"
#include "ast/debug/field_table.h"
#include "ast/debug/form_writing.h"
#include "ast/expr.h"
#include "ast/term_sum.h"
#include "ast/text_list.h"

namespace bq::ast {
namespace {

using field_table::AlternativeForm;
using field_table::unnamed;
using field_table::write_alternative;

// By tag; every node but OverloadedComparison ends with `ext`.
constexpr std::array<AlternativeForm, kAstExprVariantCount> kExprForms = {{
    {"Literal", {"literal", "ext"}},
    {"FVar", {"name", "ext"}},
    {"BVar", {"index", "ext"}},
    {"Sig", {"body", "sig", "ext"}},
    {"Tuple", {"components", "ext"}},
    {"List", {"elements", "ext"}},
    {"Dict", {"entries", "ext"}},
    {"Slice", {"spec", "ext"}},
    {"Lam", {"pattern", "type_hint", "body", "ext"}},
    {"App", {"lhs", "rhs", "ext"}},
    {"IterCategoryLabels", {"name", "ext"}},
    {"CategoryLabelCount", {"name", "ext"}},
    {"OverloadedShapeOp", {"operator", "arg", "ext"}},
    {"OverloadedUnaryNumeric", {"operator", "arg", "ext"}},
    {"OverloadedUnaryLogical", {"operator", "arg", "ext"}},
    {"OverloadedBinaryLogical", {"operator", "lhs", "rhs", "ext"}},
    {"OverloadedBinaryNumeric", {"operator", "lhs", "rhs", "ext"}},
    unnamed("OverloadedComparison", 1),
    {"OverloadedNumericFold", {"operator", "operand", "ext"}},
    {"FoldTensorLike", {"operator", "arg", "axis", "ext"}},
    {"Map", {"func", "arg", "ext"}},
    {"Roll", {"array", "offset", "axis", "ext"}},
    {"Filter", {"predicate", "operand", "ext"}},
    {"FlatMap", {"func", "arg", "ext"}},
    {"Rows", {"array", "ext"}},
    {"Indices", {"array", "ext"}},
    {"Enumerate", {"operand", "ext"}},
    {"NDEnumerate", {"operand", "ext"}},
    {"Subscript", {"body", "subscripts", "ext"}},
    {"ToStream", {"operand", "ext"}},
    {"Unique", {"operand", "ext"}},
    {"DictOp", {"operator", "dict", "ext"}},
    {"Range", {"spec", "ext"}},
    {"GenArray", {"func", "shape", "ext"}},
    {"GenDict", {"key_set", "func", "ext"}},
    {"TermSum", {}},   // written as the tree it stands for
    {"TextList", {}},  // written as the List it stands for
}};

// Lines follow the variant's order. Compile-time checks compare the number of lines and of fields,
// not the names: all four lines here have two fields, so swapping Integer and Float would still
// compile and print each under the other's name.
constexpr std::array<AlternativeForm, 4> kLiteralForms = {{
    {"Integer", {"value", "ext"}},
    {"Float", {"value", "ext"}},
    {"String", {"value", "ext"}},
    {"Bool", {"value", "ext"}},
}};

// The bounds given decide the alternative: a range with no step prints as `FromTo { start: ..,
// stop: .. }`, with no empty step field. The field counts 1, 2 and 3 differ, so lines put in the
// wrong order fail to compile.
constexpr std::array<AlternativeForm, 3> kRangeForms = {{
    {"To", {"stop"}},
    {"FromTo", {"start", "stop"}},
    {"FromToStep", {"start", "stop", "step"}},
}};

}  // namespace

template <class P>
void debug_fmt(DebugWriter& w, const AstExpr<P>& expr) {
  // The two compact forms must be taken out before the table is used: their lines name no fields,
  // and `write_alternative` throws an internal error for an alternative that has no field list.
  // Printing the expansion keeps the compact storage out of the output.
  if (const auto* sum = expr.template get_if<typename AstExpr<P>::TermSum>())
    return debug_fmt(w, expanded_term_sum_root<P>(*sum));
  if (const auto* list = expr.template get_if<typename AstExpr<P>::TextList>())
    return debug_fmt(w, expanded_text_list<P>(*list));
  // The lambda must write to `out`, not `w`: at the outermost level `out` is a separate buffer,
  // and writing around it would put text in `w` too early. It may also run twice, when the
  // traversal restarts on the large stack, so it should change nothing but `out`.
  debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_alternative<kExprForms>(out, expr.node); });
}

// The table line gives the name and the field labels, and the held alternative's `fields()` tuple
// gives the values in the same order.
template <class P>
void debug_fmt(DebugWriter& w, const LiteralValue<P>& literal) {
  write_alternative<kLiteralForms>(w, literal.node);
}

template <class P>
void debug_fmt(DebugWriter& w, const RangeSpec<P>& spec) {
  write_alternative<kRangeForms>(w, spec.node);
}

// Written by hand: the name hint of a position takes no part in `fields()` (nor in equality),
// but it is part of the form.
template <class P>
void debug_fmt(DebugWriter& w, const Pattern<P>& pattern) {
  using Pat = Pattern<P>;
  // BVar and FVar are tested first, which leaves Tuple to the last branch.
  if (const auto* v = pattern.template get_if<typename Pat::BVar>()) {
    // Since the hint is printed but not compared, two patterns that are equal can have different
    // debug forms. Comparing printed text is therefore stricter than comparing patterns.
    w.record("BVar")
        .field("var_offset", v->var_offset)
        .field("name_hint", v->name_hint)
        .field("ext", v->ext);
  } else if (const auto* f = pattern.template get_if<typename Pat::FVar>()) {
    w.record("FVar").field("var", f->var).field("ext", f->ext);
  } else {
    // `std::get` throws `std::bad_variant_access` if the pattern holds anything but a Tuple, so a
    // new alternative needs a branch of its own above.
    const auto& t = std::get<typename Pat::Tuple>(pattern.node);
    w.record("Tuple").field("patterns", t.patterns).field("ext", t.ext);
  }
}

template <class P>
void debug_fmt(DebugWriter& w, const SliceSpec<P>& spec) {
  // All three fields are written whatever they hold, unlike a RangeSpec, whose alternative decides
  // which bounds appear.
  w.record("SliceSpec")
      .field("start", spec.start)
      .field("stop", spec.stop)
      .field("step", spec.step);
}

template <class P>
void debug_fmt(DebugWriter& w, const Comparison<P>& c) {
  // The label is `operator`, while the member has a trailing underscore because `operator` is a
  // C++ keyword.
  w.record("Comparison")
      .field("operator", c.operator_)
      .field("lhs", c.lhs)
      .field("rhs", c.rhs)
      .field("ext", c.ext);
}

// `Dict({key: value, ..})`, in insertion order.
template <class P>
void debug_fmt(DebugWriter& w, const DictEntries<P>& entries) {
  // The map is built inside the tuple's single field, which puts the braces within the
  // parentheses.
  w.tuple("Dict").field_with([&](DebugWriter& inner) { inner.map().entries(entries); });
}

// Not a template, so it needs no line in the instantiation macro below.
void debug_fmt(DebugWriter& w, const IrrelevantName& name) {
  w.tuple("IrrelevantName").field(name.name);
}

// The templates are defined only in this source file, so other translation units link against the
// instantiations made here. A new record template needs a line in this macro, or its users fail at
// link time.
#define BQ_INSTANTIATE_EXPR_DEBUG(P)                                \
  template void debug_fmt<P>(DebugWriter&, const AstExpr<P>&);      \
  template void debug_fmt<P>(DebugWriter&, const Pattern<P>&);      \
  template void debug_fmt<P>(DebugWriter&, const LiteralValue<P>&); \
  template void debug_fmt<P>(DebugWriter&, const RangeSpec<P>&);    \
  template void debug_fmt<P>(DebugWriter&, const SliceSpec<P>&);    \
  template void debug_fmt<P>(DebugWriter&, const Comparison<P>&);   \
  template void debug_fmt<P>(DebugWriter&, const DictEntries<P>&);

// One use per phase, placed after all the definitions it instantiates. A new phase needs its own
// line here.
BQ_INSTANTIATE_EXPR_DEBUG(LatexPhase)
BQ_INSTANTIATE_EXPR_DEBUG(TypedPhase)
BQ_INSTANTIATE_EXPR_DEBUG(PlainPhase)

#undef BQ_INSTANTIATE_EXPR_DEBUG

}  // namespace bq::ast
