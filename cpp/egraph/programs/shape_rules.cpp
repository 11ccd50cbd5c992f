/*
 * Teaches the engine to answer shape questions in two batches of commands. The first carries
 * index, key, shape and length queries through `PMap` to the collection underneath, and needs only
 * `type_of`. The second works on `to_shape_tuple` and `known`, so both are declared between the
 * batches. Indices grow upwards from 0, the base case closes the tuple just past the last
 * dimension, and the cons rules then build back down to index 0, where the `PShape` rewrite picks
 * up the finished tuple.
 */
#include "egraph/programs/shape_rules.h"

#include "egraph/expr_encoding.h"
#include "egraph/finite_float.h"
#include "egraph/programs/program_steps.h"

namespace bq::egraph {

using program_steps::actions;
using program_steps::declare_function;
using program_steps::declare_relation;
using program_steps::facts;
using program_steps::one_arg;
using program_steps::v;

namespace {

constexpr const char* kShapes = "SHAPE_COMPUTATION";

eqsat::Expr call_of(const char* op, eqsat::Expr args) {
  return engine_call("Call", eqsat::call(op), std::move(args));
}
eqsat::Expr two_args(eqsat::Expr a, eqsat::Expr b) {
  return engine_call("ConsExprs", std::move(a), one_arg(std::move(b)));
}
// The variable `a` is shared with the right-hand sides, so a rewrite drops `f` and keeps the
// collection mapped over.
eqsat::Expr mapped() { return call_of("PMap", two_args(v("f"), v("a"))); }
eqsat::Expr idx(eqsat::Expr j) { return engine_call("MkIdx", std::move(j)); }
// The addition is an engine term, so j + 1 is computed for each match of j.
eqsat::Expr next_idx() { return idx(engine_call("+", v("j"), eqsat::int_lit(1))); }
eqsat::Expr to_shape_tuple(eqsat::Expr i) {
  return engine_call("to_shape_tuple", std::move(i), v("sh"), v("e"));
}

// The facts shared by the rules over one position j of a dimension vector of expression e.
std::vector<eqsat::Fact> position_facts(const char* length_test) {
  // Nothing here ties e to sh, so a tuple can be entered for a pair that does not belong together;
  // the `type_of` fact in the `PShape` rewrite selects the matching pair. Callers pass `<` for a
  // position that holds a dimension and `>=` for one past the end.
  return facts(
      eqsat::fact(engine_call("universe_Expr", v("e"))),
      eqsat::fact_eq(v("sh"), engine_call("MkArrayDims", v("sh_base"))),
      eqsat::fact_eq(v("i"), idx(v("j"))),
      eqsat::fact(engine_call(length_test, v("j"), engine_call("vec-length", v("sh_base")))));
}

// The rewrites that see through a mapped array and read a dictionary's keys from its type.
std::vector<eqsat::Command> mapped_shape_commands() {
  std::vector<eqsat::Command> commands;
  const auto rewrite = [&commands](eqsat::Expr lhs, eqsat::Expr rhs,
                                   std::vector<eqsat::Fact> conditions = {}) {
    commands.push_back(
        eqsat::cmd_rewrite(kShapes, std::move(lhs), std::move(rhs), std::move(conditions)));
  };
  rewrite(call_of("PIndices", one_arg(mapped())), call_of("PIndices", one_arg(v("a"))));
  rewrite(call_of("PDictKeys", one_arg(mapped())), call_of("PDictKeys", one_arg(v("a"))));
  // Works together with the rewrite above: the keys of (PMap f d) become the keys of d, and if d
  // has type (TotalDictTy E (ElementOfTy S)) they become S. The type of the mapped term itself is
  // not needed.
  rewrite(call_of("PDictKeys", one_arg(v("a"))), v("key_set"),
          facts(eqsat::fact_eq(engine_call("type_of", v("a")),
                               engine_call("TotalDictTy", v("dict_elt"),
                                           engine_call("ElementOfTy", v("key_set"))))));
  rewrite(call_of("PShape", one_arg(mapped())), call_of("PShape", one_arg(v("a"))));
  rewrite(call_of("PLenAt", two_args(mapped(), v("i"))),
          call_of("PLenAt", two_args(v("a"), v("i"))));
  return commands;
}

// The rules over "to_shape_tuple" and "known": an array's shape as a tuple, one position at a
// time.
std::vector<eqsat::Command> shape_tuple_commands() {
  std::vector<eqsat::Command> commands;
  const auto rule = [&commands](const char* name, std::vector<eqsat::Fact> body,
                                std::vector<eqsat::Action> head) {
    commands.push_back(eqsat::cmd_rule(name, kShapes, std::move(body), std::move(head)));
  };
  // The empty body needs no match, so the positional rules get a first j even when no expression
  // mentions an index.
  rule("known-zero-idx", {},
       actions(eqsat::action_expr(engine_call("known", idx(eqsat::int_lit(0))))));
  // The tuple at index 0 is matched, not requested, so this rewrite waits until the rules below
  // have entered it. For an array with no dimensions the base case already holds at index 0, and
  // the shape becomes (Tuple (NilExprs)).
  commands.push_back(eqsat::cmd_rewrite(
      kShapes, call_of("PShape", one_arg(v("a"))), engine_call("Tuple", v("t")),
      facts(eqsat::fact_eq(v("sh"), engine_call("MkArrayDims", v("sh_base"))),
            eqsat::fact_eq(engine_call("type_of", v("a")),
                           engine_call("ArrayLikeTy", v("elt"), v("sh"), eqsat::bool_lit(false))),
            eqsat::fact_eq(
                v("t"), engine_call("to_shape_tuple", idx(eqsat::int_lit(0)), v("sh"), v("a"))))));
  rule("to-shape-tuple-base-case", position_facts(">="),
       actions(eqsat::action_set(to_shape_tuple(v("i")), eqsat::call("NilExprs"))));
  // The rules here do not query `known`; adding its row is what creates the `MkIdx` term the
  // others match. With two dimensions, j = 0 adds index 1 and j = 1 adds index 2, then 2 < 2 fails
  // and growth stops at the one extra position the base case needs.
  rule("known-idx-induction-step",
       facts(eqsat::fact_eq(v("i"), idx(v("j"))),
             eqsat::fact_eq(v("sh"), engine_call("MkArrayDims", v("sh_base"))),
             eqsat::fact(engine_call("<", v("j"), engine_call("vec-length", v("sh_base"))))),
       actions(eqsat::action_expr(engine_call("known", next_idx()))));
  const auto dimension_is = [](eqsat::Expr dim) {
    return eqsat::fact_eq(engine_call("vec-get", v("sh_base"), v("j")), std::move(dim));
  };
  // Requiring the tuple at j + 1 makes the cons rules run from the back. For dimensions [Fixed
  // (RangeNatTy n), InferredFromData], index 2 gives the empty list, index 1 gives (len) and index
  // 0 gives (n, len).
  const auto rest = [] { return eqsat::fact_eq(v("t"), to_shape_tuple(next_idx())); };
  std::vector<eqsat::Fact> fixed = position_facts("<");
  fixed.push_back(dimension_is(engine_call("Fixed", engine_call("RangeNatTy", v("n")))));
  fixed.push_back(rest());
  rule(
      "to-shape-tuple-cons-fixed", std::move(fixed),
      actions(eqsat::action_set(to_shape_tuple(v("i")), engine_call("ConsExprs", v("n"), v("t")))));
  std::vector<eqsat::Fact> inferred = position_facts("<");
  inferred.push_back(dimension_is(eqsat::call("InferredFromData")));
  // j is an engine integer while `PLenAt` takes its axis as an expression, so it is converted and
  // wrapped as a `Scalar` to match the encoded form. Being in the body, the length term must
  // already exist for the rule to fire.
  inferred.push_back(eqsat::fact_eq(
      v("x"), call_of("PLenAt",
                      two_args(v("e"), engine_call("Scalar", f64_with_fin_ops_call_expr(engine_call(
                                                                 "to-f64", v("j"))))))));
  inferred.push_back(rest());
  rule(
      "to-shape-tuple-cons-inferred", std::move(inferred),
      actions(eqsat::action_set(to_shape_tuple(v("i")), engine_call("ConsExprs", v("x"), v("t")))));
  return commands;
}

}  // namespace

std::string sort_name_exprs() { return "Exprs"; }
std::string sort_name_array_dims() { return "ArrayDims"; }

Declared build_shape_computation_rules(eqsat::EGraph& g) {
  if (auto r = declared(ensure_ruleset(g, kShapes)); !r) return r;
  if (auto r = declared(g.add_rule_builder(kShapes, {}, &mapped_shape_commands)); !r) return r;
  // With the merge `new`, a later value for the same index, shape and expression takes the place
  // of the earlier one.
  if (auto r = declare_function(g, "to_shape_tuple",
                                {sort_name_idx(), sort_name_array_dims(), sort_name_expr()},
                                sort_name_exprs(), v("new"));
      !r)
    return r;
  if (auto r = declare_relation(g, "known", {sort_name_idx()}); !r) return r;
  return declared(g.add_rule_builder(kShapes, {}, &shape_tuple_commands));
}

}  // namespace bq::egraph
