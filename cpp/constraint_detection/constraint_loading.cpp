#include "constraint_detection/constraint_loading.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "constraint_detection/commuted_ties.h"
#include "constraint_detection/detection_records.h"
#include "constraint_detection/detection_rules.h"
#include "constraint_detection/ground_globals.h"
#include "constraint_detection/moved_bounds.h"
#include "constraint_detection/sum_descriptions.h"
#include "egraph/commands.h"
#include "egraph/engine_call.h"
#include "egraph/expr_encoding.h"
#include "egraph/leaf_terms.h"
#include "ast/deep_recursion.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/stream_optimization.h"
#include "egraph/record_debug.h"
#include "egraph/rule_builders.h"
#include "egraph/tree/to_bq_expr.h"
#include "model/constraint_access.h"
#include "model/normal_form.h"
#include "model/subscript_element.h"
#include "support/background_release.h"
#include "support/debug_writer.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using egraph::engine_call;
using egraph::MathBinOp;
using egraph::PlainExtension;
using egraph::VarSet;

MathBinOp sense_operator(model::ConstraintSense sense) {
  switch (sense) {
    case model::ConstraintSense::EQUAL:
      return MathBinOp::Eql;
    case model::ConstraintSense::LESS_THAN_EQUAL:
      return MathBinOp::Leq;
    case model::ConstraintSense::GREATER_THAN_EQUAL:
      return MathBinOp::Geq;
  }
  return MathBinOp::Eql;
}

DetExpr comparison(DetExpr lhs, MathBinOp op, DetExpr rhs) {
  return DetExpr{DetExpr::Bin{std::move(lhs), op, std::move(rhs)}};
}

eqsat::Action set_sources(eqsat::Expr comparison_expr, ConstraintSource source) {
  std::vector<ConstraintSource> one;
  one.push_back(std::move(source));
  return eqsat::action_set(engine_call("constraint_sources", std::move(comparison_expr)),
                           constraint_sources_to_engine_expr(ConstraintSources(std::move(one))));
}

// A side as the engine takes it: a compact sum of variables as a leaf with its description
// (compact_sides.h), anything else converted as the tree it is.
DetExpr load_side(const typing::ExprRef& side, int side_index,
                  const egraph::PlainConversionEnv& env, egraph::PlainTypingFacts& facts,
                  CompactSides& compact, std::uint64_t n, std::vector<eqsat::Action>& actions) {
  std::optional<CompactSides::Leaf> leaf = compact.leaf_for(side, env, n, side_index);
  if (!leaf) return egraph::expression_to_bq_expr(side->inner, env, facts);
  if (leaf->all_binary)
    actions.push_back(eqsat::action_expr(engine_call("all_binary_vars", leaf->variables)));
  actions.push_back(eqsat::action_set(
      engine_call("sum_of_vars", egraph::bq_expr_to_engine_expr(leaf->expr)), leaf->variables));
  return std::move(leaf->expr);
}

// (set (constraint_sources comparison) sources) through the facts' store: the comparison's
// sides were interned as they were converted, so neither is written out again as an engine
// expression, and their terms, once inserted, are found again when the facts are asserted.
DetectionStep set_sources_from_facts(eqsat::EGraph& g, egraph::PlainFactWriter& writer,
                                     const DetExpr& comparison_expr, ConstraintSource source) {
  std::vector<ConstraintSource> one;
  one.push_back(std::move(source));
  const ConstraintSources sources(std::move(one));
  const std::optional<eqsat::TermId> value =
      writer.facts().ground_term(constraint_sources_to_engine_expr(sources));
  if (!value) {
    std::vector<eqsat::Action> actions;
    actions.push_back(eqsat::action_set(
        engine_call("constraint_sources", egraph::bq_expr_to_engine_expr(comparison_expr)),
        constraint_sources_to_engine_expr(sources)));
    return detection_step(egraph::run_egraph_actions(g, std::move(actions)));
  }
  if (auto r = writer.set("constraint_sources", comparison_expr, *value); !r)
    return std::unexpected(
        wrap_egraph_error(egraph::egglog_error_from_engine_error(std::move(r.error()))));
  return {};
}

// Whether the actions spell few nodes in all (a row of a few terms): interning a long program
// (a sum over a listed domain spells a million labels) polls for Ctrl-C nowhere, where the
// engine's actions poll.
bool short_program(const std::vector<eqsat::Action>& actions) {
  constexpr std::size_t kMostNodes = 4096;
  std::size_t nodes = 0;
  std::vector<const eqsat::Expr*> todo;
  for (const eqsat::Action& action : actions) {
    todo.push_back(&action.a);
    todo.push_back(&action.b);
    while (!todo.empty()) {
      const eqsat::Expr* e = todo.back();
      todo.pop_back();
      if (++nodes > kMostNodes) return false;
      for (const eqsat::Expr& arg : e->args) todo.push_back(&arg);
    }
  }
  return true;
}

