/*
 * Feeds the declared bounds of decision variables to the e-graph as Leq statements. A bound first
 * passes the literal check, which can report an error or show that there is nothing to add, and
 * then the check of its kind against the variable's shape. For a scalar variable the remaining
 * bound is one action run at once; for arrays and dicts it becomes one rule per subscript pattern.
 * Function bounds are applied to an empty tuple in the first case and matched against the
 * pattern's subscripts in the second. Engine failures return as ModelError, while broken
 * declaration invariants throw internal errors.
 */
#include "egraph/model_analysis/bound_facts.h"

#include <string>
#include <utility>

#include "egraph/commands.h"
#include "egraph/engine_call.h"
#include "egraph/expr_encoding.h"
#include "egraph/expr_patterns.h"
#include "egraph/leaf_terms.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/rule_builders.h"
#include "egraph/tree/to_bq_expr.h"
#include "model/parameters/decision_variable.h"
#include "support/internal_error.h"
#include "typing/views/function_views.h"

namespace bq::egraph {

namespace {

using PE = BQExpr<PlainExtension>;
using model::BoundSide;

// The order must follow the alternatives of DecisionVarBound::node, because bound_kind casts the
// variant index straight to this enum, and the order of kTexts, which is indexed by it.
enum class BoundKind { Scalar, Tensor, Dict, Func };
enum class VarShape { Scalar, Array, Dict };

BoundKind bound_kind(const model::DecisionVarBound& bound) {
  return static_cast<BoundKind>(bound.node.index());
}
// The text ends the rule names built in patterned_bound_facts.
const char* bound_kind_text(BoundKind kind) {
  constexpr const char* kTexts[] = {"scalar", "tensor", "dict", "func"};
  return kTexts[static_cast<int>(kind)];
}
const model::DecisionVarBound& bound_of(const model::DecisionVar& var, BoundSide side) {
  return side == BoundSide::Lower ? var.lower_bound : var.upper_bound;
}

// The bound kinds a variable's shape cannot have: broken invariants of its declaration.
void check_bound_kind(VarShape shape, BoundKind kind) {
  // Stays null for each allowed pair. Scalar and Func bounds pass for every shape; a Tensor passes
  // only for an Array and a Dict only for a Dict.
  const char* message = nullptr;
  if (shape == VarShape::Scalar && (kind == BoundKind::Tensor || kind == BoundKind::Dict))
    message = "Scalar decision variable cannot have Tensor or Dict bounds";
  else if (shape == VarShape::Array && kind == BoundKind::Dict)
    message = "Array decision variable cannot have Dict bounds";
  else if (shape == VarShape::Dict && kind == BoundKind::Tensor)
    message = "Dict decision variable cannot have Tensor bounds";
  if (message)
    support::throw_internal_error(std::string("internal error: entered unreachable code: ") +
                                  message);
}

// The literal-bound rule: an error, a vacuous bound (true: nothing to add), or go on (false).
std::expected<bool, diagnostics::ModelError> literal_bound_is_vacuous(const model::DecisionVar& var,
                                                                      support::Symbol name,
                                                                      BoundSide side) {
  const model::DecisionVarBound& bound = bound_of(var, side);
  // Runs before the kind is looked at, so errors are reported for bounds of every kind and a
  // rejected bound is never classified.
  if (auto error = model::bound_value_from_expr(name, side, bound))
    return std::unexpected(std::move(*error));
  // Only scalar bounds can be vacuous here; tensor, dict and function bounds always go on to be
  // encoded.
  if (bound_kind(bound) != BoundKind::Scalar) return false;
  return model::classify_literal_bound(side, bound.expr()->inner).kind ==
         model::LiteralBoundKind::Vacuous;
}

eqsat::Expr have_leq(eqsat::Expr lower, eqsat::Expr upper) {
  return rule_have(rule_bin_expr(MathBinOp::Leq, std::move(lower), std::move(upper)));
}

// The bound's own expression converted (a lambda as an expression too).
PE converted_bound(const model::DecisionVarBound& bound, const PlainConversionEnv& env,
                   PlainTypingFacts& facts) {
  return expression_to_bq_expr(bound.expr()->inner, env, facts);
}

// A function bound at the subscripts of one pattern: the body as a query pattern over the
// lambda's parameters (rule variables named "?name_suffix_nonce") and the facts that bind the
// parameters to the subscripts.
struct FuncQuery {
  eqsat::Expr body;
  std::vector<eqsat::Fact> bindings;
};

// Appends one equality per member when the parameter pattern is a tuple, otherwise a single
// equality with all subscripts packed into an engine tuple. At subscripts a and b, the pattern (i,
// j) gives i = a and j = b, while a plain t gives t = (a, b).
void bind_parameters(const VarPattern& pattern, const eqsat::Expr* subscripts, std::size_t count,
                     const VarSet& parameters, std::vector<eqsat::Fact>& out) {
  const auto as_pattern = [&](const VarPattern& p) {
    return bq_expr_to_engine_pattern(bound_pattern_to_expr<PlainExtension>(p), parameters);
  };
  if (const auto* members = std::get_if<VarPattern::Tuple>(&pattern.node)) {
    // `subscripts` is a bare pointer to `count` expressions, so the lengths must agree before the
    // loop indexes both sides by k.
    if (members->items.size() != count)
      support::throw_internal_error(
          "internal error: entered unreachable code: Component expression count must match "
          "tuple pattern length: " +
          std::to_string(count) + " vs " + std::to_string(members->items.size()));
    for (std::size_t k = 0; k < count; ++k) {
      // A member that is a tuple itself binds to its one subscript expression.
      if (std::holds_alternative<VarPattern::Tuple>(members->items[k].node))
        bind_parameters(members->items[k], &subscripts[k], 1, parameters, out);
      else
        out.push_back(eqsat::fact_eq(as_pattern(members->items[k]), subscripts[k]));
    }
    return;
  }
  std::vector<eqsat::Expr> all(subscripts, subscripts + count);
  out.push_back(eqsat::fact_eq(as_pattern(pattern), engine_tuple_expr(std::move(all))));
}

// Depends on the subscripts, so it runs once per pattern and converts the lambda's body again each
// time.
FuncQuery func_bound_query(const model::DecisionVarBound& bound,
                           const std::vector<eqsat::Expr>& subscripts,
                           const PlainConversionEnv& env, PlainTypingFacts& facts) {
  const auto& lambda = std::get<typing::LambdaExpression>(bound.node);
  typing::LambdaParts parts = typing::lambda_expression_body(lambda);
  // The scope must be opened first: the parameter set, the named pattern and the body below are
  // all derived from `inner`, which keeps the parameter names in the body and in the bindings the
  // same.
  PlainConversionEnv inner = conversion_env_bind_2(env, parts.pattern->inner);
  VarSet parameters;
  // The last scope is the one just bound, so variables of enclosing scopes stay out of the set of
  // rule variables.
  for (const Var& v : inner.bound.back()) parameters.insert(v);
  VarPattern named = name_binder_pattern(parts.pattern->inner, inner);
  PE body = expression_to_bq_expr(parts.body->inner, inner, facts);
  FuncQuery out{bq_expr_to_engine_pattern(body, parameters), {}};
  bind_parameters(named, subscripts.data(), subscripts.size(), parameters, out.bindings);
  return out;
}

// Adds one rule per subscript pattern: when the pattern's conditions match, the action states the
// Leq between the bound at those subscripts and the subscripted variable. An empty pattern list
// adds nothing. If the engine refuses a rule, the rules added before it remain in the e-graph.
ModelResult patterned_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                  const PlainConversionEnv& env, PlainTypingFacts& facts,
                                  const std::vector<SubscriptPattern>& patterns,
                                  eqsat::EGraph& egraph, BoundSide side, VarShape shape) {
  auto vacuous = literal_bound_is_vacuous(var, name, side);
  if (!vacuous) return std::unexpected(std::move(vacuous.error()));
  if (*vacuous) return {};
  const model::DecisionVarBound& bound = bound_of(var, side);
  const BoundKind kind = bound_kind(bound);
  check_bound_kind(shape, kind);
  // Converted once, as these kinds do not depend on the pattern. It stays empty for a function
  // bound, so only the branches for other kinds may dereference it.
  std::optional<eqsat::Expr> converted;
  if (kind != BoundKind::Func)
    converted = bq_expr_to_engine_expr(converted_bound(bound, env, facts));
  const std::string prefix = side == BoundSide::Lower ? "lower-bound-" : "upper-bound-";
  for (const SubscriptPattern& p : patterns) {
    // For an upper tensor bound on x and a pattern named p, the rule is called
    // "upper-bound-x-p-tensor". The side, variable, pattern and kind together keep the rules of
    // one variable apart.
    const std::string rule_name =
        prefix + std::string(name.text()) + "-" + std::string(p.name) + "-" + bound_kind_text(kind);
    std::vector<eqsat::Fact> query = p.conditions;
    eqsat::Expr b;
    if (kind == BoundKind::Scalar) {
      b = *converted;
    } else if (kind == BoundKind::Func) {
      FuncQuery q = func_bound_query(bound, p.index_exprs, env, facts);
      // The body uses the lambda's parameters as rule variables, so the query must bind them;
      // without these facts the action would mention variables that no condition sets.
      for (eqsat::Fact& f : q.bindings) query.push_back(std::move(f));
      b = std::move(q.body);
    } else if (const auto* whole = std::get_if<support::Symbol>(&p.indices)) {
      // Reached for tensor and dict bounds only. A lone symbol stands for the whole subscript and
      // is passed as one variable; otherwise there is one symbol per position and each becomes a
      // rule variable, in order.
      b = rule_subscript_var(*converted, *whole);
    } else {
      std::vector<eqsat::Expr> vars;
      for (support::Symbol s : std::get<std::vector<support::Symbol>>(p.indices))
        vars.push_back(engine_var_of_symbol(s));
      b = rule_subscript_exprs(*converted, std::move(vars));
    }
    // The side decides the direction: a lower bound states b <= x, an upper bound x <= b. `b` is
    // rebuilt on every pass and can be moved, while p.pattern belongs to the caller and is copied.
    eqsat::Expr head = side == BoundSide::Lower ? have_leq(std::move(b), p.pattern)
                                                : have_leq(p.pattern, std::move(b));
    std::vector<eqsat::Action> actions;
    actions.push_back(eqsat::action_expr(std::move(head)));
    if (EngineResult r = add_egraph_rule(egraph, rule_name, "MODEL_ANALYSIS", std::move(query),
                                         std::move(actions));
        !r)
      return std::unexpected(conversion_error_boxed(r.error()));
  }
  return {};
}

}  // namespace

