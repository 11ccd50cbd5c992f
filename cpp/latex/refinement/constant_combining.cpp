#include "latex/refinement/constant_combining.h"

#include <utility>

#include "egraph/finite_float.h"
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

constexpr const char* kConstantCombining = "constant_combining_rules";

eqsat::Expr scalar(eqsat::Expr value) { return engine_call("Scalar", std::move(value)); }
eqsat::Expr finite(double x) {
  return egraph::f64_with_fin_ops_value_expr(egraph::assert_float_literal_not_nan(x));
}
eqsat::Expr neg_call(eqsat::Expr e) {
  return egraph::rule_call_one_arg(MathPrimOp::Neg, std::move(e));
}
// (= r (<primitive> c1 c2))
eqsat::Fact combined(const char* primitive) {
  return eqsat::fact_eq(v("r"), engine_call(primitive, v("c1"), v("c2")));
}
// c1 < 0 and pos_c1 = -c1.
std::vector<eqsat::Fact> negative_c1() {
  return facts(eqsat::fact(engine_call("<", v("c1"), finite(0.0))),
               eqsat::fact_eq(v("pos_c1"), engine_call("neg", v("c1"))));
}

Declared combining_rewrite(eqsat::EGraph& g, eqsat::Expr lhs, eqsat::Expr rhs,
                           std::vector<eqsat::Fact> conditions = {}) {
  return egraph::program_steps::rewrite(g, kConstantCombining, std::move(lhs), std::move(rhs),
                                        std::move(conditions));
}

// (Bin (Bin a inner (Scalar c1)) outer (Scalar c2)) into (Bin a result (Scalar r)), r from
// the primitive: the two constants at the end of a chain become one.
Declared merge_constants(eqsat::EGraph& g, MathBinOp inner, MathBinOp outer, MathBinOp result,
                         const char* primitive) {
  return combining_rewrite(g,
                           bin_of(outer, bin_of(inner, v("a"), scalar(v("c1"))), scalar(v("c2"))),
                           bin_of(result, v("a"), scalar(v("r"))), facts(combined(primitive)));
}

}  // namespace

Declared build_constant_combining_rules(eqsat::EGraph& g) {
  if (auto r = egraph::program_steps::declare_ruleset(g, kConstantCombining); !r) return r;
  constexpr MathBinOp kAdd = MathBinOp::Add, kSub = MathBinOp::Sub, kMul = MathBinOp::Mul;
  // (a - c1) - c2 = a - (c1 + c2); (a + c1) + c2; (a + c1) - c2 = a + (c1 - c2);
  // (a - c1) + c2 = a - (c1 - c2).
  if (auto r = merge_constants(g, kSub, kSub, kSub, "+"); !r) return r;
  if (auto r = merge_constants(g, kAdd, kAdd, kAdd, "+"); !r) return r;
  if (auto r = merge_constants(g, kAdd, kSub, kAdd, "-"); !r) return r;
  if (auto r = merge_constants(g, kSub, kAdd, kSub, "-"); !r) return r;
  // a + (-b) = a - b; a - (-b) = a + b.
  if (auto r = combining_rewrite(g, bin_of(kAdd, v("a"), neg_call(v("b"))),
                                 bin_of(kSub, v("a"), v("b")));
      !r)
    return r;
  if (auto r = combining_rewrite(g, bin_of(kSub, v("a"), neg_call(v("b"))),
                                 bin_of(kAdd, v("a"), v("b")));
      !r)
    return r;
  // -1 · a = -a.
  if (auto r = combining_rewrite(g, bin_of(kMul, scalar(finite(-1.0)), v("a")), neg_call(v("a")));
      !r)
    return r;
  // A negative literal is extracted only when no equal form without one exists.
  if (auto r = egraph::program_steps::rule(
          g, kConstantCombining, "",
          facts(eqsat::fact_eq(v("t"), scalar(v("c1"))),
                eqsat::fact(engine_call("<", v("c1"), finite(0.0)))),
          actions(
              eqsat::action_set(engine_call("cost_table_Scalar", v("c1")), eqsat::int_lit(1000))));
      !r)
    return r;
  // The forms without it: c · a = -(|c| · a), a + c = a - |c|, a - c = a + |c| for c < 0.
  if (auto r =
          combining_rewrite(g, bin_of(kMul, scalar(v("c1")), v("a")),
                            neg_call(bin_of(kMul, scalar(v("pos_c1")), v("a"))), negative_c1());
      !r)
    return r;
  if (auto r = combining_rewrite(g, bin_of(kAdd, v("a"), scalar(v("c1"))),
                                 bin_of(kSub, v("a"), scalar(v("pos_c1"))), negative_c1());
      !r)
    return r;
  if (auto r = combining_rewrite(g, bin_of(kSub, v("a"), scalar(v("c1"))),
                                 bin_of(kAdd, v("a"), scalar(v("pos_c1"))), negative_c1());
      !r)
    return r;
  // A subtraction in the right operand moves out, so that constants reach the end of a chain:
  // a + (x - y) = (a + x) - y; a - (x - y) = (a - x) + y.
  if (auto r = combining_rewrite(g, bin_of(kAdd, v("a"), bin_of(kSub, v("x"), v("y"))),
                                 bin_of(kSub, bin_of(kAdd, v("a"), v("x")), v("y")));
      !r)
    return r;
  return combining_rewrite(g, bin_of(kSub, v("a"), bin_of(kSub, v("x"), v("y"))),
                           bin_of(kAdd, bin_of(kSub, v("a"), v("x")), v("y")));
}

Declared add_approx_membership_typing_rules(eqsat::EGraph& g) {
  constexpr const char* kApprox = "approx_typing_rules";
  const auto belong_to = [](eqsat::Expr kind) {
    return engine_call("BelongTo", v("elt"), v("sets"), std::move(kind));
  };
  const auto type_of_elt = [] { return engine_call("type_of", v("elt")); };
  // The element of a membership in a natural number is a static natural.
  if (auto r = egraph::program_steps::rule(
          g, kApprox, "", facts(eqsat::fact_eq(v("t"), belong_to(eqsat::call("SNatural")))),
          actions(eqsat::action_set(type_of_elt(), engine_call("ScalarTy", eqsat::call("Natural"),
                                                               eqsat::call("Static")))));
      !r)
    return r;
  return egraph::program_steps::rule(
      g, kApprox, "",
      facts(eqsat::fact_eq(v("t"), belong_to(v("kind"))),
            eqsat::fact_eq(v("el_type"),
                           engine_call("element_of", engine_call("type_of", v("sets"))))),
      actions(eqsat::action_set(type_of_elt(), v("el_type"))));
}

}  // namespace bq::latex
