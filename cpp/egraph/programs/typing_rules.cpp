/*
 * Derives properties of types, not of expressions: whenever a matching `Type` term exists, the
 * rules record its element type and whether it is natural, scalar or static. `type_of` is declared
 * here as the link from expressions to types but is not read by these rules. The approximate rule
 * set writes to it, so `build_typing_rules` has to run first on an instance.
 */
#include "egraph/programs/typing_rules.h"

#include "egraph/programs/program_steps.h"

namespace bq::egraph {

using program_steps::actions;
using program_steps::declare_function;
using program_steps::declare_relation;
using program_steps::declare_ruleset;
using program_steps::facts;
using program_steps::rule;
using program_steps::v;

namespace {

constexpr const char* kTypingRules = "typing_rules";

eqsat::Expr scalar_ty(eqsat::Expr kind, eqsat::Expr mode) {
  return engine_call("ScalarTy", std::move(kind), std::move(mode));
}
// Binds the name `ty`, which the two action helpers below use; a rule built from them without this
// fact would have an unbound variable.
eqsat::Fact ty_is(eqsat::Expr type) { return eqsat::fact_eq(v("ty"), std::move(type)); }
eqsat::Action assert_on_ty(const char* relation) {
  return eqsat::action_expr(engine_call(relation, v("ty")));
}
eqsat::Action element_of_ty(eqsat::Expr element) {
  return eqsat::action_set(engine_call("element_of", v("ty")), std::move(element));
}

// The rules' commands, in order.
std::vector<eqsat::Command> typing_rule_commands() {
  const eqsat::Expr natural = eqsat::call("Natural");
  const eqsat::Expr static_ = eqsat::call("Static");
  std::vector<std::pair<eqsat::Fact, std::vector<eqsat::Action>>> rules;
  rules.emplace_back(ty_is(scalar_ty(v("scty"), static_)),
                     actions(assert_on_ty("is_static_scalar")));
  rules.emplace_back(ty_is(engine_call("RangeNatTy", v("n"))),
                     actions(assert_on_ty("is_static_scalar")));
  // A natural scalar is its own element type, so asking for the element again gives the same type.
  rules.emplace_back(ty_is(scalar_ty(natural, v("stage"))),
                     actions(element_of_ty(v("ty")), assert_on_ty("is_natural")));
  // The stage is carried over: (ScalarTy Binary s) has the element type (ScalarTy Natural s).
  rules.emplace_back(
      ty_is(scalar_ty(eqsat::call("Binary"), v("stage"))),
      actions(element_of_ty(scalar_ty(natural, v("stage"))), assert_on_ty("is_natural")));
  // The bound n is dropped, so ranges of different sizes share the element type (ScalarTy Natural
  // Static).
  rules.emplace_back(
      ty_is(engine_call("RangeNatTy", v("n"))),
      actions(element_of_ty(scalar_ty(natural, static_)), assert_on_ty("is_natural")));
  rules.emplace_back(ty_is(scalar_ty(v("kind"), v("mode"))), actions(assert_on_ty("is_scalar")));
  rules.emplace_back(ty_is(engine_call("RangeNatTy", v("n"))), actions(assert_on_ty("is_scalar")));
  // Only the element matters here; shape and jaggedness may be anything.
  rules.emplace_back(ty_is(engine_call("ArrayLikeTy", v("element"), v("shape"), v("jagged"))),
                     actions(element_of_ty(v("element"))));
  rules.emplace_back(ty_is(engine_call("StreamTy", v("element"))),
                     actions(element_of_ty(v("element"))));
  std::vector<eqsat::Command> commands;
  commands.reserve(rules.size());
  // Taken by reference so that the facts and actions are moved out of `rules` rather than copied.
  for (auto& [query, head] : rules)
    commands.push_back(eqsat::cmd_rule("", kTypingRules, facts(std::move(query)), std::move(head)));
  return commands;
}

}  // namespace

Declared build_typing_rules(eqsat::EGraph& g) {
  // The merge `new` lets a later typing of the same expression replace an earlier one.
  // `element_of` has no merge, and the patterns that set it are distinct, so a type matching one
  // of them gets a single value.
  if (auto r = declare_function(g, "type_of", {"Expr"}, "Type", v("new")); !r) return r;
  if (auto r = declare_function(g, "element_of", {"Type"}, "Type"); !r) return r;
  for (const char* relation : {"is_natural", "is_static_scalar", "is_scalar"})
    if (auto r = declare_relation(g, relation, {"Type"}); !r) return r;
  if (auto r = declared(ensure_ruleset(g, kTypingRules)); !r) return r;
  return declared(g.add_rule_builder(kTypingRules, {}, &typing_rule_commands));
}

Declared build_approx_typing_rules(eqsat::EGraph& g) {
  constexpr const char* kApprox = "approx_typing_rules";
  if (auto r = declare_ruleset(g, kApprox); !r) return r;
  // Types every `PLenAt` call as a static natural whatever its arguments are, without looking at
  // the array's type or shape.
  return rule(g, kApprox, "",
              facts(eqsat::fact_eq(v("t"), engine_call("Call", eqsat::call("PLenAt"), v("args")))),
              actions(eqsat::action_set(engine_call("type_of", v("t")),
                                        scalar_ty(eqsat::call("Natural"), eqsat::call("Static")))));
}

}  // namespace bq::egraph
