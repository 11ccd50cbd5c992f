/*
 * Renders the parts that folds, comprehensions and array generators share: conditions,
 * memberships, range limits, script lists and big operators. Conditions and memberships go through
 * expression_to_latex, so each side is refined separately, while script items, a range's start and
 * the body of an unranged fold take the plain walk. Upper limits come from
 * render_latex_predecessor, which turns an exclusive end into the last element. The script lists
 * are passed by reference and are consumed when they are attached.
 */
#include "latex/expressions/layout_expressions.h"

#include <cmath>
#include <utility>
#include <variant>

#include "latex/expressions/bound_variables.h"

namespace bq::latex {

namespace {

using E = LatexBQExpr;

LatexNode joined_at_level_0(std::vector<const E*>& items, const LatexConversionEnv& env) {
  std::vector<LatexNode> rendered;
  rendered.reserve(items.size());
  for (const E* item : items) rendered.push_back(render_latex_expr(*item, env, 0));
  // Callers reuse the list for the next run of indices, so it is emptied here; the pointed-to
  // expressions are untouched.
  items.clear();
  return latex_join_nodes(std::move(rendered), latex_raw_from_str(","));
}

}  // namespace

LatexNode render_latex_condition(const LatexCondition& condition, const LatexConversionEnv& env) {
  return std::visit(
      [&](const auto& c) -> LatexNode {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, LatexCondition::Let>) {
          return latex_concat_node({expression_to_latex(c.lhs, env, 0), latex_text_from_str("="),
                                    expression_to_latex(c.rhs, env, 0)});
        } else if constexpr (std::is_same_v<C, LatexCondition::BelongTo>) {
          // The kind stored in the condition decides between the two forms; the set itself is not
          // inspected here, unlike in render_latex_belong_to.
          return render_latex_membership(c.element, c.set, *c.ext == ast::SetKind::Natural, env);
        } else {
          return expression_to_latex(c.condition, env, 0);
        }
      },
      condition.node);
}

LatexNode render_latex_membership(const LatexBQExpr& element, const LatexBQExpr& set, bool natural,
                                  const LatexConversionEnv& env) {
  // With the flag, a set of 5 prints as the braces 0, dots, 4. Without it the set is rendered as
  // an ordinary expression.
  LatexNode set_part =
      natural ? latex_braces(latex_concat_node({latex_text_from_str("0"), latex_raw_from_str(","),
                                                latex_command("ldots"), latex_raw_from_str(","),
                                                render_latex_predecessor(set, env, 0)}))
              : expression_to_latex(set, env, 0);
  return latex_concat_node(
      {expression_to_latex(element, env, 0), latex_command("in"), std::move(set_part)});
}

bool latex_set_is_natural(const LatexBQExpr& set, const LatexConversionEnv& env) {
  if (const auto* fvar = std::get_if<E::FVar>(&set.node)) {
    // env.context must be set, since it is read without a check. A name that is not in the table
    // counts as not natural.
    const auto& items = env.context->items;
    auto it = items.find(fvar->name);
    return it != items.end() && it->second.set_kind == ast::SetKind::Natural;
  }
  if (const auto* scalar = std::get_if<E::Scalar>(&set.node)) {
    const double v = scalar->value.value();
    // NaN fails the first comparison, and isfinite is needed because infinity equals its own
    // truncation. So 3 passes, while 2.5 and -1 do not.
    return v >= 0 && std::isfinite(v) && v == std::trunc(v);
  }
  if (const auto* call = std::get_if<E::Call>(&set.node)) {
    return call->function == egraph::MathPrimOp::LenAt ||
           call->function == egraph::MathPrimOp::CategoryLabelCount;
  }
  return false;
}

LatexNode render_latex_belong_to(const LatexBQExpr& element, const LatexBQExpr& set,
                                 const LatexConversionEnv& env) {
  return render_latex_membership(element, set, latex_set_is_natural(set, env), env);
}

