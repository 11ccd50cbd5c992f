// Decoding extracted terms back into the engine-side records, both extensions: the inverse
// of expr_encoding.h, constructor for constructor. A literal, a variable or an unknown head
// is `UnexpectedTerm` with the sort's text ("BQExpr", "Condition", "BQExprPair", "BQType",
// "ArrayDim") and the printed term; a known head with the wrong child count is
// `ArityMismatch` before any child is read; children are read first to last and the first
// failure comes back unchanged. No memo (a shared subterm decodes once per use), no depth
// limit: terms of any depth and lists of any length decode.
#pragma once

#include <string_view>
#include <vector>

#include "egraph/conversion.h"
#include "egraph/records.h"

namespace bq::egraph {

// The decoder of a record type: T is BQExpr<X>, Condition<X>, BQExprPair<X>, BQType<X>,
// ArrayDim<X> or OptionalBQType<X> (X either extension), or FoldRangeHint.
template <class T>
Converted<T> decode_term(const eqsat::TermDag& dag, eqsat::TermId id);

Converted<BQExpr<PlainExtension>> engine_term_to_bq_expr(const eqsat::TermDag& dag,
                                                         eqsat::TermId id);
Converted<BQExpr<LatexExtension>> engine_term_to_bq_expr_latex(const eqsat::TermDag& dag,
                                                               eqsat::TermId id);
Converted<Condition<PlainExtension>> engine_term_to_condition(const eqsat::TermDag& dag,
                                                              eqsat::TermId id);
Converted<Condition<LatexExtension>> engine_term_to_condition_latex(const eqsat::TermDag& dag,
                                                                    eqsat::TermId id);
Converted<BQExprPair<PlainExtension>> engine_term_to_bq_expr_pair(const eqsat::TermDag& dag,
                                                                  eqsat::TermId id);
Converted<BQExprPair<LatexExtension>> engine_term_to_bq_expr_pair_latex(const eqsat::TermDag& dag,
                                                                        eqsat::TermId id);
Converted<BQType<PlainExtension>> engine_term_to_bq_type(const eqsat::TermDag& dag,
                                                         eqsat::TermId id);
Converted<BQType<LatexExtension>> engine_term_to_bq_type_latex(const eqsat::TermDag& dag,
                                                               eqsat::TermId id);
Converted<ArrayDim<PlainExtension>> engine_term_to_array_dim(const eqsat::TermDag& dag,
                                                             eqsat::TermId id);
Converted<ArrayDim<LatexExtension>> engine_term_to_array_dim_latex(const eqsat::TermDag& dag,
                                                                   eqsat::TermId id);
// Exact shapes only, never `ArityMismatch`: "Option<BQType>", "Option<Vec<ArrayDim>>".
Converted<OptionalBQType<PlainExtension>> engine_term_to_optional_type(const eqsat::TermDag& dag,
                                                                       eqsat::TermId id);
Converted<OptionalBQType<LatexExtension>> engine_term_to_optional_type_latex(
    const eqsat::TermDag& dag, eqsat::TermId id);
Converted<FoldRangeHint> engine_term_to_fold_range_hint(const eqsat::TermDag& dag,
                                                        eqsat::TermId id);

// The decoded value in a new box.
template <class X>
Converted<Box<BQExpr<X>>> decode_boxed_expr_term(const eqsat::TermDag& dag, eqsat::TermId id);
template <class X>
Converted<Box<BQType<X>>> decode_boxed_type_term(const eqsat::TermDag& dag, eqsat::TermId id);
template <class X>
Converted<Box<OptionalBQType<X>>> decode_boxed_optional_type_term(const eqsat::TermDag& dag,
                                                                  eqsat::TermId id);

// Lists of records. A cons list of T (BQExpr<X> or Condition<X>) with the given nil and cons
// names reports a malformed cell as `UnexpectedTerm` "Exprs" or "Conditions".
template <class T>
Converted<std::vector<T>> decode_cons_list_term(std::string_view nil, std::string_view cons,
                                                const eqsat::TermDag& dag, eqsat::TermId id);
template <class T>
Converted<std::vector<T>> decode_cons_list_term_as_vec(std::string_view nil, std::string_view cons,
                                                       const eqsat::TermDag& dag,
                                                       eqsat::TermId id) {
  return decode_cons_list_term<T>(nil, cons, dag, id);
}
template <class X>
Converted<std::vector<BQExpr<X>>> decode_exprs_cons_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id);
template <class X>
Converted<std::vector<Condition<X>>> decode_conditions_cons_term(const eqsat::TermDag& dag,
                                                                 eqsat::TermId id);
template <class X>
Converted<std::vector<BQExprPair<X>>> decode_expr_pairs_vec_term(const eqsat::TermDag& dag,
                                                                 eqsat::TermId id);
template <class X>
Converted<std::vector<BQType<X>>> decode_types_vec_term(const eqsat::TermDag& dag,
                                                        eqsat::TermId id);
template <class X>
Converted<std::vector<ArrayDim<X>>> decode_array_dims_vec_term(const eqsat::TermDag& dag,
                                                               eqsat::TermId id);

}  // namespace bq::egraph