// Wraps an engine error as an EgglogError message, so callers see one error type whether the
// literal check or the engine failed.
diagnostics::ModelError conversion_error_boxed(const eqsat::Error& error) {
  using ME = diagnostics::ModelErrorMessage;
  return diagnostics::ModelError::wrap(ME{ME::EgglogError{egglog_error_from_engine_error(error)}});
}

// A scalar variable has no subscripts to match, so the Leq is run as an action straight away
// instead of being added as a rule. A vacuous bound returns success without touching the e-graph.
ModelResult decision_var_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                     const PlainConversionEnv& env, PlainTypingFacts& facts,
                                     eqsat::EGraph& egraph, const PE& var_expr, BoundSide side) {
  auto vacuous = literal_bound_is_vacuous(var, name, side);
  if (!vacuous) return std::unexpected(std::move(vacuous.error()));
  if (*vacuous) return {};
  const model::DecisionVarBound& bound = bound_of(var, side);
  const BoundKind kind = bound_kind(bound);
  // Throws for tensor and dict bounds, so only scalar and function bounds reach the code below.
  check_bound_kind(VarShape::Scalar, kind);
  PE b = converted_bound(bound, env, facts);
  // A function bound was converted as a lambda, which is not itself a number to compare with;
  // applying it to the empty tuple stands for its value at no subscripts.
  if (kind == BoundKind::Func) b = PE{PE::App{std::move(b), PE{PE::Tuple{}}}};
  eqsat::Expr x = bq_expr_to_engine_expr(var_expr);
  eqsat::Expr fact = side == BoundSide::Lower ? have_leq(bq_expr_to_engine_expr(b), std::move(x))
                                              : have_leq(std::move(x), bq_expr_to_engine_expr(b));
  std::vector<eqsat::Action> actions;
  actions.push_back(eqsat::action_expr(std::move(fact)));
  if (EngineResult r = run_egraph_actions(egraph, std::move(actions)); !r)
    return std::unexpected(conversion_error_boxed(r.error()));
  return {};
}

// The Array shape lets tensor bounds through and makes a dict bound an internal error.
ModelResult array_decision_var_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                           const PlainConversionEnv& env, PlainTypingFacts& facts,
                                           const std::vector<SubscriptPattern>& patterns,
                                           eqsat::EGraph& egraph, BoundSide side) {
  return patterned_bound_facts(var, name, env, facts, patterns, egraph, side, VarShape::Array);
}

// The Dict shape lets dict bounds through and makes a tensor bound an internal error.
ModelResult dict_decision_var_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                          const PlainConversionEnv& env, PlainTypingFacts& facts,
                                          const std::vector<SubscriptPattern>& patterns,
                                          eqsat::EGraph& egraph, BoundSide side) {
  return patterned_bound_facts(var, name, env, facts, patterns, egraph, side, VarShape::Dict);
}

}  // namespace bq::egraph
