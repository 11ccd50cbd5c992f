/*
 * Two rule sets that use the types recorded in type_of to add equal forms to a class: memberships
 * of the natural kind, set operations for logical ones, and folds that carry a range hint. Most
 * rules need typing to have run first; only the rewrite of two explicit Stream calls matches on
 * shape alone. Nothing is removed from a class, so extraction chooses between the old form and the
 * new one by cost.
 */
#include "latex/refinement/membership_rules.h"

#include <utility>

#include "egraph/list_terms.h"
#include "egraph/operators.h"
#include "egraph/programs/program_steps.h"
#include "egraph/rule_builders.h"

namespace bq::latex {

using egraph::Declared;
using egraph::engine_call;
using egraph::MathBinOp;
using egraph::MathPrimOp;
using egraph::program_steps::actions;
using egraph::program_steps::bin_of;
using egraph::program_steps::facts;
using egraph::program_steps::v;

namespace {

// analysis_schedule spells out both rule set names as literals, so a rename here has to be made
// there too.
constexpr const char* kMembershipRules = "membership_rules";
constexpr const char* kFoldRules = "fold_rules";

eqsat::Expr type_of_call(eqsat::Expr e) { return engine_call("type_of", std::move(e)); }
// Holds when the variable's type is a StreamTy, and binds the element type to the second name.
eqsat::Fact is_stream(const char* expr, const char* element) {
  return eqsat::fact_eq(type_of_call(v(expr)), engine_call("StreamTy", v(element)));
}
eqsat::Expr stream_call(const char* operand) {
  return egraph::rule_call_one_arg(MathPrimOp::Stream, v(operand));
}

// (Fold operator conditions body ext) with the payload given.
eqsat::Expr fold_term(eqsat::Expr ext) {
  // The pattern and the action both build their fold here, so operator, conditions and body carry
  // over by variable name and only the payload differs.
  return engine_call("Fold", v("operator"), v("conditions"), v("body"), std::move(ext));
}
eqsat::Expr range_hint(eqsat::Expr dims) {
  return engine_call("FoldRangeHint_some", std::move(dims));
}

// A fold whose body has the type `body_type` gets the hint `dims`.
Declared fold_hint_rule(eqsat::EGraph& g, eqsat::Expr body_type, eqsat::Expr dims) {
  // The variable ext matches whatever payload the fold has, including the hint added here;
  // matching that again yields the same term, so the rule set can still settle.
  return egraph::program_steps::rule(
      g, kFoldRules, "",
      facts(eqsat::fact_eq(v("t"), fold_term(v("ext"))),
            eqsat::fact_eq(type_of_call(v("body")), std::move(body_type))),
      actions(eqsat::action_union(v("t"), fold_term(range_hint(std::move(dims))))));
}

}  // namespace

// Wraps each dimension in Fixed: one key set gives a list of one Fixed entry, a partial
// dictionary's two give a list of two.
eqsat::Expr array_dims_expr(std::vector<eqsat::Expr> dims) {
  return egraph::build_container_list_expr("ArrayDims", std::move(dims), [](eqsat::Expr& dim) {
    return engine_call("Fixed", std::move(dim));
  });
}

Declared build_membership_rules(eqsat::EGraph& g) {
  using egraph::program_steps::rewrite;
  if (auto r = egraph::program_steps::declare_ruleset(g, kMembershipRules); !r) return r;
  // Whatever kind the membership had, its class also gets the natural form, which extraction
  // prefers (SNatural costs 0, SGeneral 10).
  const auto belong_to = [](eqsat::Expr kind) {
    return engine_call("BelongTo", v("elt"), v("set"), std::move(kind));
  };
  if (auto r = egraph::program_steps::rule(
          g, kMembershipRules, "",
          facts(eqsat::fact_eq(v("t"), belong_to(v("kind"))),
                eqsat::fact(engine_call("is_natural", type_of_call(v("set"))))),
          actions(eqsat::action_union(v("t"), belong_to(eqsat::call("SNatural")))));
      !r)
    return r;
  const std::pair<MathBinOp, MathBinOp> set_operations[] = {{MathBinOp::And, MathBinOp::Intersect},
                                                            {MathBinOp::Or, MathBinOp::Union}};
  // The two element variables have different names so that the streams may differ in element type;
  // one shared name would demand equal types. The operands are kept whole here, whereas the
  // untyped rewrite below strips the Stream calls.
  for (auto [logical, set_op] : set_operations)
    if (auto r = rewrite(g, kMembershipRules, bin_of(logical, v("a"), v("b")),
                         bin_of(set_op, v("a"), v("b")),
                         facts(is_stream("a", "elem_a"), is_stream("b", "elem_b")));
        !r)
      return r;
  // Two explicit streams combine as sets whatever their element types.
  for (auto [logical, set_op] : set_operations)
    if (auto r = rewrite(g, kMembershipRules, bin_of(logical, stream_call("a"), stream_call("b")),
                         bin_of(set_op, v("a"), v("b")));
        !r)
      return r;
  return {};
}

Declared build_fold_rules(eqsat::EGraph& g) {
  if (auto r = egraph::program_steps::declare_ruleset(g, kFoldRules); !r) return r;
  // The rules that use this pattern take their hint from sh, which is bound by matching the type.
  const auto array_type = [] {
    return engine_call("ArrayLikeTy", v("elt"), v("sh"), eqsat::bool_lit(false));
  };
  // Jagged arrays (flag true) get no hint: their rows have no common range.
  const auto tensor_fold = [](eqsat::Expr ext) {
    return engine_call("TensorFold", v("operator"), v("tensor"), v("axis"), std::move(ext));
  };
  // The hint is the tensor's whole shape, not just the part that axis selects.
  if (auto r = egraph::program_steps::rule(
          g, kFoldRules, "",
          facts(eqsat::fact_eq(v("t"), tensor_fold(v("ext"))),
                eqsat::fact_eq(type_of_call(v("tensor")), array_type())),
          actions(eqsat::action_union(v("t"), tensor_fold(range_hint(v("sh"))))));
      !r)
    return r;
  // The names in the type pattern must stay distinct from those fold_hint_rule uses itself (t,
  // ext, operator, conditions, body), since an equal name would force equal values.
  if (auto r = fold_hint_rule(g, array_type(), v("sh")); !r) return r;
  std::vector<eqsat::Expr> total_keys;
  total_keys.push_back(v("keys"));
  if (auto r = fold_hint_rule(g, engine_call("TotalDictTy", v("elt"), v("keys")),
                              array_dims_expr(std::move(total_keys)));
      !r)
    return r;
  // A partial dictionary runs over its key type and over the keys it actually holds.
  std::vector<eqsat::Expr> partial_keys;
  partial_keys.push_back(v("keys"));
  // Here body is the variable that fold_hint_rule binds to the fold's body, so the second
  // dimension refers to the very dictionary being folded.
  partial_keys.push_back(
      engine_call("ElementOfTy", egraph::rule_call_one_arg(MathPrimOp::DictKeys, v("body"))));
  return fold_hint_rule(g, engine_call("PartialDictTy", v("elt"), v("keys")),
                        array_dims_expr(std::move(partial_keys)));
}

}  // namespace bq::latex