LatexNode render_latex_predecessor(const LatexBQExpr& expr, const LatexConversionEnv& env,
                                   unsigned level) {
  // Building a real subtraction lets the refinement fold literals: 5 gives 4, while a symbolic n
  // stays n-1.
  const E minus_one{
      E::Bin{expr, egraph::MathBinOp::Sub, E{E::Scalar{egraph::F64WithFinF64Ops(1.0)}}}};
  return expression_to_latex(minus_one, env, level);
}

std::optional<std::pair<LatexNode, LatexNode>> latex_range_bounds(const LatexBQExpr& expr,
                                                                  const LatexConversionEnv& env) {
  const auto* call = std::get_if<E::Call>(&expr.node);
  if (call == nullptr || call->function != egraph::MathPrimOp::Range) return std::nullopt;
  // range(5) gives the limits 0 and 4.
  if (call->args.size() == 1)
    return std::pair{latex_text_from_str("0"), render_latex_predecessor(call->args[0], env, 0)};
  // range(2, 7) gives 2 and 6. Any other number of arguments yields no limits, and the caller
  // falls back to another form.
  if (call->args.size() == 2)
    return std::pair{render_latex_expr(call->args[0], env, 0),
                     render_latex_predecessor(call->args[1], env, 0)};
  return std::nullopt;
}

LatexNode latex_attach_scripts(LatexNode base, std::vector<const LatexBQExpr*>& subscripts,
                               std::vector<const LatexBQExpr*>& superscripts,
                               const LatexConversionEnv& env) {
  // Subscripts go on first, so the superscript is attached to the subscripted base. An empty list
  // adds no script.
  if (!subscripts.empty())
    base = latex_subscript(std::move(base), joined_at_level_0(subscripts, env));
  if (!superscripts.empty())
    base = latex_superscript(std::move(base), joined_at_level_0(superscripts, env));
  return base;
}

LatexNode latex_fold_operator(ast::OverloadedFoldOp op, std::optional<LatexNode> lower,
                              std::optional<LatexNode> upper, LatexNode body) {
  switch (op) {
    case ast::OverloadedFoldOp::Sum:
      return latex_sum_operator(std::move(lower), std::move(upper), std::move(body));
    case ast::OverloadedFoldOp::Prod:
      return latex_prod_operator(std::move(lower), std::move(upper), std::move(body));
    case ast::OverloadedFoldOp::Min:
      return latex_min_operator(std::move(lower), std::move(upper), std::move(body));
    case ast::OverloadedFoldOp::Max:
      return latex_max_operator(std::move(lower), std::move(upper), std::move(body));
  }
  // Reached only by a value outside the four cases above; it prints as a sum.
  return latex_sum_operator(std::move(lower), std::move(upper), std::move(body));
}

LatexNode render_latex_unranged_fold(ast::OverloadedFoldOp op, const LatexBQExpr& body,
                                     const LatexConversionEnv& env, unsigned level) {
  static const support::Symbol kIndex = support::Symbol::intern("i");
  // The name is bound in a separate environment just to learn which suffix it would get. The body
  // below is still rendered under env, so its own names do not shift.
  const LatexConversionEnv bound = conversion_env_bind_name(env, kIndex);
  const std::uint64_t suffix = bound.bound.back().front().suffix;
  LatexNode index = latex_command_with_arg("vec", latex_command("imath"));
  // Suffix 0 shows nothing; suffix 2 puts a subscript 2 on the vector, which keeps it apart from
  // an enclosing index vector.
  if (suffix != 0) index = latex_subscript(std::move(index), ast::latex_text_from_u64(suffix));
  // The index is used twice: here as the subscript of the body, and below as the operator's lower
  // part. It may be moved only in that last use.
  LatexNode body_part =
      latex_subscript(latex_group(latex_parens(render_latex_expr(body, env, 0))), index);
  return latex_parens_if(
      level >= 7, latex_fold_operator(op, std::move(index), std::nullopt, std::move(body_part)));
}

}  // namespace bq::latex
