// Query patterns: an expression of the plain extension written as its encoding, except that
// every `Var` of a given set becomes the rule variable "?name_suffix_nonce" (the nonce with
// "n" for a minus), standing for any term. Types, dimensions, conditions and list elements
// inside the expression are patterns too, with the same set. With an empty set a pattern
// equals the encoding.
#pragma once

#include <span>
#include <vector>

#include "egraph/records.h"
#include "eqsat/program.h"
#include "support/ordered_set.h"

namespace bq::egraph {

// Membership by name, suffix and nonce; the hash covers name and suffix.
using VarSet = support::OrderedSet<Var, VarHash>;

eqsat::Expr bq_expr_to_engine_pattern(const BQExpr<PlainExtension>& e, const VarSet& open);
eqsat::Expr bq_type_to_engine_pattern(const BQType<PlainExtension>& t, const VarSet& open);
eqsat::Expr array_dim_to_engine_pattern(const ArrayDim<PlainExtension>& d, const VarSet& open);
eqsat::Expr bq_condition_to_engine_pattern(const Condition<PlainExtension>& c, const VarSet& open);
// (MkBQExprPair key-pattern value-pattern).
eqsat::Expr bq_expr_pair_to_egglog_pattern(const BQExprPair<PlainExtension>& p, const VarSet& open);

// Pattern lists, by list sort: "ExprPairs", "Exprs", "Conditions", "Types", "ArrayDims".
eqsat::Expr build_vec_list_expr_of_pairs(std::span<const BQExprPair<PlainExtension>> items,
                                         const VarSet& open);
eqsat::Expr build_vec_list_expr_g(std::span<const BQExpr<PlainExtension>> items,
                                  const VarSet& open);
eqsat::Expr build_vec_list_expr_j(std::span<const Condition<PlainExtension>> items,
                                  const VarSet& open);
eqsat::Expr build_vec_list_expr_h(std::span<const BQType<PlainExtension>> items,
                                  const VarSet& open);
eqsat::Expr build_vec_list_expr_i(std::span<const ArrayDim<PlainExtension>> items,
                                  const VarSet& open);

// The variables a binder pattern binds, in order: a `Var` node its own, a `Tuple` those of
// its items (recursively), any other node none. Repeats are kept.
std::vector<Var> pattern_bound_vars(const BQExpr<PlainExtension>& pattern);

}  // namespace bq::egraph
