/*
 * Builds a rule set of algebraic rewrites over engine terms. Four functions each append one family
 * of rules to a shared command vector through a small chaining wrapper, and one function joins the
 * families in order. The registering function at the end declares the rule set, then gives the
 * engine a pointer to that joining function instead of finished commands. Within a rule, a
 * repeated variable name stands for the same class, so a pattern such as a + a matches only equal
 * operands. The R numbers in the trailing comments follow the order of appending, so inserting or
 * moving a rule shifts the later ones.
 */
#include "egraph/programs/algebraic_rules.h"

#include <limits>

#include "egraph/operators.h"
#include "egraph/programs/program_steps.h"
#include "egraph/rule_builders.h"

namespace bq::egraph {

using program_steps::bin_of;
using program_steps::declare_ruleset;
using program_steps::facts;
using program_steps::v;

namespace {

constexpr const char* kAlgebra = "BASIC_ALGEBRAIC_RULES";
using B = MathBinOp;

eqsat::Expr num(double x) { return rule_scalar_literal(x); }
eqsat::Expr neg(eqsat::Expr e) { return rule_neg_expr(std::move(e)); }
eqsat::Expr bool_false() { return rule_bool_value(false); }

// Matches when the type of x is a scalar type. `n` and `stage` occur only here, so they accept
// whatever arguments that type has; a rule using this condition must not use those two names for
// anything else.
eqsat::Fact scalar_typed(const char* x) {
  return eqsat::fact_eq(engine_call("type_of", v(x)), engine_call("ScalarTy", v("n"), v("stage")));
}
eqsat::Fact holds(const char* relation, const char* x) {
  return eqsat::fact(engine_call(relation, v(x)));
}

// The commands of the rules, in order.
class RuleList {
 public:
  // Keeps a reference to the caller's vector, which must outlive this object.
  explicit RuleList(std::vector<eqsat::Command>& commands) : commands_(commands) {}
  // Appends lhs to rhs. A variable on the right that the left side does not bind must be bound by
  // `when`, as `c` is in the comparison rule that adds a term to both sides. Returning the list
  // lets calls chain, and the order of the chain is the order of the rules.
  RuleList& one_way(eqsat::Expr lhs, eqsat::Expr rhs, std::vector<eqsat::Fact> when = {}) {
    commands_.push_back(
        eqsat::cmd_rewrite(kAlgebra, std::move(lhs), std::move(rhs), std::move(when)));
    return *this;
  }
  // Either side can serve as the pattern here, so both must mention the same variables. The
  // conditions in `when` belong to the rule as a whole.
  RuleList& both_ways(eqsat::Expr lhs, eqsat::Expr rhs, std::vector<eqsat::Fact> when = {}) {
    commands_.push_back(
        eqsat::cmd_birewrite(kAlgebra, std::move(lhs), std::move(rhs), std::move(when)));
    return *this;
  }

