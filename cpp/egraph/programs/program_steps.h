// What the rule programs share: each step is one engine command run at once, the first
// refusal ends the program as `EgglogError` with the engine's text, and the commands before it
// stay in the instance. The small term builders here name rule variables by their text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "egraph/commands.h"
#include "egraph/conversion.h"
#include "egraph/engine_call.h"
#include "egraph/operators.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"

namespace bq::egraph::program_steps {

inline eqsat::Expr v(std::string_view name) { return eqsat::var(std::string(name)); }
// (Bin l (B<op>) r)
eqsat::Expr bin_of(MathBinOp op, eqsat::Expr l, eqsat::Expr r);
// The action that adds the term (a relation's tuple, a constructor's node).
inline eqsat::Action assert_fact(eqsat::Expr e) { return eqsat::action_expr(std::move(e)); }
// (ConsExprs e (NilExprs)): the argument list of a one-argument call.
inline eqsat::Expr one_arg(eqsat::Expr e) {
  return engine_call("ConsExprs", std::move(e), eqsat::call("NilExprs"));
}

inline Declared declare_function(eqsat::EGraph& g, std::string name,
                                 std::vector<std::string> inputs, std::string output,
                                 std::optional<eqsat::Expr> merge = std::nullopt) {
  return declared(g.run_command(eqsat::cmd_function(std::move(name), std::move(inputs),
                                                    std::move(output), std::move(merge))));
}
inline Declared declare_relation(eqsat::EGraph& g, std::string name,
                                 std::vector<std::string> inputs) {
  return declared(g.run_command(eqsat::cmd_relation(std::move(name), std::move(inputs))));
}
// The plain declaration: a rule set of that name already there is refused.
inline Declared declare_ruleset(eqsat::EGraph& g, std::string name) {
  return declared(g.declare_ruleset(std::move(name)));
}
inline Declared rule(eqsat::EGraph& g, std::string_view ruleset, std::string_view name,
                     std::vector<eqsat::Fact> body, std::vector<eqsat::Action> head) {
  return declared(add_egraph_rule(g, name, ruleset, std::move(body), std::move(head)));
}
inline Declared rewrite(eqsat::EGraph& g, std::string_view ruleset, eqsat::Expr lhs,
                        eqsat::Expr rhs, std::vector<eqsat::Fact> conditions = {}) {
  return declared(
      add_egraph_rewrite(g, ruleset, std::move(conditions), std::move(lhs), std::move(rhs)));
}
inline Declared birewrite(eqsat::EGraph& g, std::string_view ruleset, eqsat::Expr lhs,
                          eqsat::Expr rhs, std::vector<eqsat::Fact> conditions = {}) {
  return declared(
      add_egraph_birewrite(g, ruleset, std::move(conditions), std::move(lhs), std::move(rhs)));
}

template <class... Items>
std::vector<eqsat::Fact> facts(Items&&... items) {
  std::vector<eqsat::Fact> out;
  out.reserve(sizeof...(Items));
  (out.push_back(std::forward<Items>(items)), ...);
  return out;
}
template <class... Items>
std::vector<eqsat::Action> actions(Items&&... items) {
  std::vector<eqsat::Action> out;
  out.reserve(sizeof...(Items));
  (out.push_back(std::forward<Items>(items)), ...);
  return out;
}

}  // namespace bq::egraph::program_steps
