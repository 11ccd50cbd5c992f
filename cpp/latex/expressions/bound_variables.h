// Index variables invented for aggregates whose indices the expression does not write out: a
// fold without conditions whose range hint gives its dimensions, a tensor fold over some axes,
// and a dictionary generator over a set of keys. Each rewrite binds its variables in a copy of
// the environment (fresh suffixes and nonces), builds the explicit form (a fold with
// memberships over a subscripted body, an array generator over a lambda) and renders it; none
// when the shape is not one it handles, and the renderer then uses its generic form.
//
// Index names by position: i, j, k, l, m, n, o, p, then i_8, i_9, ...
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ast/leaf.h"
#include "latex/expressions/expression_to_latex.h"

namespace bq::latex {

std::string latex_index_variable_name(std::size_t position);

// The environment with the name bound in a new frame of its own (fresh suffix and nonce).
inline LatexConversionEnv conversion_env_bind_name(const LatexConversionEnv& env,
                                                   support::Symbol name) {
  return egraph::conversion_env_bind_one(env, name);
}

// A fold without conditions, rewritten over variables bound to its hinted dimensions.
std::optional<LatexNode> latex_bound_var_render(ast::OverloadedFoldOp op, const LatexBQExpr& body,
                                                const egraph::FoldRangeHint& hint,
                                                const LatexConversionEnv& env, unsigned level);
// A tensor fold over literal axes, rewritten as a fold (inside an array generator over the
// axes it keeps).
std::optional<LatexNode> latex_bound_var_render_2(ast::OverloadedFoldOp op,
                                                  const LatexBQExpr& operand,
                                                  std::span<const LatexBQExpr> axes,
                                                  const egraph::FoldRangeHint& hint,
                                                  const LatexConversionEnv& env, unsigned level);
// The membership lines of a dictionary generator whose lambda has the pattern over the keys.
std::vector<LatexNode> latex_env_render_helper(const LatexBQExpr& pattern, const LatexBQExpr& keys,
                                               const LatexConversionEnv& env);

// The term parts and conditions of a dimension whose type is the elements of a comprehension.
struct ComprehensionTermParts {
  std::vector<LatexBQExpr> parts;
  const std::vector<LatexCondition>* conditions = nullptr;  // the comprehension's own
};
std::optional<ComprehensionTermParts> comprehension_term_parts(const LatexBQType& type);
// Appends the leaves of nested tuple types (the type itself when it is not a tuple).
void collect_tuple_type_leaves(const LatexBQType& type, std::vector<const LatexBQType*>& out);

}  // namespace bq::latex