 private:
  std::vector<eqsat::Command>& commands_;
};

void comparison_and_sum_rules(std::vector<eqsat::Command>& commands) {
  // Variables are made by calls because the builders take their terms by value and consume them;
  // each use in a rule gets a term of its own.
  const auto a = [] { return v("a"); };
  const auto b = [] { return v("b"); };
  const auto c = [] { return v("c"); };
  RuleList rules(commands);
  // Swapping an equality is its own inverse, so one direction is enough. Leq and Lt turn into a
  // different operator, so they need the rule both ways.
  rules.one_way(bin_of(B::Eql, v("l"), v("r")), bin_of(B::Eql, v("r"), v("l")))
      .both_ways(bin_of(B::Leq, v("l"), v("r")), bin_of(B::Geq, v("r"), v("l")))
      .both_ways(bin_of(B::Lt, v("l"), v("r")), bin_of(B::Gt, v("r"), v("l")));
  // Three rules for each of five comparisons give R4 to R18. The first moves an addend across, so
  // x + 3 < 5 becomes x < 5 - 3. The second cancels a shared addend and the third adds one. In the
  // third, `c` is absent from the left side, so the type condition both binds it and limits it to
  // scalar expressions.
  for (B cmp : {B::Lt, B::Gt, B::Eql, B::Geq, B::Leq}) {
    rules
        .both_ways(bin_of(cmp, bin_of(B::Add, a(), b()), c()),
                   bin_of(cmp, a(), bin_of(B::Sub, c(), b())))
        .one_way(bin_of(cmp, bin_of(B::Add, a(), c()), bin_of(B::Add, b(), c())),
                 bin_of(cmp, a(), b()))
        .one_way(bin_of(cmp, a(), b()),
                 bin_of(cmp, bin_of(B::Add, a(), c()), bin_of(B::Add, b(), c())),
                 facts(scalar_typed("c")));
  }
  // The rule from a to a + 0 has a bare variable as its left side, which would match terms of any
  // type; the type condition keeps it to scalars. Subtraction is tied to adding a negation, so the
  // sum rules also serve differences: a - a becomes a + neg(a), then 0.
  rules
      .one_way(bin_of(B::Add, a(), b()), bin_of(B::Add, b(), a()))  // R19
      .both_ways(bin_of(B::Add, bin_of(B::Add, a(), b()), c()),
                 bin_of(B::Add, a(), bin_of(B::Add, b(), c())))
      .one_way(bin_of(B::Add, a(), num(0.0)), a())
      .one_way(bin_of(B::Add, num(0.0), a()), a())
      .one_way(a(), bin_of(B::Add, a(), num(0.0)), facts(scalar_typed("a")))
      .one_way(bin_of(B::Add, a(), neg(a())), num(0.0))
      .one_way(bin_of(B::Add, neg(a()), a()), num(0.0))
      .one_way(neg(neg(a())), a())
      .one_way(neg(bin_of(B::Add, a(), b())), bin_of(B::Add, neg(a()), neg(b())))
      .both_ways(bin_of(B::Sub, a(), b()), bin_of(B::Add, a(), neg(b())));  // R28
}

void product_and_power_rules(std::vector<eqsat::Command>& commands) {
  const auto a = [] { return v("a"); };
  const auto b = [] { return v("b"); };
  const auto c = [] { return v("c"); };
  // A reciprocal is written as the power -1, so the division rule turns a / b into a * b^-1 and
  // the product and power rules apply to quotients.
  const auto recip = [](eqsat::Expr e) { return bin_of(B::Pow, std::move(e), num(-1.0)); };
  RuleList rules(commands);
  // The `non_zero` conditions keep the reciprocal rules consistent with the zero rules. At a = 0,
  // a * a^-1 would become 1 by cancellation and 0 by the product with zero, which would merge the
  // classes of 0 and 1 and, through them, many others.
  rules
      .one_way(bin_of(B::Mul, a(), b()), bin_of(B::Mul, b(), a()))  // R29
      .both_ways(bin_of(B::Mul, bin_of(B::Mul, a(), b()), c()),
                 bin_of(B::Mul, a(), bin_of(B::Mul, b(), c())))
      .one_way(bin_of(B::Mul, a(), num(1.0)), a())
      .one_way(bin_of(B::Mul, num(1.0), a()), a())
      .one_way(a(), bin_of(B::Mul, a(), num(1.0)), facts(scalar_typed("a")))
      .both_ways(bin_of(B::Mul, num(-1.0), a()), neg(a()))
      .both_ways(bin_of(B::Mul, a(), num(-1.0)), neg(a()))
      .one_way(bin_of(B::Mul, a(), num(0.0)), num(0.0))
      .one_way(bin_of(B::Mul, num(0.0), a()), num(0.0))
      .both_ways(bin_of(B::Mul, a(), bin_of(B::Add, b(), c())),
                 bin_of(B::Add, bin_of(B::Mul, a(), b()), bin_of(B::Mul, a(), c())))
      .both_ways(bin_of(B::Mul, bin_of(B::Add, a(), b()), c()),
                 bin_of(B::Add, bin_of(B::Mul, a(), c()), bin_of(B::Mul, b(), c())))
      .one_way(bin_of(B::Mul, a(), neg(b())), neg(bin_of(B::Mul, a(), b())))
      .one_way(bin_of(B::Add, a(), a()), bin_of(B::Mul, num(2.0), a()))
      .one_way(bin_of(B::Mul, a(), a()), bin_of(B::Pow, a(), num(2.0)))  // R42
      .both_ways(bin_of(B::Div, a(), b()), bin_of(B::Mul, a(), recip(b())),
                 facts(holds("non_zero", "b")))
      .one_way(recip(bin_of(B::Mul, a(), b())), bin_of(B::Mul, recip(a()), recip(b())),
               facts(holds("non_zero", "a"), holds("non_zero", "b")))
      .one_way(bin_of(B::Mul, a(), recip(a())), num(1.0), facts(holds("non_zero", "a")))
      .one_way(recip(recip(a())), a(), facts(holds("non_zero", "a")));  // R46

  // The conditions and the extension are always the variables `conds` and `ext`, so a rule with a
  // fold on both sides carries them over unchanged and rewrites only the body.
  const auto fold = [](ast::OverloadedFoldOp op, eqsat::Expr body) {
    return engine_call("Fold", eqsat::call(op == ast::OverloadedFoldOp::Sum ? "Sum" : "Prod"),
                       v("conds"), std::move(body), v("ext"));
  };
  using F = ast::OverloadedFoldOp;
  // The power laws need a positive base. With a = -1, b = 2 and c = 0.5, (a^b)^c is 1 but a^(b*c)
  // is -1, so without the condition the two would be merged. For 0^a it is the exponent that must
  // be positive, since 0^-1 is not 0.
  rules
      .one_way(bin_of(B::Mul, a(), fold(F::Sum, b())),
               fold(F::Sum, bin_of(B::Mul, a(), b())))  // R47
      .one_way(bin_of(B::Pow, fold(F::Prod, b()), a()), fold(F::Prod, bin_of(B::Pow, b(), a())))
      .one_way(fold(F::Sum, num(0.0)), num(0.0))
      .one_way(fold(F::Prod, num(1.0)), num(1.0))
      .one_way(bin_of(B::Pow, a(), rule_scalar_from_i64(1)), a())  // R51
      .one_way(bin_of(B::Pow, rule_scalar_from_i64(1), a()), rule_scalar_from_i64(1))
      .one_way(bin_of(B::Pow, num(0.0), a()), num(0.0), facts(holds("positive", "a")))
      .both_ways(bin_of(B::Pow, a(), bin_of(B::Add, b(), c())),
                 bin_of(B::Mul, bin_of(B::Pow, a(), b()), bin_of(B::Pow, a(), c())),
                 facts(holds("positive", "a")))
      .both_ways(bin_of(B::Pow, bin_of(B::Pow, a(), b()), c()),
                 bin_of(B::Pow, a(), bin_of(B::Mul, b(), c())), facts(holds("positive", "a")))
      .both_ways(bin_of(B::Pow, bin_of(B::Mul, a(), b()), c()),
                 bin_of(B::Mul, bin_of(B::Pow, a(), c()), bin_of(B::Pow, b(), c())),
                 facts(holds("positive", "a"), holds("positive", "b")))
      .one_way(bin_of(B::Pow, a(), rule_scalar_from_i64(0)), rule_scalar_from_i64(1),
               facts(holds("positive", "a")))  // R57
      .one_way(rule_abs_expr(rule_abs_expr(a())), rule_abs_expr(a()))
      .one_way(rule_ceil_expr(rule_ceil_expr(a())), rule_ceil_expr(a()))
      .one_way(rule_floor_expr(rule_floor_expr(a())), rule_floor_expr(a()));  // R60
}

void boolean_rules(std::vector<eqsat::Command>& commands) {
  const auto a = [] { return v("a"); };
  const auto b = [] { return v("b"); };
  const auto c = [] { return v("c"); };
  const auto no = [](eqsat::Expr e) { return rule_not_expr(std::move(e)); };
  RuleList rules(commands);
  // Xor can be swapped and regrouped, so repeated operands cancel: (a xor b) xor a becomes (b xor
  // a) xor a, then b xor (a xor a), then b xor false, then b.
  rules
      .both_ways(no(bin_of(B::And, a(), b())), bin_of(B::Or, no(a()), no(b())))  // R73
      .both_ways(no(bin_of(B::Or, a(), b())), bin_of(B::And, no(a()), no(b())))
      .one_way(bin_of(B::And, a(), no(a())), bool_false())
      .one_way(no(no(a())), a())
      .one_way(bin_of(B::Xor, a(), a()), bool_false())
      .one_way(bin_of(B::Xor, a(), bool_false()), a())
      .one_way(bin_of(B::Xor, a(), b()), bin_of(B::Xor, b(), a()))
      .both_ways(bin_of(B::Xor, bin_of(B::Xor, a(), b()), c()),
                 bin_of(B::Xor, a(), bin_of(B::Xor, b(), c())));
}

void max_min_rules(std::vector<eqsat::Command>& commands) {
  const auto a = [] { return v("a"); };
  const auto b = [] { return v("b"); };
  const auto c = [] { return v("c"); };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  RuleList rules(commands);
  // Max and Min share the laws of swapping, regrouping and equal operands, giving R61 to R66.
  for (B op : {B::Max, B::Min}) {
    rules.one_way(bin_of(op, a(), b()), bin_of(op, b(), a()))
        .both_ways(bin_of(op, bin_of(op, a(), b()), c()), bin_of(op, a(), bin_of(op, b(), c())))
        .one_way(bin_of(op, a(), a()), a());
  }
  // These rules relate the two operators: each distributes over the other, and each absorbs the
  // other, as in min(2, max(2, 7)) = 2. Negative infinity is the fixed result for Min, and
  // positive infinity for Max.
  rules
      .both_ways(bin_of(B::Min, a(), bin_of(B::Max, b(), c())),
                 bin_of(B::Max, bin_of(B::Min, a(), b()), bin_of(B::Min, a(), c())))  // R67
      .both_ways(bin_of(B::Max, a(), bin_of(B::Min, b(), c())),
                 bin_of(B::Min, bin_of(B::Max, a(), b()), bin_of(B::Max, a(), c())))
      .one_way(bin_of(B::Min, a(), bin_of(B::Max, a(), b())), a())
      .one_way(bin_of(B::Max, a(), bin_of(B::Min, a(), b())), a())
      .one_way(bin_of(B::Min, a(), num(-kInf)), num(-kInf))
      .one_way(bin_of(B::Max, a(), num(kInf)), num(kInf));  // R72
}

std::vector<eqsat::Command> algebraic_rule_commands() {
  std::vector<eqsat::Command> commands;
  // The families hold 28, 32, 12 and 8 rules, 80 together. The max and min rules come before the
  // boolean ones, although only this call order, not the rules themselves, gives them R61 to R72.
  commands.reserve(80);
  comparison_and_sum_rules(commands);
  product_and_power_rules(commands);
  max_min_rules(commands);
  boolean_rules(commands);
  return commands;
}

}  // namespace

Declared build_basic_algebraic_rules(eqsat::EGraph& g) {
  if (auto r = declare_ruleset(g, kAlgebra); !r) return r;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The doubles listed are the values the rules pass to `num`; keep the list in step when a rule
  // brings in a new literal.
  return declared(
      g.add_rule_builder(kAlgebra, {0.0, 1.0, -1.0, 2.0, -kInf, kInf}, &algebraic_rule_commands));
}

}  // namespace bq::egraph
