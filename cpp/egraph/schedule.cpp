/*
 * Builds schedules in two forms: the engine's own schedule values, made by thin wrappers, and
 * trees of CustomSchedule nodes, which end up as the arguments of one user command. For a tree,
 * run_custom_schedule flattens the Seq nodes at the top, turns what remains into engine
 * expressions through custom_schedule_to_expr, and hands them to the e-graph together. A builder
 * fills in just the fields that its kind uses, and to_expr reads fields by kind, so a change to a
 * kind has to be made on both sides.
 */
#include "egraph/schedule.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

#include "ast/deep_recursion.h"

namespace bq::egraph {

namespace {

// A count of the scheduler language as the engine's integer literal. The engine reads counts
// as non-negative 64-bit signed integers; larger counts saturate, which changes nothing: no run
// comes near 2^63 iterations (the run limits stop it long before), and the back-off scheduler
// caps its grown limits and ban lengths at 2^63 - 1 itself.
eqsat::Expr count_literal(std::uint64_t count) {
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The clamp works on the unsigned value, before the cast: 2^63 becomes 2^63 - 1 here, where a
  // bare cast would give a negative literal.
  return eqsat::int_lit(static_cast<std::int64_t>(std::min(count, kLargest)));
}

}  // namespace

eqsat::Schedule run_ruleset_schedule(std::string_view name) {
  return eqsat::sched_run(std::string(name));
}

eqsat::Schedule saturate_schedule(eqsat::Schedule schedule) {
  return eqsat::sched_saturate(std::move(schedule));
}

eqsat::Schedule sequence_schedule_of_two(eqsat::Schedule a, eqsat::Schedule b) {
  std::vector<eqsat::Schedule> children;
  children.push_back(std::move(a));
  children.push_back(std::move(b));
  return eqsat::sched_seq(std::move(children));
}

eqsat::Schedule sequence_schedule_of_three(eqsat::Schedule a, eqsat::Schedule b,
                                           eqsat::Schedule c) {
  std::vector<eqsat::Schedule> children;
  children.push_back(std::move(a));
  children.push_back(std::move(b));
  children.push_back(std::move(c));
  return eqsat::sched_seq(std::move(children));
}

eqsat::Schedule sequence_schedule_from_vec(std::vector<eqsat::Schedule> schedules) {
  return eqsat::sched_seq(std::move(schedules));
}

CustomSchedule let_scheduler_sched(BackOffConfig config, std::string name) {
  CustomSchedule s;
  s.kind = CustomSchedule::Kind::LetScheduler;
  s.config = config;
  s.name = std::move(name);
  return s;
}

CustomSchedule run_sched(std::string ruleset, std::optional<eqsat::Fact> until) {
  CustomSchedule s;
  s.kind = CustomSchedule::Kind::Run;
  s.ruleset = std::move(ruleset);
  s.until = std::move(until);
  return s;
}

CustomSchedule run_with_sched(support::Symbol scheduler, std::string ruleset,
                              std::optional<eqsat::Fact> until) {
  CustomSchedule s;
  s.kind = CustomSchedule::Kind::RunWith;
  s.scheduler = scheduler;
  s.ruleset = std::move(ruleset);
  s.until = std::move(until);
  return s;
}

// Shared by the kinds that hold children. The other fields keep their defaults, so repeat_sched
// has to set its count afterwards or the node would repeat 0 times.
static CustomSchedule with_children(CustomSchedule::Kind kind,
                                    std::vector<CustomSchedule> children) {
  CustomSchedule s;
  s.kind = kind;
  s.children = std::move(children);
  return s;
}

CustomSchedule saturate_sched(CustomSchedule node) {
  std::vector<CustomSchedule> children;
  children.push_back(std::move(node));
  return with_children(CustomSchedule::Kind::Saturate, std::move(children));
}

CustomSchedule seq_sched(std::vector<CustomSchedule> children) {
  return with_children(CustomSchedule::Kind::Seq, std::move(children));
}

CustomSchedule repeat_sched(std::uint64_t count, CustomSchedule node) {
  std::vector<CustomSchedule> children;
  children.push_back(std::move(node));
  CustomSchedule s = with_children(CustomSchedule::Kind::Repeat, std::move(children));
  s.count = count;
  return s;
}

CustomSchedule repeat_or_saturate_sched(std::optional<std::uint64_t> limit, CustomSchedule node) {
  if (limit) return repeat_sched(*limit, std::move(node));
  return saturate_sched(std::move(node));
}

std::vector<CustomSchedule> flatten_custom_schedule(const CustomSchedule& root) {
  std::vector<CustomSchedule> out;
  // The queue holds pointers into the caller's tree, so a node is copied when it is emitted and
  // not while it waits.
  std::deque<const CustomSchedule*> queue{&root};
  while (!queue.empty()) {
    const CustomSchedule* node = queue.front();
    queue.pop_front();
    if (node->kind == CustomSchedule::Kind::Seq) {
      // Pushing the children to the front in reverse makes the leftmost come out next. Seq[a,
      // Seq[b, c], d] queues a, the inner Seq, d; the inner Seq is then replaced by b, c, and the
      // output is a, b, c, d. An empty Seq adds nothing.
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
        queue.push_front(&*it);
    } else {
      // The node is copied with its whole subtree. A Seq below a Saturate or Repeat is not reached
      // here and stays nested for to_expr.
      out.push_back(*node);
    }
  }
  return out;
}

// The options form a flat argument list in which a keyword is followed directly by its value. An
// unset option is left out altogether, not sent as 0.
eqsat::Expr back_off_scheduler_expr(const BackOffConfig& config) {
  std::vector<eqsat::Expr> args;
  if (config.match_limit) {
    args.push_back(eqsat::var(":match-limit"));
    args.push_back(count_literal(*config.match_limit));
  }
  if (config.ban_length) {
    args.push_back(eqsat::var(":ban-length"));
    args.push_back(count_literal(*config.ban_length));
  }
  return eqsat::call("back-off", std::move(args));
}

namespace {

eqsat::Expr fact_expr(const eqsat::Fact& fact) {
  // Without is_eq the fact is the single term in lhs, and rhs is not read.
  if (fact.is_eq) return eqsat::call("=", {fact.lhs, fact.rhs});
  return fact.lhs;
}

void push_until(std::vector<eqsat::Expr>& args, const std::optional<eqsat::Fact>& until) {
  if (!until) return;
  args.push_back(eqsat::var(":until"));
  args.push_back(fact_expr(*until));
}

eqsat::Expr to_expr(const CustomSchedule& node) {
  // The recursion is entered through run_guarded in custom_schedule_to_expr, and each level opens
  // its own step; a new recursive path needs both.
  ast::RecursionStep step;
  std::vector<eqsat::Expr> args;
  switch (node.kind) {
    case CustomSchedule::Kind::LetScheduler:
      return eqsat::call("let-scheduler",
                         {eqsat::var(node.name), back_off_scheduler_expr(node.config)});
    case CustomSchedule::Kind::Run:
      args.push_back(eqsat::var(node.ruleset));
      push_until(args, node.until);
      return eqsat::call("run", std::move(args));
    case CustomSchedule::Kind::RunWith:
      args.push_back(eqsat::var(std::string(node.scheduler.text())));
      args.push_back(eqsat::var(node.ruleset));
      push_until(args, node.until);
      return eqsat::call("run-with", std::move(args));
    case CustomSchedule::Kind::Saturate:
      for (const CustomSchedule& child : node.children) args.push_back(to_expr(child));
      return eqsat::call("saturate", std::move(args));
    case CustomSchedule::Kind::Seq:
      for (const CustomSchedule& child : node.children) args.push_back(to_expr(child));
      return eqsat::call("seq", std::move(args));
    case CustomSchedule::Kind::Repeat:
      // The count goes before the children: a Repeat of 3 over a Run of r gives (repeat 3 (run
      // r)).
      args.push_back(count_literal(node.count));
      for (const CustomSchedule& child : node.children) args.push_back(to_expr(child));
      return eqsat::call("repeat", std::move(args));
  }
  // The switch has no default, so a compiler can warn about an unhandled Kind. A value outside the
  // enumerators ends here as an empty seq.
  return eqsat::call("seq");
}

}  // namespace

eqsat::Expr custom_schedule_to_expr(const CustomSchedule& node) {
  return ast::run_guarded([&] { return to_expr(node); });
}

EngineResult run_custom_schedule(const CustomSchedule& root, eqsat::EGraph& egraph) {
  std::vector<eqsat::Expr> args;
  // One command carries all the nodes, so a let-scheduler and the run-with nodes that name it
  // travel together, in tree order. A root that is not a Seq gives a single argument.
  for (const CustomSchedule& node : flatten_custom_schedule(root))
    args.push_back(custom_schedule_to_expr(node));
  return egraph.run_command(eqsat::cmd_user("run-schedule", std::move(args)));
}

}  // namespace bq::egraph
