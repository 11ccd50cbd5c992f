/*
 * Builds the two ordered declaration sequences, one per universe, and runs them on fresh engine
 * instances. A creation goes through new_universe_egraph, which sets the engine's callbacks and
 * the float sort, then has declare_vocabulary run the steps that universe_declaration_steps
 * answers. Those lists are function-local statics handed out by const reference, so they are
 * shared between instances and stay valid for the life of the process. Steps refer to sorts by
 * name, which makes their order part of the contract. Errors travel back as values, and a creation
 * that fails drops its half-declared instance.
 */
#include "egraph/universe.h"

#include <utility>

#include "egraph/finite_float.h"
#include "egraph/vocabulary_table.h"
#include "support/fast_roads.h"

namespace bq::egraph {

namespace {

using VT = VocabularyType;

std::vector<DeclarationStep> expression_steps() {
  constexpr Universe U = Universe::Expression;
  std::vector<DeclarationStep> s;
  // Every sort first; a vector-encoded list sort after its element sort.
  for (const char* name : {"Variable", "Comprehension", "Condition", "Conditions", "PrimOp",
                           "FoldOp", "BinOp", "SubscriptStyle"})
    s.push_back(plain_sort_step(name));
  s.push_back(vector_list_sort_step("SubscriptStyles", "SubscriptStyle"));
  s.push_back(vector_list_sort_step("Strs", "String"));
  s.push_back(plain_sort_step("Type"));
  s.push_back(vector_list_sort_step("Types", "Type"));
  for (const char* name : {"OptionalType", "Nonce", "Idx", "Expr", "Exprs", "ExprPair"})
    s.push_back(plain_sort_step(name));
  s.push_back(vector_list_sort_step("ExprPairs", "ExprPair"));
  for (const char* name : {"SetKind", "ScalarKind", "Stage", "ArrayDim"})
    s.push_back(plain_sort_step(name));
  s.push_back(vector_list_sort_step("ArrayDims", "ArrayDim"));
  s.push_back(plain_sort_step("FoldRangeHint"));
  // Then constructors, relations, rules and cost tables.
  s.push_back(struct_constructor_step(U, VT::Var));
  s.push_back(var_cost_table_step());
  s.push_back(struct_constructor_step(U, VT::Comprehension));
  s.push_back(variants_step(U, VT::Condition));
  // Extends the step just pushed, through s.back(), so it has to follow its variants_step
  // directly; a push in between would put the relation and its rules on the wrong step.
  append_universe_relation(s.back(), VT::Condition);
  s.push_back(condition_cost_tables_step(U));
  // Conditions is a plain sort made into a list by recursion, with a nil and a cons constructor,
  // unlike Strs or Types, whose constructor wraps a vector container.
  s.push_back(cons_list_constructors_step("Condition", "Conditions"));
  s.push_back(variants_step(U, VT::MathPrimOp));
  s.push_back(variants_step(U, VT::OverloadedFoldOp));
  s.push_back(variants_step(U, VT::MathBinOp));
  s.push_back(variants_step(U, VT::SubscriptStyle));
  s.push_back(container_constructor_step("SubscriptStyles"));
  s.push_back(container_constructor_step("Strs"));
  s.push_back(variants_step(U, VT::BQType));
  s.push_back(container_constructor_step("Types"));
  s.push_back(optional_type_constructors_step());
  s.push_back(struct_constructor_step(U, VT::Nonce));
  s.push_back(struct_constructor_step(U, VT::Idx));
  s.push_back(variants_step(U, VT::BQExpr));
  append_universe_relation(s.back(), VT::BQExpr);
  s.push_back(expr_cost_tables_step(U));
  s.push_back(cons_list_constructors_step("Expr", "Exprs"));
  s.push_back(struct_constructor_step(U, VT::BQExprPair));
  s.push_back(container_constructor_step("ExprPairs"));
  s.push_back(variants_step(U, VT::SetKind));
  s.push_back(variants_step(U, VT::ScalarKind));
  s.push_back(variants_step(U, VT::Stage));
  s.push_back(variants_step(U, VT::ArrayDim));
  s.push_back(container_constructor_step("ArrayDims"));
  s.push_back(fold_range_hint_constructors_step());
  return s;
}

}  // namespace

// The sorts come first because the types refer to each other in cycles: the constructor Sig of
// Expr takes a Type, while RangeNatTy of Type takes an Expr. The order and content of this list
// are mirrored row by row in kSteps and kCommands, so a change here needs the same change there.
std::vector<DeclarationStep> detection_steps_from_definitions() {
  constexpr Universe U = Universe::Detection;
  std::vector<DeclarationStep> s;
  for (const char* name :
       {"Variable", "Comprehension", "Condition", "Conditions", "PrimOp", "FoldOp", "BinOp"})
    s.push_back(plain_sort_step(name));
  // Two commands in one step: the container sort Strs_Base, a Vec of String, and then the plain
  // sort Strs that the constructor MkStrs builds from it.
  s.push_back(vector_list_sort_step("Strs", "String"));
  s.push_back(plain_sort_step("Type"));
  s.push_back(vector_list_sort_step("Types", "Type"));
  // VarCantHappen gets no constructor below, yet has to be declared: cost_table_Ext takes it as
  // its input.
  for (const char* name : {"OptionalType", "NoExt", "Nonce", "Idx", "VarCantHappen",
                           "ConstraintDomain", "ConstraintSource"})
    s.push_back(plain_sort_step(name));
  // A set sort is the container itself, one command with no base sort, so no
  // container_constructor_step for it follows below.
  s.push_back(set_sort_step("ConstraintSources", "ConstraintSource"));
  for (const char* name : {"ConstraintInstance", "ConstraintInstances", "ConstraintHint",
                           "Variables", "Expr", "Exprs", "ExprPair"})
    s.push_back(plain_sort_step(name));
  s.push_back(vector_list_sort_step("ExprPairs", "ExprPair"));
  for (const char* name : {"ScalarKind", "Stage", "ArrayDim"}) s.push_back(plain_sort_step(name));
  s.push_back(vector_list_sort_step("ArrayDims", "ArrayDim"));
  s.push_back(struct_constructor_step(U, VT::Var));
  s.push_back(var_cost_table_step());
  s.push_back(struct_constructor_step(U, VT::Comprehension));
  s.push_back(variants_step(U, VT::Condition));
  append_universe_relation(s.back(), VT::Condition);
  s.push_back(condition_cost_tables_step(U));
  s.push_back(cons_list_constructors_step("Condition", "Conditions"));
  s.push_back(variants_step(U, VT::MathPrimOp));
  s.push_back(variants_step(U, VT::OverloadedFoldOp));
  s.push_back(variants_step(U, VT::MathBinOp));
  s.push_back(container_constructor_step("Strs"));
  s.push_back(variants_step(U, VT::BQType));
  s.push_back(container_constructor_step("Types"));
  s.push_back(optional_type_constructors_step());
  // BelongTo already names NoExt as an input several steps earlier; that works because a signature
  // needs the sort, not its constructors.
  s.push_back(struct_constructor_step(U, VT::NoExt));
  s.push_back(struct_constructor_step(U, VT::Nonce));
  s.push_back(struct_constructor_step(U, VT::Idx));
  s.push_back(variants_step(U, VT::ConstraintDomain));
  s.push_back(struct_constructor_step(U, VT::ConstraintSource));
  s.push_back(struct_constructor_step(U, VT::ConstraintInstance));
  s.push_back(variants_step(U, VT::ConstraintInstances));
  s.push_back(variants_step(U, VT::ConstraintHint));
  s.push_back(variants_step(U, VT::Variables));
  s.push_back(variants_step(U, VT::BQExpr));
  append_universe_relation(s.back(), VT::BQExpr);
  s.push_back(expr_cost_tables_step(U));
  s.push_back(cons_list_constructors_step("Expr", "Exprs"));
  s.push_back(struct_constructor_step(U, VT::BQExprPair));
  s.push_back(container_constructor_step("ExprPairs"));
  s.push_back(variants_step(U, VT::ScalarKind));
  s.push_back(variants_step(U, VT::Stage));
  s.push_back(variants_step(U, VT::ArrayDim));
  s.push_back(container_constructor_step("ArrayDims"));
  return s;
}

// Each list sits in its own static, built once even when several threads make the first call
// together.
const std::vector<DeclarationStep>& universe_declaration_steps(Universe universe) {
  // Each prepared on its first use: a process that detects constraints may never refine LaTeX.
  if (universe == Universe::Expression) {
    static const std::vector<DeclarationStep> expression = expression_steps();
    return expression;
  }
  // The switch is read on every call, and the two detection lists have separate statics, so a call
  // gets the list of the road chosen at that moment.
  if (support::fast_road(support::FastRoad::kVocabularyTable)) {
    static const std::vector<DeclarationStep> table = detection_steps_from_table();
    return table;
  }
  static const std::vector<DeclarationStep> detection = detection_steps_from_definitions();
  return detection;
}

// Runs the steps strictly in order. A failure is returned at once, and the declarations made by
// the steps before it are not undone here.
Declared declare_vocabulary(eqsat::EGraph& egraph, Universe universe) {
  for (const DeclarationStep& step : universe_declaration_steps(universe))
    if (auto r = run_declaration_step(egraph, step); !r) return r;
  return {};
}

Declared declare_expression_vocabulary(eqsat::EGraph& egraph) {
  return declare_vocabulary(egraph, Universe::Expression);
}

Declared declare_detection_vocabulary(eqsat::EGraph& egraph) {
  return declare_vocabulary(egraph, Universe::Detection);
}

Converted<eqsat::EGraph> new_universe_egraph(Universe universe, bool rules_put_off) {
  eqsat::EGraph egraph = eqsat::EGraph::extended();
  egraph.set_interrupt_check(&engine_stop_requested);
  egraph.set_leftover_release(&release_engine_leftover);
  // Has to come before the vocabulary: the constructor Scalar takes this float sort, and no step
  // of the sequence declares it.
  if (auto r = register_f64_with_fin_ops_sort(egraph); !r)
    return std::unexpected(std::move(r.error()));
  egraph.set_deferred_rule_compiles(rules_put_off);
  if (auto r = declare_vocabulary(egraph, universe); !r)
    return std::unexpected(std::move(r.error()));
  // Ends the deferral with the vocabulary, so rules that a caller adds later are not put off by
  // this setting. The error return above skips it, which has no effect, as the instance is
  // discarded there.
  egraph.set_deferred_rule_compiles(false);
  return egraph;
}

Converted<eqsat::EGraph> new_expr_universe_egraph() {
  return new_universe_egraph(Universe::Expression);
}
Converted<eqsat::EGraph> new_egraph_with_vocabulary(bool rules_put_off) {
  return new_universe_egraph(Universe::Detection, rules_put_off);
}

}  // namespace bq::egraph
