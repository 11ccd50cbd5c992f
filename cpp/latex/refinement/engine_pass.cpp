#include "latex/refinement/engine_pass.h"

#include <algorithm>
#include <utility>

#include "egraph/commands.h"
#include "egraph/expr_decoding.h"
#include "latex/refinement/refinement.h"
#include "support/background_release.h"
#include "support/interrupt.h"

namespace bq::latex {

namespace {

// Nodes an expression of millions of them has, asking now and then whether to stop.
std::uint64_t counted_size(const eqsat::Expr& e, support::InterruptCountdown& countdown) {
  std::uint64_t size = 0;
  std::vector<const eqsat::Expr*> todo{&e};
  while (!todo.empty()) {
    countdown.tick();
    const eqsat::Expr* next = todo.back();
    todo.pop_back();
    ++size;
    for (const eqsat::Expr& arg : next->args) todo.push_back(&arg);
  }
  return size;
}

}  // namespace

std::uint64_t engine_expr_size(const eqsat::Expr& e) {
  support::InterruptCountdown countdown;
  return counted_size(e, countdown);
}

std::uint64_t engine_actions_size(const std::vector<eqsat::Action>& actions) {
  support::InterruptCountdown countdown;  // one for all: an action may be a single node
  std::uint64_t size = 0;
  for (const eqsat::Action& a : actions)
    size += counted_size(a.a, countdown) + counted_size(a.b, countdown);
  return size;
}

eqsat::RunLimits refinement_run_limits(std::uint64_t size) {
  // An expression brings a bounded number of rows per node (its typing facts, a few folded or
  // regrouped forms) and settles in a few passes of the schedule. What does not is a long run
  // of constants such as x + 1 + 1 + …: every prefix of it meets every other, rows grow with
  // the square of its length and passes with its length. The match budget (rows visited by
  // all joins of the run) ends such runs within a fraction of a second of work per thousand
  // nodes; a hundred constants in a row still combine.
  eqsat::RunLimits limits;
  const eqsat::RunLimits defaults;
  limits.iterations = std::min(defaults.iterations, 1'000 + 12 * size);
  limits.rows = std::min(defaults.rows, 20'000 + 20 * size);
  limits.matches = std::min(defaults.matches, 2'000'000 + 200 * size);
  limits.memory = std::min(defaults.memory, (std::uint64_t{16} << 20) + 2048 * size);
  return limits;
}

egraph::Converted<egraph::BQExpr<egraph::LatexExtension>> run_engine_pass(
    eqsat::EGraph& g, const eqsat::Expr& encoded, std::vector<eqsat::Action> seeds,
    eqsat::Schedule schedule) {
  // Stopped by Ctrl-C while measuring, the seeds of a large expression die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(seeds);
  const eqsat::RunLimits limits =
      refinement_run_limits(engine_expr_size(encoded) + engine_actions_size(seeds));
  return run_engine_pass(g, encoded, std::move(seeds), std::move(schedule), limits);
}

egraph::Converted<egraph::BQExpr<egraph::LatexExtension>> run_engine_pass(
    eqsat::EGraph& g, const eqsat::Expr& encoded, std::vector<eqsat::Action> seeds,
    eqsat::Schedule schedule, const eqsat::RunLimits& limits) {
  using egraph::egglog_error_from_engine_error;
  // Stopped by Ctrl-C, an instance that holds a large expression takes a quarter of a second
  // to free: another thread frees it.
  const support::ReleaseInBackgroundOnUnwind abandoned(g, seeds);
  g.set_run_limits(limits);
  auto root = g.eval_expr(encoded);
  if (!root) return std::unexpected(egglog_error_from_engine_error(std::move(root.error())));
  support::poll_interrupt();
  if (!seeds.empty()) {
    if (auto r = egraph::declared(egraph::run_egraph_actions(g, std::move(seeds))); !r)
      return std::unexpected(std::move(r.error()));
  }
  std::vector<eqsat::Schedule> one;
  one.push_back(std::move(schedule));
  if (auto r = egraph::declared(g.run_command(eqsat::cmd_run_schedule(std::move(one)))); !r)
    return std::unexpected(std::move(r.error()));
  support::poll_interrupt();  // between the long steps of a large expression's pass
  auto extracted = g.extract_value(*root);
  support::poll_interrupt();
  if (!extracted)
    return std::unexpected(egglog_error_from_engine_error(std::move(extracted.error())));
  return egraph::engine_term_to_bq_expr_latex(extracted->dag, extracted->root);
}

}  // namespace bq::latex
