/*
 * Derives numeric bounds, order facts and signs of expressions. Literals seed both bounds,
 * interval rules carry bounds from operands to results, and bounds and known comparisons feed each
 * other in both directions. Signs follow from literals or from bounds. The merges keep the largest
 * lower bound and the smallest upper bound, so a bound can only tighten as rules run. The rules
 * are first laid out as a table and then turned into commands, which are registered after the two
 * bound functions they read and write.
 */
#include "egraph/programs/bound_analysis.h"

#include "egraph/finite_float.h"
#include "egraph/operators.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/program_steps.h"
#include "egraph/rule_builders.h"

namespace bq::egraph {

using program_steps::actions;
using program_steps::assert_fact;
using program_steps::bin_of;
using program_steps::declare_function;
using program_steps::declare_ruleset;
using program_steps::facts;
using program_steps::one_arg;
using program_steps::v;

namespace {

constexpr const char* kBounds = "BOUND_ANALYSIS";
using B = MathBinOp;

// States that a comparison holds. The bare comparison term can exist in the graph without being
// true, so rules must query and assert this wrapped form.
eqsat::Expr have(B op, eqsat::Expr l, eqsat::Expr r) {
  return rule_have(bin_of(op, std::move(l), std::move(r)));
}
eqsat::Expr scalar_of(const char* x) { return engine_call("Scalar", v(x)); }
// Zero as a raw finite float, comparable with a bound or with the number inside a literal; it is
// not a scalar expression.
eqsat::Expr zero() { return f64_with_fin_ops_float_expr(0.0); }
// In a query, this and its upper counterpart match only terms for which a bound has already been
// set.
eqsat::Expr lower(const char* x) { return engine_call("lower_bound", v(x)); }
eqsat::Expr upper(const char* x) { return engine_call("upper_bound", v(x)); }
eqsat::Fact is(eqsat::Expr e) { return eqsat::fact(std::move(e)); }
eqsat::Fact eq(const char* x, eqsat::Expr e) { return eqsat::fact_eq(v(x), std::move(e)); }
eqsat::Action set(eqsat::Expr f, const char* value) {
  return eqsat::action_set(std::move(f), v(value));
}

// One row of the rule table. Each variable in `typed` gets a condition that its type is scalar,
// placed ahead of `query`; `head` is what the rule then does.
struct BoundRule {
  const char* name;
  std::vector<const char*> typed;
  std::vector<eqsat::Fact> query;
  std::vector<eqsat::Action> head;
};

// The rules' commands, in order.
std::vector<eqsat::Command> bound_rule_commands() {
  const auto neg_of_l = [] {
    return eq("t", engine_call("Call", eqsat::call("PNeg"), one_arg(v("l"))));
  };
  std::vector<BoundRule> rules;
  // A literal is its own lower and upper bound, so 3 gets the interval from 3 to 3. Bounds are
  // stored as finite floats, hence the `finite` condition, and an infinite literal gets no bound
  // from this rule.
  rules.push_back({"constant-bounds",
                   {},
                   facts(eq("t", scalar_of("a")), is(engine_call("finite", v("a")))),
                   actions(set(lower("t"), "a"), set(upper("t"), "a"))});
  // The query is empty, so the type condition alone binds `t`; dropping it from `typed` would
  // leave the head with an unbound variable.
  rules.push_back({"reflexivity", {"t"}, {}, actions(assert_fact(have(B::Leq, v("t"), v("t"))))});
  rules.push_back({"leq-leq-trans",
                   {},
                   facts(is(have(B::Leq, v("a"), v("b"))), is(have(B::Leq, v("b"), v("c")))),
                   actions(assert_fact(have(B::Leq, v("a"), v("c"))))});
  // This rule and the next state stored bounds as comparisons with a literal, so transitivity can
  // use them. The two after those go the other way: a known x <= 5 sets the upper bound of x to 5.
  // Going round the loop settles, since merging 5 with 5 gives 5 again.
  rules.push_back({"leq-of-lb",
                   {},
                   facts(eq("lb", lower("a"))),
                   actions(assert_fact(have(B::Leq, scalar_of("lb"), v("a"))))});
  rules.push_back({"leq-of-ub",
                   {},
                   facts(eq("ub", upper("a"))),
                   actions(assert_fact(have(B::Leq, v("a"), scalar_of("ub"))))});
  rules.push_back(
      {"ub-of-leq",
       {},
       facts(is(have(B::Leq, v("a"), scalar_of("ub"))), is(engine_call("finite", v("ub")))),
       actions(set(upper("a"), "ub"))});
  rules.push_back(
      {"lb-of-leq",
       {},
       facts(is(have(B::Leq, scalar_of("lb"), v("a"))), is(engine_call("finite", v("lb")))),
       actions(set(lower("a"), "lb"))});
  // Orders two expressions by their intervals alone: if a is at most 2 and b is at least 3, then a
  // <= b.
  rules.push_back({"leq-of-ub-le-lb",
                   {"a", "b"},
                   facts(is(engine_call("<=", upper("a"), lower("b")))),
                   actions(assert_fact(have(B::Leq, v("a"), v("b"))))});
  // One strict link is enough to make the whole chain strict, so this rule and the next cover the
  // strict link on either side.
  rules.push_back({"lt-leq-trans",
                   {"a", "b", "c"},
                   facts(is(have(B::Lt, v("a"), v("b"))), is(have(B::Leq, v("b"), v("c")))),
                   actions(assert_fact(have(B::Lt, v("a"), v("c"))))});
  rules.push_back({"leq-lt-trans",
                   {"a", "b", "c"},
                   facts(is(have(B::Leq, v("a"), v("b"))), is(have(B::Lt, v("b"), v("c")))),
                   actions(assert_fact(have(B::Lt, v("a"), v("c"))))});
  // The bound rules match only Leq, so a strict fact reaches them through this weakening: x < 5
  // gives x <= 5, which sets the upper bound 5.
  rules.push_back({"lt-to-leq",
                   {"a", "b"},
                   facts(is(have(B::Lt, v("a"), v("b")))),
                   actions(assert_fact(have(B::Leq, v("a"), v("b"))))});
  // `x` and `y` are the raw numbers, `a` and `b` the literal expressions holding them. The
  // mirrored fact is asserted as well, so literals 2 and 5 give both 2 <= 5 and 5 >= 2 without
  // waiting for another rule set to flip the comparison.
  rules.push_back({"leq-of-scalars",
                   {},
                   facts(eq("a", scalar_of("x")), eq("b", scalar_of("y")),
                         is(engine_call("<=", v("x"), v("y")))),
                   actions(assert_fact(have(B::Leq, v("a"), v("b"))),
                           assert_fact(have(B::Geq, v("b"), v("a"))))});
  rules.push_back({"lt-of-scalars",
                   {},
                   facts(eq("a", scalar_of("x")), eq("b", scalar_of("y")),
                         is(engine_call("<", v("x"), v("y")))),
                   actions(assert_fact(have(B::Lt, v("a"), v("b"))),
                           assert_fact(have(B::Gt, v("b"), v("a"))))});
  rules.push_back({"nonzer-const",
                   {},
                   facts(eq("t", scalar_of("a")), is(engine_call("neq", v("a"), zero()))),
                   actions(assert_fact(engine_call("non_zero", v("t"))))});
  rules.push_back({"negative-const",
                   {},
                   facts(eq("t", scalar_of("a")), is(engine_call("<", v("a"), zero()))),
                   actions(assert_fact(engine_call("negative", v("t"))))});
  rules.push_back({"positive-const",
                   {},
                   facts(eq("t", scalar_of("a")), is(engine_call(">", v("a"), zero()))),
                   actions(assert_fact(engine_call("positive", v("t"))))});
  // Signs found by any route, literal or bound, reach `non_zero` through this rule and the next.
  rules.push_back({"positive-nonzero",
                   {},
                   facts(is(engine_call("positive", v("t")))),
                   actions(assert_fact(engine_call("non_zero", v("t"))))});
  rules.push_back({"negative-nonzero",
                   {},
                   facts(is(engine_call("negative", v("t")))),
                   actions(assert_fact(engine_call("non_zero", v("t"))))});
  // The comparison must be strict: a lower bound of 0 still allows the value 0, while a lower
  // bound of 0.5 proves the term positive.
  rules.push_back({"lb-to-positive",
                   {},
                   facts(is(engine_call("<", zero(), lower("t")))),
                   actions(assert_fact(engine_call("positive", v("t"))))});
  rules.push_back({"ub-to-negative",
                   {},
                   facts(is(engine_call(">", zero(), upper("t")))),
                   actions(assert_fact(engine_call("negative", v("t"))))});
  rules.push_back(
      {"unifies-to-eql", {"l"}, {}, actions(assert_fact(have(B::Eql, v("l"), v("l"))))});
  // Passes bounds along a known l <= r: an upper bound moves down from r to l, and in the next
  // rule a lower bound moves up from l to r.
  rules.push_back({"ub-thinning-leq",
                   {"l", "r"},
                   facts(is(have(B::Leq, v("l"), v("r"))), eq("ub", upper("r"))),
                   actions(set(upper("l"), "ub"))});
  rules.push_back({"lb-thinning-leq",
                   {"l", "r"},
                   facts(is(have(B::Leq, v("l"), v("r"))), eq("lb", lower("l"))),
                   actions(set(lower("r"), "lb"))});
  // Negation swaps the ends: if l lies between 2 and 5, t lies between -5 and -2, so the upper
  // bound of t comes from the lower bound of l.
  rules.push_back({"ub-of-neg",
                   {"l"},
                   facts(neg_of_l(), eq("lb", lower("l")), eq("v", engine_call("neg", v("lb")))),
                   actions(set(upper("t"), "v"))});
  rules.push_back({"lb-of-neg",
                   {"l"},
                   facts(neg_of_l(), eq("ub", upper("l")), eq("v", engine_call("neg", v("ub")))),
                   actions(set(lower("t"), "v"))});
  // t = l op r with the bounds named `ln` of l and `rn` of r, and v = primitive(ln, rn).
  const auto interval = [](B op, const char* ln, eqsat::Expr l_bound, const char* rn,
                           eqsat::Expr r_bound, const char* primitive) {
    return facts(eq("t", bin_of(op, v("l"), v("r"))), eq(ln, std::move(l_bound)),
                 eq(rn, std::move(r_bound)), eq("v", engine_call(primitive, v(ln), v(rn))));
  };
  rules.push_back({"lb-of-add",
                   {"l", "r"},
                   interval(B::Add, "lb_l", lower("l"), "lb_r", lower("r"), "+"),
                   actions(set(lower("t"), "v"))});
  rules.push_back({"ub-of-add",
                   {"l", "r"},
                   interval(B::Add, "ub_l", upper("l"), "ub_r", upper("r"), "+"),
                   actions(set(upper("t"), "v"))});
  // A difference is smallest when the right operand is largest. With l from 1 to 4 and r from 2 to
  // 3, the bounds are 1 - 3 = -2 and 4 - 2 = 2.
  rules.push_back({"lb-of-sub",
                   {"l", "r"},
                   interval(B::Sub, "lb_l", lower("l"), "ub_r", upper("r"), "-"),
                   actions(set(lower("t"), "v"))});
  rules.push_back({"ub-of-sub",
                   {"l", "r"},
                   interval(B::Sub, "ub_l", upper("l"), "lb_r", lower("r"), "-"),
                   actions(set(upper("t"), "v"))});
  const auto product = [](const char* name, const char* x, const char* y) {
    return eq(name, engine_call("*", v(x), v(y)));
  };
  // Signs decide which ends give the extremes, so all four corner products are compared. With l
  // from -2 to 3 and r from 4 to 5 they are -8, -10, 12 and 15, giving -10 and 15. The rule needs
  // both bounds of both operands; if one is absent it sets neither bound of t.
  rules.push_back({"bounds-of-mul",
                   {"l", "r"},
                   facts(eq("t", bin_of(B::Mul, v("l"), v("r"))), eq("lb_l", lower("l")),
                         eq("ub_l", upper("l")), eq("lb_r", lower("r")), eq("ub_r", upper("r")),
                         product("ll", "lb_l", "lb_r"), product("lu", "lb_l", "ub_r"),
                         product("ul", "ub_l", "lb_r"), product("uu", "ub_l", "ub_r"),
                         eq("lo", engine_call("min", engine_call("min", v("ll"), v("lu")),
                                              engine_call("min", v("ul"), v("uu")))),
                         eq("hi", engine_call("max", engine_call("max", v("ll"), v("lu")),
                                              engine_call("max", v("ul"), v("uu"))))),
                   actions(set(lower("t"), "lo"), set(upper("t"), "hi"))});

  std::vector<eqsat::Command> commands;
  commands.reserve(rules.size());
  for (BoundRule& r : rules) {
    std::vector<eqsat::Fact> query;
    // Type conditions come first, then the row's own query. The facts and heads are moved out, so
    // the table is spent after this loop.
    for (const char* x : r.typed)
      query.push_back(is(engine_call("is_scalar", engine_call("type_of", v(x)))));
    for (eqsat::Fact& f : r.query) query.push_back(std::move(f));
    commands.push_back(eqsat::cmd_rule(r.name, kBounds, std::move(query), std::move(r.head)));
  }
  return commands;
}

}  // namespace

Declared build_bound_analysis_rules(eqsat::EGraph& g) {
  if (auto r = declare_ruleset(g, kBounds); !r) return r;
  // When two lower bounds meet, say 2 and 5, the larger one stays because it says more; upper
  // bounds keep the smaller one. Swapping these merges would discard the tighter bound.
  if (auto r = declare_function(g, "lower_bound", {"Expr"}, kFiniteFloatSortName,
                                engine_call("max", v("old"), v("new")));
      !r)
    return r;
  if (auto r = declare_function(g, "upper_bound", {"Expr"}, kFiniteFloatSortName,
                                engine_call("min", v("old"), v("new")));
      !r)
    return r;
  return declared(g.add_rule_builder(kBounds, {0.0}, &bound_rule_commands));
}

}  // namespace bq::egraph