// The actions describing a comparison's sides, run through the facts' store when it takes
// them (a row's sides were interned there as they were converted: inserted once, they are not
// spelled again as engine expressions, nor are their descriptions' names bound as globals),
// else as engine actions.
DetectionStep run_side_actions(eqsat::EGraph& g, egraph::PlainFactWriter& writer,
                               std::vector<eqsat::Action> actions) {
  if (!support::general_road_only() && short_program(actions)) {
    std::expected<bool, eqsat::Error> stored = writer.run_ground_actions(actions);
    if (!stored)
      return std::unexpected(
          wrap_egraph_error(egraph::egglog_error_from_engine_error(std::move(stored.error()))));
    if (*stored) {
      support::count_fast_road(support::FastRoad::kStoredRowActions);
      return {};
    }
  }
  return detection_step(egraph::run_egraph_actions(g, std::move(actions)));
}

// A comparison with its bound moved to the left, `S - 1 <= 0`, or negated, `-S >= -1`, united
// with the side `S <= 1` it is (moved_bounds.h), its sum described.
std::vector<eqsat::Action> moved_bound_actions(const DetExpr& comparison_expr, SumContext& sums,
                                               const egraph::PlainConversionEnv& env,
                                               std::uint64_t n) {
  const DetExpr* sum = moved_bound_sum(comparison_expr);
  std::optional<DetExpr> negated;
  if (sum == nullptr) {
    negated = negated_bound_sum(comparison_expr);
    if (!negated) return {};
    sum = &*negated;
  }
  egraph::PlainConversionEnv fresh = env;
  std::vector<eqsat::Action> actions =
      sum_description_actions(*sum, sums, fresh, "-sum-of-bound-" + std::to_string(n) + "-");
  eqsat::Expr side = egraph::bq_expr_to_engine_expr(*sum);
  side = negated ? side_of_negated_bound(comparison_expr, std::move(side))
                 : side_of_moved_bound(comparison_expr, std::move(side));
  actions.push_back(
      eqsat::action_union(egraph::bq_expr_to_engine_expr(comparison_expr), std::move(side)));
  return actions;
}

DetectionStep state_moved_bound(eqsat::EGraph& g, SumContext& sums,
                                const egraph::PlainConversionEnv& env,
                                const DetExpr& comparison_expr, std::uint64_t n) {
  std::vector<eqsat::Action> actions = moved_bound_actions(comparison_expr, sums, env, n);
  if (actions.empty()) return {};
  return detection_step(egraph::run_egraph_actions(g, std::move(actions)));
}

// A big-M tie written `c <= x * M` united with the tie `c <= M * x` it is (commuted_ties.h).
DetectionStep state_commuted_tie(eqsat::EGraph& g, const model::Namespace& ns,
                                 const DetExpr& comparison_expr) {
  std::optional<DetExpr> tie = commuted_tie(comparison_expr, ns);
  if (!tie) return {};
  std::vector<eqsat::Action> actions;
  actions.push_back(eqsat::action_union(egraph::bq_expr_to_engine_expr(comparison_expr),
                                        egraph::bq_expr_to_engine_expr(*tie)));
  return detection_step(egraph::run_egraph_actions(g, std::move(actions)));
}

DetectionStep load_single(eqsat::EGraph& g, egraph::PlainFactWriter& writer,
                          const egraph::PlainConversionEnv& env, SumContext& sums,
                          CompactSides& compact, std::string_view name, std::uint64_t n,
                          const model::NormalSimple& simple) {
  const auto started = std::chrono::steady_clock::now();
  egraph::PlainTypingFacts& facts = sums.facts;
  std::vector<eqsat::Action> actions;
  DetExpr lhs = load_side(simple.left.expr(), 0, env, facts, compact, n, actions);
  DetExpr rhs = load_side(simple.right.expr(), 1, env, facts, compact, n, actions);
  // A side over a listed domain holds a million labels: stopped by Ctrl-C, or done, it is
  // freed on another thread.
  support::ReleaseInBackgroundWhenLong abandoned(started, actions, lhs, rhs);
  egraph::PlainConversionEnv fresh = env;
  for (eqsat::Action& a :
       sum_description_actions(lhs, sums, fresh, "-sum-of-constraint-" + std::to_string(n) + "-"))
    actions.push_back(std::move(a));
  DetExpr e = comparison(std::move(lhs), sense_operator(simple.sense.inner), std::move(rhs));
  support::ReleaseInBackgroundWhenLong abandoned_comparison(started, e);
  if (!actions.empty()) {
    if (auto s = run_side_actions(g, writer, std::move(actions)); !s) return s;
  }
  if (auto s = set_sources_from_facts(
          g, writer, e, ConstraintSource{std::string(name), {ConstraintDomain::Single{}}});
      !s)
    return s;
  if (auto s = state_moved_bound(g, sums, env, e, n); !s) return s;
  return state_commuted_tie(g, sums.ns, e);
}

