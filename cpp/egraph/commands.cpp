#include "egraph/commands.h"

#include <chrono>
#include <span>
#include <string>
#include <utility>

#include "support/background_release.h"
#include "support/interrupt.h"

namespace bq::egraph {

EngineResult ensure_ruleset(eqsat::EGraph& egraph, std::string_view name) {
  EngineResult result = egraph.declare_ruleset(std::string(name));
  if (!result && result.error().kind == eqsat::Error::Kind::AlreadyBound &&
      result.error().name == name)
    return eqsat::Outputs{};
  return result;
}

EngineResult add_egraph_rewrite(eqsat::EGraph& egraph, std::string_view ruleset,
                                std::vector<eqsat::Fact> conditions, eqsat::Expr lhs,
                                eqsat::Expr rhs) {
  return egraph.run_command(eqsat::cmd_rewrite(std::string(ruleset), std::move(lhs), std::move(rhs),
                                               std::move(conditions)));
}

EngineResult add_egraph_birewrite(eqsat::EGraph& egraph, std::string_view ruleset,
                                  std::vector<eqsat::Fact> conditions, eqsat::Expr lhs,
                                  eqsat::Expr rhs) {
  return egraph.run_command(eqsat::cmd_birewrite(std::string(ruleset), std::move(lhs),
                                                 std::move(rhs), std::move(conditions)));
}

EngineResult add_egraph_rule(eqsat::EGraph& egraph, std::string_view name, std::string_view ruleset,
                             std::vector<eqsat::Fact> body, std::vector<eqsat::Action> head) {
  return egraph.run_command(
      eqsat::cmd_rule(std::string(name), std::string(ruleset), std::move(body), std::move(head)));
}

EngineResult run_egraph_actions(eqsat::EGraph& egraph, std::vector<eqsat::Action> actions) {
  std::vector<eqsat::Command> program;
  // Long to run (a listed domain's million terms), the program is long to free as well, and so
  // are the actions a stop leaves unmoved.
  const support::ReleaseInBackgroundWhenLong release_when_long(std::chrono::steady_clock::now(),
                                                               program, actions);
  program.reserve(actions.size());
  // Making a command of each action polls: for a sum loaded term by term it took a third of a
  // second before the engine's run, which polls, began.
  support::InterruptCountdown countdown;
  for (eqsat::Action& action : actions) {
    countdown.tick();
    program.push_back(eqsat::cmd_action(std::move(action)));
  }
  EngineResult result = egraph.run_program(std::span<eqsat::Command>(program));
  // Stopped by Ctrl-C, the actions not run take long to free however long the run was.
  if (!result && result.error().kind == eqsat::Error::Kind::Interrupted)
    support::release_in_background(program);
  return result;
}

EngineResult run_egraph_action_slice(eqsat::EGraph& egraph,
                                     std::span<const eqsat::Action> actions) {
  // Copied with polls, each action a tree of its own.
  std::vector<eqsat::Action> copied;
  const support::ReleaseInBackgroundOnUnwind release_on_unwind(copied);
  copied.reserve(actions.size());
  support::InterruptCountdown countdown;
  for (const eqsat::Action& action : actions) {
    countdown.tick();
    copied.push_back(action);
  }
  return run_egraph_actions(egraph, std::move(copied));
}

}  // namespace bq::egraph
