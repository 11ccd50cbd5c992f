/*
 * Teaches an e-graph engine to recognise one-hot and at-most-one constraints, and the big-M
 * constraints that extend the latter to other variables. Predicate rules describe sums bottom up
 * as terms over variables and mark which of those terms are all binary. The hint rules then join a
 * loaded constraint's sources, its left side's description and that mark, and insert a
 * hint_detected row. SOS1 also builds candidates pairing binaries with the variables they bound,
 * and joins them to at-most-one hints already found. Tables must be declared before the rules that
 * name them, and each builder stops at its first failure, leaving earlier declarations in the
 * instance.
 */
#include "constraint_detection/detection_rules.h"

#include <string>
#include <utility>
#include <vector>

#include "egraph/commands.h"
#include "egraph/conversion.h"
#include "egraph/engine_call.h"
#include "egraph/leaf_terms.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/program_steps.h"
#include "egraph/rule_builders.h"

namespace bq::constraint_detection {

namespace {

using egraph::engine_call;
using egraph::MathBinOp;
using eqsat::Action;
using eqsat::Expr;
using eqsat::Fact;
namespace ps = egraph::program_steps;

// A pattern variable, local to its rule: using one name in several atoms makes them join on the
// same value, and the head reads it by that name.
Expr v(const char* name) { return eqsat::var(name); }
// As the second argument of VarsVar this stands for no subscripts, so a plain variable x is
// described as VarsVar(x, NilExprs).
Expr nil_exprs() { return eqsat::call("NilExprs"); }
Expr nil_conditions() { return eqsat::call("NilConditions"); }
Expr no_ext() { return eqsat::call("MkNoExt"); }
Expr literal(double x) { return egraph::rule_scalar_literal(x); }
Expr bin(MathBinOp op, Expr l, Expr r) { return ps::bin_of(op, std::move(l), std::move(r)); }
// Both kind and stage are fixed here, so a binary scalar of another stage does not match.
Expr binary_dynamic() {
  return engine_call("ScalarTy", egraph::scalar_kind_to_egraph_expr(ast::ScalarKind::Binary),
                     egraph::stage_to_egraph_expr(ast::Stage::Dynamic));
}
// The kind stays a pattern variable and the stage is fixed. Sums over non-binary variables are
// therefore described too, and the all_binary_vars atom of a hint rule is what rejects them.
Expr dynamic_of_kind(const char* kind) {
  return engine_call("ScalarTy", v(kind), egraph::stage_to_egraph_expr(ast::Stage::Dynamic));
}
Expr subscript(Expr base, Expr subs) {
  return engine_call("Subscript", std::move(base), std::move(subs), no_ext());
}
Expr type_of(Expr e) { return engine_call("type_of", std::move(e)); }
Fact eq(Expr a, Expr b) { return eqsat::fact_eq(std::move(a), std::move(b)); }
Fact holds(Expr e) { return eqsat::fact(std::move(e)); }
Action insert(Expr e) { return eqsat::action_expr(std::move(e)); }
// Writes one row of a function table. If the call already has a value, the merge expression given
// when the table was declared decides what remains.
Action set(Expr call, Expr value) { return eqsat::action_set(std::move(call), std::move(value)); }

// All rules built through this helper land in the kDetectionPredicates rule set, so running that
// one set advances predicates, candidates and hints together.
DetectionStep rule(eqsat::EGraph& g, const char* name, std::vector<Fact> body,
                   std::vector<Action> head) {
  return detection_step(
      egraph::add_egraph_rule(g, name, kDetectionPredicates, std::move(body), std::move(head)));
}

template <class... Items>
std::vector<Fact> query(Items&&... items) {
  return ps::facts(std::forward<Items>(items)...);
}
template <class... Items>
std::vector<Action> then(Items&&... items) {
  return ps::actions(std::forward<Items>(items)...);
}

// Runs each step in order; the first failure ends the sequence.
template <class... Steps>
DetectionStep in_order(Steps&&... steps) {
  // A default result is a success, so the first step runs and an empty sequence succeeds. The
  // comma fold fixes left-to-right order: if step 2 of 5 fails, steps 3 to 5 are not called, while
  // what step 1 declared stays.
  DetectionStep result;
  ((result ? (void)(result = steps()) : (void)0), ...);
  return result;
}

// For x + y == 1, lhs is x + y, sum_of_vars gives VarsUnion of the two variables, and once that
// union is in all_binary_vars the head records OneHot with the constraint's sources. The literal 1
// is matched on the right side of the comparison.
DetectionStep add_one_hot_rule(eqsat::EGraph& g) {
  if (auto s = detection_step(egraph::ensure_ruleset(g, kDetectionPredicates)); !s) return s;
  return rule(
      g, "one-hot-rule",
      query(eq(v("sources"), engine_call("constraint_sources", v("c"))),
            eq(v("c"), bin(MathBinOp::Eql, v("lhs"), literal(1.0))),
            eq(v("bs"), engine_call("sum_of_vars", v("lhs"))),
            holds(engine_call("all_binary_vars", v("bs")))),
      then(insert(engine_call("hint_detected", engine_call("OneHot", v("sources"), v("bs"))))));
}

// The first five atoms of the single-variable candidate rules: a binary x, a big-M
// constraint c <= M * x with its sources, and the bounds 0 <= c <= M known.
std::vector<Fact> single_var_candidate_atoms() {
  // The multiplier and the upper bound share ?M, so c <= 10 * x needs the fact c <= 10 itself; a
  // known c <= 8 does not match until c <= 10 is also a fact. Callers rely on bs, sources and c
  // being bound here.
  return query(
      eq(v("bs"), engine_call("VarsVar", v("x"), nil_exprs())),
      holds(engine_call("all_binary_vars", v("bs"))),
      eq(v("sources"), engine_call("constraint_sources",
                                   bin(MathBinOp::Leq, engine_call("FVar", v("c")),
                                       bin(MathBinOp::Mul, v("?M"), engine_call("FVar", v("x")))))),
      holds(egraph::rule_have(bin(MathBinOp::Leq, literal(0.0), engine_call("FVar", v("c"))))),
      holds(egraph::rule_have(bin(MathBinOp::Leq, engine_call("FVar", v("c")), v("?M")))));
}

// Names one instance of a constraint by its name and subscript list; an empty list stands for a
// constraint that has no instances to choose from.
Expr instance_source(Expr name, Expr subs) {
  return engine_call("ConstrsInstance",
                     engine_call("MkConstraintInstance", std::move(name), std::move(subs)));
}

// An element of range(n), n a natural number, is an element of n and back: sums and families
// are written over either form, and the bound rules of arrays read the plain one.
DetectionStep range_membership_rule(eqsat::EGraph& g, bool from_range) {
  // The Natural type check on n is what keeps the two directions meaningful: without it,
  // membership in a set s would also yield membership in range(s). The stage is left free. Each
  // direction inserts what the other matches, so a pair derived once gives nothing new on the way
  // back.
  Expr range = egraph::rule_call_unary(egraph::MathPrimOp::Range, v("n"));
  Expr plain = v("n");
  Expr from = from_range ? range : plain;
  Expr to = from_range ? plain : range;
  return rule(
      g, from_range ? "belong_to_range_as_natural" : "belong_to_natural_as_range",
      query(holds(egraph::rule_belong_to(v("i"), std::move(from))),
            eq(type_of(v("n")),
               engine_call("ScalarTy", egraph::scalar_kind_to_egraph_expr(ast::ScalarKind::Natural),
                           v("stage")))),
      then(insert(egraph::rule_belong_to(v("i"), std::move(to)))));
}

// A code that names no kind: the switches over the kinds cover every kind, so only a corrupted
// value comes here.
DetectionStep invalid_hint_kind(ConstraintHintName kind) {
  return std::unexpected(wrap_egraph_error(egraph::unexpected_term_text(
      "a constraint hint kind", "code " + std::to_string(static_cast<int>(kind)))));
}

}  // namespace

// Run this before adding rules: they read and write these tables by name.
DetectionStep declare_detection_tables(eqsat::EGraph& g) {
  return in_order(
      [&] { return detection_step(egraph::ensure_ruleset(g, kConstraintPropagation)); },
      [&] { return detection_step(egraph::ensure_ruleset(g, kDetectionPredicates)); },
      [&] { return detection_step(ps::declare_relation(g, "hint_detected", {"ConstraintHint"})); },
      [&] {
        // Constraints whose comparisons are equal share one key. If rows a and b both state x + y
        // == 1, the union keeps both sources, so one hint names both; keeping a single value would
        // lose one of them.
        return detection_step(ps::declare_function(g, "constraint_sources", {"Expr"},
                                                   "ConstraintSources",
                                                   engine_call("set-union", v("old"), v("new"))));
      },
      [&] {
        // A sum may be described in several ways, such as x with y or y with x after a rewrite.
        // The latest description replaces the earlier one, while hint rows already inserted from
        // the earlier one remain.
        return detection_step(
            ps::declare_function(g, "sum_of_vars", {"Expr"}, "Variables", v("new")));
      },
      [&] { return detection_step(ps::declare_relation(g, "all_binary_vars", {"Variables"})); },
      [&] {
        // Pairs a collection's type with the type of its elements, in that order.
        return detection_step(ps::declare_relation(g, "set_like_of", {"Type", "Type"}));
      });
}

// Call this before add_hint_rules for the same kind, since the SOS1 rules write to the table
// declared here.
DetectionStep declare_hint_tables(ConstraintHintName kind, eqsat::EGraph& g) {
  switch (kind) {
    case ConstraintHintName::OneHot:
      return {};
    case ConstraintHintName::Sos1:
      // The key holds both the binaries and the variables they bound, so one binary can have
      // several candidates: c <= 10 * x and d <= 5 * x make two rows under x. The value names the
      // big-M instances that justify the pair.
      return detection_step(ps::declare_function(
          g, "partial_sos1_candidate", {"Variables", "Variables"}, "ConstraintInstances"));
  }
  return invalid_hint_kind(kind);
}

DetectionStep add_hint_rules(ConstraintHintName kind, eqsat::EGraph& g) {
  switch (kind) {
    case ConstraintHintName::OneHot:
      return add_one_hot_rule(g);
    case ConstraintHintName::Sos1:
      return add_sos1_detection_rules(g);
  }
  return invalid_hint_kind(kind);
}

// With x + y <= 1, c <= 10 * x and d <= 5 * y, and the bounds of c and d known, the leaf rules
// pair x with c and y with d, the union rule pairs {x, y} with {c, d}, and the last rule records
// an Sos1 hint over c and d.
DetectionStep add_sos1_detection_rules(eqsat::EGraph& g) {
  // Appends the atom that tells one kind of source from another. It goes last because it reads the
  // sources bound by the shared atoms.
  auto with_source = [](std::vector<Fact> atoms, Fact last) {
    atoms.push_back(std::move(last));
    return atoms;
  };
  // The first key is the pattern variable bs, so a rule that uses this head must bind bs in its
  // query.
  auto candidate = [](Expr bounded, Expr instances) {
    return set(engine_call("partial_sos1_candidate", v("bs"), std::move(bounded)),
               std::move(instances));
  };
  return in_order(
      [&] {
        // Records the binaries themselves as an SOS1 set, with ConstrsEmpty where big-M instances
        // would go. That empty value marks the row as a starting point for sos1-from-candidate. An
        // equality such as x + y == 1 does not match, as the comparison must be Leq.
        return rule(g, "sos1-binary",
                    query(eq(v("sources"), engine_call("constraint_sources", v("c"))),
                          eq(v("c"), bin(MathBinOp::Leq, v("lhs"), literal(1.0))),
                          eq(v("bs"), engine_call("sum_of_vars", v("lhs"))),
                          holds(engine_call("all_binary_vars", v("bs")))),
                    then(insert(engine_call(
                        "hint_detected",
                        engine_call("Sos1", v("sources"), eqsat::call("ConstrsEmpty"), v("bs"))))));
      },
      [&] {
        // Handles a source that is an instance of a constraint: its subscripts pass unchanged into
        // the candidate, so the hint names that very instance.
        return rule(
            g, "sos1-candidate-single-var-instance",
            with_source(single_var_candidate_atoms(),
                        holds(engine_call("set-contains", v("sources"),
                                          engine_call("MkConstraintSource", v("name"),
                                                      engine_call("Instantiated", v("insts")))))),
            then(candidate(engine_call("VarsVar", v("c"), nil_exprs()),
                           instance_source(v("name"), v("insts")))));
      },
      [&] {
        // The same match for a constraint with a Single domain, recorded as an instance with no
        // subscripts.
        return rule(g, "sos1-candidate-single-var-single",
                    with_source(single_var_candidate_atoms(),
                                holds(engine_call("set-contains", v("sources"),
                                                  engine_call("MkConstraintSource", v("name"),
                                                              eqsat::call("Single"))))),
                    then(candidate(engine_call("VarsVar", v("c"), nil_exprs()),
                                   instance_source(v("name"), nil_exprs()))));
      },
      [&] {
        // Shared by the constraint atom and both bound atoms, so the bounds must be known for the
        // same element c[js] that the constraint limits.
        const Expr c_js = subscript(engine_call("FVar", v("c")), v("js"));
        const Expr x_is = subscript(engine_call("FVar", v("x")), v("is"));
        // Here is and js are separate variables, so the two subscript lists may differ. For c[i]
        // <= 10 * x[i] both are [i], and the candidate pairs VarsVar(x, [i]) with VarsVar(c, [i]).
        // Both variables must be subscripted for this rule to match.
        return rule(
            g, "sos1-candidate-single-var-subscripted",
            query(eq(v("bs"), engine_call("VarsVar", v("x"), v("is"))),
                  holds(engine_call("all_binary_vars", v("bs"))),
                  eq(v("sources"),
                     engine_call("constraint_sources",
                                 bin(MathBinOp::Leq, c_js, bin(MathBinOp::Mul, v("?M"), x_is)))),
                  holds(egraph::rule_have(bin(MathBinOp::Leq, literal(0.0), c_js))),
                  holds(egraph::rule_have(bin(MathBinOp::Leq, c_js, v("?M")))),
                  eq(v("inst_target"), engine_call("MkConstraintSource", v("name"),
                                                   engine_call("Instantiated", v("insts")))),
                  holds(engine_call("set-contains", v("sources"), v("inst_target")))),
            then(candidate(engine_call("VarsVar", v("c"), v("js")),
                           instance_source(v("name"), v("insts")))));
      },
      [&] {
        // Both halves need a candidate, so one binary without a big-M constraint leaves the whole
        // union without any. Each pairing of halves gives a row: 2 candidates on the left and 3 on
        // the right can make 6, which grows fast along a long sum.
        return rule(
            g, "sos1-candidate-union",
            query(eq(v("bs"), engine_call("VarsUnion", v("bs_l"), v("bs_r"))),
                  eq(v("insts_l"), engine_call("partial_sos1_candidate", v("bs_l"), v("cs_l"))),
                  eq(v("insts_r"), engine_call("partial_sos1_candidate", v("bs_r"), v("cs_r")))),
            then(candidate(engine_call("VarsUnion", v("cs_l"), v("cs_r")),
                           engine_call("ConstrsUnion", v("insts_l"), v("insts_r")))));
      },
      [&] {
        // The conditions of the binaries are reused for the bounded variables and for the
        // instances. Dropping them would leave an index such as i in c[i] with nothing that ranges
        // over it.
        return rule(
            g, "sos1-candidate-family",
            query(eq(v("bs"), engine_call("VarsFamily", v("conds"), v("body"))),
                  eq(v("insts"), engine_call("partial_sos1_candidate", v("body"), v("cs")))),
            then(candidate(engine_call("VarsFamily", v("conds"), v("cs")),
                           engine_call("ConstrsFamily", v("conds"), v("insts")))));
      },
      [&] {
        // Starts from hints with no big-M instances. Without that condition, the hints made here
        // would match again, with their bounded variables taken for binaries. The at-most-one hint
        // stays beside the new one.
        return rule(
            g, "sos1-from-candidate",
            query(holds(engine_call("hint_detected",
                                    engine_call("Sos1", v("bin_srcs"), v("empty"), v("bs")))),
                  eq(v("empty"), eqsat::call("ConstrsEmpty")),
                  eq(v("big_m_insts"), engine_call("partial_sos1_candidate", v("bs"), v("cs")))),
            then(insert(engine_call(
                "hint_detected", engine_call("Sos1", v("bin_srcs"), v("big_m_insts"), v("cs"))))));
      });
}

// Needs the tables of declare_detection_tables. The rules work from leaves to whole sums, so a
// nested expression is described over several iterations of the rule set.
DetectionStep add_detection_predicate_rules(eqsat::EGraph& g) {
  // The pattern passed in must bind ty, which the head records as the element type; its other
  // arguments match anything and are dropped.
  auto set_like = [&](const char* name, Expr type_pattern) {
    return rule(g, name, query(eq(v("t"), std::move(type_pattern))),
                then(insert(engine_call("set_like_of", v("t"), v("ty")))));
  };
  return in_order(
      [&] { return detection_step(egraph::ensure_ruleset(g, kConstraintPropagation)); },
      [&] { return detection_step(egraph::ensure_ruleset(g, kDetectionPredicates)); },
      [&] {
        // States each loaded constraint as a known fact, which is how a bound written as its own
        // constraint, such as c <= 10, can satisfy the bound atoms of the SOS1 candidate rules.
        return rule(g, "constraint_source_to_have",
                    query(eq(v("sources"), engine_call("constraint_sources", v("c")))),
                    then(insert(egraph::rule_have(v("c")))));
      },
      [&] { return set_like("set_like_of_set", engine_call("StreamTy", v("ty"))); },
      [&] {
        return set_like("set_like_of_array_like",
                        engine_call("ArrayLikeTy", v("ty"), v("spec"), v("j")));
      },
      [&] {
        return set_like("set_like_of_total_dict", engine_call("TotalDictTy", v("ty"), v("k")));
      },
      [&] {
        return set_like("set_like_of_partial_dict", engine_call("PartialDictTy", v("ty"), v("k")));
      },
      [&] {
        return rule(
            g, "all_binary_vars_single_var",
            query(eq(v("t"), engine_call("FVar", v("v"))), eq(type_of(v("t")), binary_dynamic())),
            then(insert(
                engine_call("all_binary_vars", engine_call("VarsVar", v("v"), nil_exprs())))));
      },
      [&] {
        // The type tested is that of the element x[i], not of x, and the mark goes to the
        // description carrying the same subscripts.
        return rule(g, "all_binary_vars_subscript_of_single_var",
                    query(eq(v("t"), subscript(engine_call("FVar", v("v")), v("subs"))),
                          eq(type_of(v("t")), binary_dynamic())),
                    then(insert(engine_call("all_binary_vars",
                                            engine_call("VarsVar", v("v"), v("subs"))))));
      },
      [&] {
        return rule(g, "all_binary_vars_union",
                    query(eq(v("var"), engine_call("VarsUnion", v("bs_l"), v("bs_r"))),
                          holds(engine_call("all_binary_vars", v("bs_l"))),
                          holds(engine_call("all_binary_vars", v("bs_r")))),
                    then(insert(engine_call("all_binary_vars", v("var")))));
      },
      [&] {
        // A family with no conditions over a plain variable gets the same meaning as VarsStream of
        // that variable. Making them equal lets marks and candidates found under one description
        // be used under the other.
        return detection_step(
            egraph::add_egraph_rewrite(g, kDetectionPredicates, {},
                                       engine_call("VarsFamily", nil_conditions(),
                                                   engine_call("VarsVar", v("x"), nil_exprs())),
                                       engine_call("VarsStream", v("x"))));
      },
      [&] {
        // The conditions are not inspected: they choose which variables take part and cannot
        // change the kind of those variables.
        return rule(g, "all_binary_vars_family",
                    query(eq(v("var"), engine_call("VarsFamily", v("conds"), v("x"))),
                          holds(engine_call("all_binary_vars", v("x")))),
                    then(insert(engine_call("all_binary_vars", v("var")))));
      },
      [&] {
        // A collection is marked through its element type, so it depends on a set_like_of row made
        // by the rules above.
        return rule(
            g, "all_binary_vars_set",
            query(eq(v("t"), engine_call("FVar", v("v"))),
                  holds(engine_call("set_like_of", type_of(v("t")), binary_dynamic()))),
            then(insert(engine_call("all_binary_vars", engine_call("VarsStream", v("v"))))));
      },
      [&] {
        // The base case of the description. No rule here describes a product or a constant, so 2 *
        // x + y gets no row from these rules and 2 * x + y == 1 is not taken for a one-hot
        // constraint as written.
        return rule(g, "sum_of_vars_single_var",
                    query(eq(v("var"), engine_call("FVar", v("v"))),
                          eq(type_of(v("var")), dynamic_of_kind("kind"))),
                    then(set(engine_call("sum_of_vars", v("var")),
                             engine_call("VarsVar", v("v"), nil_exprs()))));
      },
      [&] {
        return rule(g, "sum_of_vars_subscript_of_single_var",
                    query(eq(v("var"), subscript(engine_call("FVar", v("v")), v("subs"))),
                          eq(type_of(v("var")), dynamic_of_kind("kind"))),
                    then(set(engine_call("sum_of_vars", v("var")),
                             engine_call("VarsVar", v("v"), v("subs")))));
      },
      [&] {
        // For the sum of x[i] over i in n, the body gives VarsVar(x, [i]) and the whole becomes
        // VarsFamily of the conditions and that body. A body without a description leaves the sum
        // without one.
        return rule(g, "sum_of_vars_sum",
                    query(eq(v("e"), engine_call("Fold",
                                                 egraph::overloaded_fold_op_to_egraph_expr(
                                                     ast::OverloadedFoldOp::Sum),
                                                 v("conds"), v("x"), v("ext"))),
                          eq(v("bs"), engine_call("sum_of_vars", v("x")))),
                    then(set(engine_call("sum_of_vars", v("e")),
                             engine_call("VarsFamily", v("conds"), v("bs")))));
      },
      [&] {
        // Covers summing a collection directly, where there is no index and so no subscripted
        // element to describe. It applies when the fold has no conditions and its operand is a
        // plain variable of a set-like type.
        return rule(
            g, "sum_of_vars_set_like",
            query(eq(v("x"), engine_call("FVar", v("v"))),
                  eq(v("e"), engine_call("Fold",
                                         egraph::overloaded_fold_op_to_egraph_expr(
                                             ast::OverloadedFoldOp::Sum),
                                         nil_conditions(), v("x"), v("ext"))),
                  holds(engine_call("set_like_of", type_of(v("x")), dynamic_of_kind("?kind")))),
            then(set(engine_call("sum_of_vars", v("e")), engine_call("VarsStream", v("v")))));
      },
      [&] {
        // Both operands must be described first, so ((x + y) + z) takes one iteration for the
        // variables, one for x + y and one for the whole. The union nests in the same shape as the
        // additions.
        return rule(g, "sum_of_vars_add",
                    query(eq(v("e"), bin(MathBinOp::Add, v("l"), v("r"))),
                          eq(v("bs_l"), engine_call("sum_of_vars", v("l"))),
                          eq(v("bs_r"), engine_call("sum_of_vars", v("r")))),
                    then(set(engine_call("sum_of_vars", v("e")),
                             engine_call("VarsUnion", v("bs_l"), v("bs_r")))));
      },
      [&] { return range_membership_rule(g, true); },
      [&] { return range_membership_rule(g, false); });
}

}  // namespace bq::constraint_detection