bool is_pair(const DetExpr& e) {
  const auto* tuple = std::get_if<DetExpr::Tuple>(&e.node);
  return tuple != nullptr && tuple->items.size() == 2;
}

void pattern_vars(const DetExpr& e, VarSet& out) {
  for (const egraph::Var& var : egraph::pattern_bound_vars(e)) out.insert(var);
}

// Whether a domain is worth binding to a global: one written out element by element (a
// Python list of labels, under the call that streams its elements) is inserted once from the
// facts' terms and named by the family's source and its instance rule, instead of being
// spelled out for each.
bool is_long_listing(const DetExpr& e) {
  constexpr std::size_t kLeastBoundItems = 64;
  if (const auto* list = std::get_if<DetExpr::List>(&e.node))
    return list->items.size() >= kLeastBoundItems;
  if (const auto* tuple = std::get_if<DetExpr::Tuple>(&e.node))
    return tuple->items.size() >= kLeastBoundItems;
  return false;
}
bool worth_binding(const DetExpr& domain) {
  if (is_long_listing(domain)) return true;
  const auto* call = std::get_if<DetExpr::Call>(&domain.node);
  return call != nullptr && std::ranges::any_of(call->args, is_long_listing);
}

// Globals bound to expressions of the facts' store, by their terms.
using BoundTerms = std::vector<std::pair<eqsat::TermId, std::string>>;

// The query fact of a condition, a set bound to a global named by it.
eqsat::Fact condition_fact(const DetCondition& c, const VarSet& open,
                           const egraph::PlainTypingFacts& facts, const BoundTerms& bound) {
  if (const auto* in = std::get_if<DetCondition::BelongTo>(&c.node)) {
    if (std::optional<eqsat::TermId> set = facts.interned_key(in->set)) {
      for (const auto& [term, global] : bound)
        if (term == *set)
          return eqsat::fact(egraph::rule_belong_to(
              egraph::bq_expr_to_engine_pattern(in->element, open), eqsat::var(global)));
    }
  }
  return condition_to_query_fact(c, open);
}

// Binds the domain to `global`, and each long listing it streams to a global of its own (the
// sets the instance rule's conditions range over), recording them in `bound`.
DetectionStep bind_listed_domain(egraph::PlainFactWriter& writer, const DetExpr& domain,
                                 const std::string& global, BoundTerms& bound) {
  std::vector<const DetExpr*> named{&domain};
  if (const auto* call = std::get_if<DetExpr::Call>(&domain.node))
    for (const DetExpr& arg : call->args)
      if (is_long_listing(arg)) named.push_back(&arg);
  for (const DetExpr* e : named) {
    std::string name = global;
    if (e != &domain) name.append("-").append(std::to_string(bound.size()));
    if (auto r = writer.let(name, *e); !r)
      return std::unexpected(
          wrap_egraph_error(egraph::egglog_error_from_engine_error(std::move(r.error()))));
    // Named by the conditions through its term: one the facts do not know stays spelled out.
    if (std::optional<eqsat::TermId> term = writer.facts().interned_key(*e))
      bound.emplace_back(*term, std::move(name));
  }
  return {};
}

