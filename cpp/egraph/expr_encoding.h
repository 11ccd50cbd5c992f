// Encoding of the engine-side records into engine expressions: one constructor call per
// node, named after the variant ("Bin", "ScalarTy", "MkBQExprPair", ...), with the fields in
// declaration order; lists of expressions and conditions as cons lists, the other lists as
// container sorts. Both extensions; the two differ only at payload positions and `Ext`
// nodes. Encoders are pure, never fail, and take expressions of any depth.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "egraph/list_terms.h"
#include "egraph/records.h"
#include "eqsat/program.h"

namespace bq::egraph {

using PlainExpr = BQExpr<PlainExtension>;
using LatexExpr = BQExpr<LatexExtension>;

eqsat::Expr bq_expr_to_engine_expr(const BQExpr<PlainExtension>& e);
eqsat::Expr bq_expr_to_engine_expr_latex(const BQExpr<LatexExtension>& e);
eqsat::Expr bq_condition_to_engine_expr(const Condition<PlainExtension>& c);
eqsat::Expr bq_condition_to_engine_expr_latex(const Condition<LatexExtension>& c);
eqsat::Expr bq_expr_pair_to_engine_expr(const BQExprPair<PlainExtension>& p);
eqsat::Expr bq_expr_pair_to_engine_expr_latex(const BQExprPair<LatexExtension>& p);
eqsat::Expr bq_type_to_engine_expr(const BQType<PlainExtension>& t);
eqsat::Expr bq_type_to_engine_expr_latex(const BQType<LatexExtension>& t);
eqsat::Expr array_dim_to_engine_expr(const ArrayDim<PlainExtension>& d);
eqsat::Expr array_dim_to_engine_expr_latex(const ArrayDim<LatexExtension>& d);
// (OptionalType_none) or (OptionalType_some T).
eqsat::Expr optional_bq_type_to_engine_expr(const OptionalBQType<PlainExtension>& hint);
eqsat::Expr optional_bq_type_to_engine_expr_latex(const OptionalBQType<LatexExtension>& hint);
// (FoldRangeHint_none) or (FoldRangeHint_some (MkArrayDims …)).
eqsat::Expr fold_range_hint_to_engine_expr(const FoldRangeHint& hint);

// The same encoders as one overload set, for code generic over the extension.
template <class X>
eqsat::Expr to_engine_expr(const BQExpr<X>& e);
template <class X>
eqsat::Expr to_engine_expr(const Condition<X>& c);
template <class X>
eqsat::Expr to_engine_expr(const BQExprPair<X>& p);
template <class X>
eqsat::Expr to_engine_expr(const BQType<X>& t);
template <class X>
eqsat::Expr to_engine_expr(const ArrayDim<X>& d);

// Shallow encodings: the node's own constructors, with every nested expression handed to
// `encode_child` (which may answer with a reference of its own, a variable say). They run
// inside the caller's depth-guarded walk (ast/deep_recursion.h) and recurse only through it.
template <class X>
class ExprChildEncoder {
 public:
  virtual eqsat::Expr encode_child(const BQExpr<X>& child) = 0;
  // The literals of a `LiteralString` type, or nothing to have them spelled out in place: a
  // store that interns a long list once answers with a reference to it.
  virtual std::optional<eqsat::Expr> encode_strings(std::span<const std::string> texts) {
    (void)texts;
    return std::nullopt;
  }

 protected:
  ~ExprChildEncoder() = default;
};
// The expression's node; its child expressions (those inside its conditions, entries and
// types included) go to `children`.
template <class X>
eqsat::Expr encode_shallow(const BQExpr<X>& e, ExprChildEncoder<X>& children);
// The type, every expression in it going to `children`.
template <class X>
eqsat::Expr encode_shallow(const BQType<X>& t, ExprChildEncoder<X>& children);

// Sort names used by the rule programs in their declarations.
std::string sort_name_expr();
std::string sort_name_type();
std::string sort_name_condition();
std::string sort_name_idx();

// Lists of records, from borrowed elements (both extensions).
template <class X>
eqsat::Expr build_vec_list_expr_of_exprs(std::span<const BQExpr<X>> items);
template <class X>
eqsat::Expr build_vec_list_expr_of_conditions(std::span<const Condition<X>> items);
template <class X>
eqsat::Expr build_vec_list_expr_of_expr_pairs(std::span<const BQExprPair<X>> items);
template <class X>
eqsat::Expr build_vec_list_expr_of_types(std::span<const BQType<X>> items);
template <class X>
eqsat::Expr build_vec_list_expr_of_array_dims(std::span<const ArrayDim<X>> items);
// The dimensions of a fold range hint.
eqsat::Expr build_vec_list_expr_k(std::span<const ArrayDim<LatexExtension>> dims);
// Owned elements, each released as soon as it is encoded (constraint detection).
eqsat::Expr build_vec_list_expr_l(std::vector<BQExpr<PlainExtension>> items);
eqsat::Expr build_vec_list_expr_n(std::vector<Condition<PlainExtension>> items);

// A ready expression unchanged, or the list of the records (which are then released).
eqsat::Expr build_exprs_list_expr(ExprOrValue<std::vector<BQExpr<PlainExtension>>> list);
eqsat::Expr build_array_dims_list_expr(ExprOrValue<std::vector<ArrayDim<PlainExtension>>> list);
eqsat::Expr build_array_dims_list_expr(ExprOrValue<std::vector<ArrayDim<LatexExtension>>> list);
eqsat::Expr build_conditions_list_expr(ExprOrValue<std::vector<Condition<PlainExtension>>> list);
eqsat::Expr build_conditions_list_expr_2(ExprOrValue<std::vector<Condition<LatexExtension>>> list);

}  // namespace bq::egraph