DetectionStep load_family(eqsat::EGraph& g, egraph::PlainFactWriter& writer,
                          const egraph::PlainConversionEnv& env, SumContext& sums,
                          const std::string& name, std::uint64_t n,
                          const model::ComparisonFamily& family, bool stands_for_rows) {
  egraph::PlainTypingFacts& facts = sums.facts;
  const model::FamilyFunctionParts parts = model::constraint_function_body(family.body);
  const std::size_t mark = facts.mark();
  egraph::OpenedScope<egraph::PlainContext> scope =
      egraph::open_lambda_scope(env, parts.pattern->inner);
  const DetExpr elements = egraph::bound_pattern_to_expr<PlainExtension>(scope.pattern);
  DetExpr lhs = egraph::expression_to_bq_expr(parts.comparison.lhs->inner, scope.inner, facts);
  DetExpr rhs = egraph::expression_to_bq_expr(parts.comparison.rhs->inner, scope.inner, facts);
  DetExpr body =
      comparison(std::move(lhs), sense_operator(model::constraint_sense_of(family.body).inner),
                 std::move(rhs));
  const ast::TypedExpr& domain_tree = family.domain.expr()->inner;
  DetExpr domain = egraph::expression_to_bq_expr(domain_tree, scope.outer, facts);
  // A listed domain holds a million labels: stopped by Ctrl-C, it is freed on another thread.
  support::ReleaseInBackgroundOnUnwind abandoned(body, domain);

  const std::string rule_name = "constraint-" + name + "-" + std::to_string(n) + "-derived";
  // The listed domain and its listings (what the instance rule's conditions range over),
  // bound to globals.
  BoundTerms bound;
  {
    std::vector<eqsat::Action> actions =
        sum_description_actions(std::get<DetExpr::Bin>(body.node).lhs.operator*(), sums,
                                scope.inner, "-sum-of-constraint-" + std::to_string(n) + "-");
    std::vector<eqsat::Action> moved = moved_bound_actions(body, sums, scope.inner, n);
    if (worth_binding(domain)) {
      // The body goes in before the domain, as the source's set would insert them.
      const eqsat::Expr body_expr = egraph::bq_expr_to_engine_expr(body);
      actions.push_back(eqsat::action_expr(body_expr));
      if (auto s = detection_step(egraph::run_egraph_actions(g, std::move(actions))); !s) return s;
      actions.clear();
      const std::string global = rule_name + "-domain";
      if (auto s = bind_listed_domain(writer, domain, global, bound); !s) return s;
      std::vector<eqsat::Expr> one;
      eqsat::Expr named =
          stands_for_rows
              ? egraph::bq_expr_to_engine_expr(egraph::bq_expr_from<PlainExtension>(global))
              : eqsat::var(global);
      one.push_back(family_source_to_engine_expr(name, std::move(named), elements));
      actions.push_back(eqsat::action_set(engine_call("constraint_sources", body_expr),
                                          eqsat::call("set-of", std::move(one))));
    } else {
      DetExpr named = stands_for_rows ? egraph::bq_expr_from<PlainExtension>(rule_name + "-domain")
                                      : std::move(domain);
      actions.push_back(set_sources(
          egraph::bq_expr_to_engine_expr(body),
          ConstraintSource{name, {ConstraintDomain::Family{std::move(named), elements}}}));
    }
    if (auto s = detection_step(egraph::run_egraph_actions(g, std::move(actions))); !s) return s;
    // After the body's source, as a single comparison's.
    if (!moved.empty()) {
      if (auto s = detection_step(egraph::run_egraph_actions(g, std::move(moved))); !s) return s;
    }
  }

  // The instances a comparison of a stream with a scalar makes are numbered by position: its
  // elements are values (functions of decision variables), no subscripts, and an instance the
  // derivation below names by such an element does not exist.
  if (!model::is_subscript_element_type(family.domain.element_type()->inner)) return {};

  std::vector<DetCondition> conditions =
      egraph::convert_bound_scope_body(domain_tree, scope.pattern, scope.outer, facts);
  std::vector<DetExpr> term_items;
  term_items.push_back(elements);
  term_items.push_back(std::move(body));
  egraph::Comprehension<PlainExtension> comprehension{
      DetExpr{DetExpr::Tuple{std::move(term_items)}}, std::move(conditions)};
  // The optimisation sees the facts of this definition's own expressions only. When it could
  // change nothing, fails, or gives back a term that is not the pair of parameters and body,
  // the comprehension is used as it is: its conditions bind the same elements.
  // Not copied when kept: its expressions keep their interned terms (a copy forgets them).
  std::optional<egraph::Comprehension<PlainExtension>> simplified;
  const std::vector<std::size_t> since = facts.facts_since(mark);
  if (egraph::comprehension_may_simplify(comprehension, facts.mention_let(since), facts.terms())) {
    egraph::Converted<egraph::Comprehension<PlainExtension>> result =
        egraph::build_stream_optimization(comprehension,
                                          egraph::type_of_seed_actions(facts, since));
    if (result && is_pair(result->term)) simplified = std::move(*result);
  }
  const egraph::Comprehension<PlainExtension>& optimised = simplified ? *simplified : comprehension;
  const auto* tuple = std::get_if<DetExpr::Tuple>(&optimised.term.node);
  if (tuple == nullptr || tuple->items.size() != 2) {
    return std::unexpected(wrap_egraph_error(
        egraph::unexpected_term_text("instrumented comprehension term tuple of length 2",
                                     support::debug_string(optimised.term))));
  }
  VarSet open;
  for (const DetCondition& c : optimised.conditions) {
    if (const auto* let = std::get_if<DetCondition::Let>(&c.node)) pattern_vars(let->lhs, open);
    if (const auto* in = std::get_if<DetCondition::BelongTo>(&c.node))
      pattern_vars(in->element, open);
  }
  std::vector<eqsat::Fact> query;
  query.reserve(optimised.conditions.size());
  for (const DetCondition& c : optimised.conditions)
    query.push_back(condition_fact(c, open, facts, bound));
  std::vector<eqsat::Expr> leaves = tuple_leaf_patterns(tuple->items[0], open);

  // The instantiated source is written as an engine value around patterns.
  eqsat::Expr source =
      engine_call("MkConstraintSource", egraph::string_to_egraph_literal(name),
                  engine_call("Instantiated", egraph::build_vec_list_expr_p(std::move(leaves))));
  std::vector<eqsat::Expr> one;
  one.push_back(std::move(source));
  std::vector<eqsat::Action> head;
  head.push_back(eqsat::action_set(
      engine_call("constraint_sources", egraph::bq_expr_to_engine_pattern(tuple->items[1], open)),
      eqsat::call("set-of", std::move(one))));
  // Each instance of a tie written `c <= x * M` is the tie `c <= M * x` (commuted_ties.h).
  if (std::optional<DetExpr> tie = commuted_tie(tuple->items[1], sums.ns))
    head.push_back(eqsat::action_union(egraph::bq_expr_to_engine_pattern(tuple->items[1], open),
                                       egraph::bq_expr_to_engine_pattern(*tie, open)));
  if (auto s = detection_step(bind_ground_subterms(g, query, rule_name + "-ground-")); !s) return s;
  return detection_step(egraph::add_egraph_rule(g, rule_name, kConstraintPropagation,
                                                std::move(query), std::move(head)));
}

}  // namespace

eqsat::Fact condition_to_query_fact(const DetCondition& condition, const VarSet& open) {
  return std::visit(
      [&](const auto& c) -> eqsat::Fact {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, DetCondition::Let>) {
          return eqsat::fact_eq(egraph::bq_expr_to_engine_pattern(c.lhs, open),
                                egraph::bq_expr_to_engine_pattern(c.rhs, open));
        } else if constexpr (std::is_same_v<C, DetCondition::BelongTo>) {
          return eqsat::fact(
              egraph::rule_belong_to(egraph::bq_expr_to_engine_pattern(c.element, open),
                                     egraph::bq_expr_to_engine_pattern(c.set, open)));
        } else {
          return eqsat::fact(
              egraph::rule_have(egraph::bq_expr_to_engine_pattern(c.condition, open)));
        }
      },
      condition.node);
}

std::vector<eqsat::Expr> tuple_leaf_patterns(const DetExpr& e, const VarSet& open) {
  std::vector<eqsat::Expr> out;
  std::vector<const DetExpr*> pending{&e};  // leaves in order: the stack holds them reversed
  while (!pending.empty()) {
    const DetExpr* next = pending.back();
    pending.pop_back();
    if (const auto* t = std::get_if<DetExpr::Tuple>(&next->node)) {
      for (auto it = t->items.rbegin(); it != t->items.rend(); ++it) pending.push_back(&*it);
    } else {
      out.push_back(egraph::bq_expr_to_engine_pattern(*next, open));
    }
  }
  return out;
}

DetectionStep load_constraint_sources(eqsat::EGraph& g, egraph::PlainFactWriter& writer,
                                      const egraph::PlainConversionEnv& env, SumContext& sums,
                                      CompactSides& compact,
                                      const ast::Located<model::Constraint>& definition,
                                      std::uint64_t n, bool stands_for_rows) {
  const std::string_view name = definition.inner.name;
  DetectionStep step;
  const model::NormalConstraintBody normal = model::normalize_constraint(definition.inner.body);
  if (const auto* simple = std::get_if<model::NormalSimple>(&normal.node)) {
    step = load_single(g, writer, env, sums, compact, name, n, *simple);
  } else {
    step = load_family(g, writer, env, sums, std::string(name), n,
                       std::get<model::ComparisonFamily>(normal.node), stands_for_rows);
  }
  if (!step) {
    step.error().push_item(diagnostics::ConstraintDetectionCallStackItem{
        diagnostics::ConstraintDetectionCallStackItem::RegisterConstraint{std::string(name),
                                                                          definition.src_span}});
  }
  return step;
}

}  // namespace bq::constraint_detection
