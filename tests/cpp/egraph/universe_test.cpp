/*
 * Pins down the Expression and Detection vocabularies, first as data and then in running engines.
 * The early tests flatten the prepared declaration steps into text through signature and
 * declared_in and compare it with strings pieced together from shared fragments, so a changed
 * name, argument sort, cost or order shows as a text difference. The later tests build real
 * instances and check which sorts they hold, how costs decide extraction, how the universe rules
 * fill their relations, and how refused declarations and interrupts come back as errors.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <utility>
#include <variant>

#include "egraph/conversion.h"
#include "egraph/universe.h"
#include "eqsat/printer.h"
#include "support/interrupt.h"

namespace {

using namespace bq::egraph;
using eqsat::Command;

// The cost is tested for presence, not for value, so a cost of 0 is still written: BIntersect
// gives "BIntersect() BinOp 0" while BAdd, which has none, gives "BAdd() BinOp". A relation has no
// output sort and keeps the space after the bracket, which the expected relation text below relies
// on.
std::string signature(const Command& c) {
  std::string out = c.name + "(";
  for (std::size_t i = 0; i < c.inputs.size(); ++i) out += (i ? " " : "") + c.inputs[i];
  out += ") " + c.output;
  if (c.cost) out += " " + std::to_string(*c.cost);
  return out;
}

// The prepared commands of one kind, one signature per line.
std::string declared_in(Universe u, Command::Kind kind) {
  std::string out;
  // Steps and the commands inside them are read in order, so the expected strings fix the
  // declaration order as well as the content. Rules that a step offers through universe_rules are
  // not in commands and do not appear here.
  for (const DeclarationStep& step : universe_declaration_steps(u))
    for (const Command& c : step.commands)
      if (c.kind == kind) out += signature(c) + "\n";
  return out;
}

// Both universes declare these operators alike and in this order. Only BIntersect and BUnion carry
// an explicit cost, 0, which CostsSteerExtraction uses to see BIntersect preferred to BAdd.
const char* kPrimOps =
    "PShape() PrimOp\nPLenAt() PrimOp\nPSum() PrimOp\nPProd() PrimOp\nPRoll() PrimOp\n"
    "PRows() PrimOp\nPIndices() PrimOp\nPMax() PrimOp\nPMin() PrimOp\nPNeg() PrimOp\n"
    "PAbs() PrimOp\nPSqrt() PrimOp\nPSin() PrimOp\nPCos() PrimOp\nPTan() PrimOp\n"
    "PAsin() PrimOp\nPAcos() PrimOp\nPAtan() PrimOp\nPSinh() PrimOp\nPCosh() PrimOp\n"
    "PTanh() PrimOp\nPAsinh() PrimOp\nPAcosh() PrimOp\nPAtanh() PrimOp\nPExp() PrimOp\n"
    "PLn() PrimOp\nPLog10() PrimOp\nPLog2() PrimOp\nPCeil() PrimOp\nPFloor() PrimOp\n"
    "PNot() PrimOp\nPIterCategoryLabels() PrimOp\nPCategoryLabelCount() PrimOp\n"
    "PStream() PrimOp\nPUnique() PrimOp\nPEnumerate() PrimOp\nPNDEnumerate() PrimOp\n"
    "PMap() PrimOp\nPFlatMap() PrimOp\nPFilter() PrimOp\nPGenArray() PrimOp\n"
    "PGenDict() PrimOp\nPRange() PrimOp\nPDictKeys() PrimOp\nPDictValues() PrimOp\n"
    "PDictItems() PrimOp\n"
    "Sum() FoldOp\nProd() FoldOp\nMin() FoldOp\nMax() FoldOp\n"
    "BAdd() BinOp\nBSub() BinOp\nBMul() BinOp\nBDiv() BinOp\nBRem() BinOp\nBPow() BinOp\n"
    "BMax() BinOp\nBMin() BinOp\nBAnd() BinOp\nBOr() BinOp\nBXor() BinOp\nBDiff() BinOp\n"
    "BIntersect() BinOp 0\nBUnion() BinOp 0\nBEql() BinOp\nBNeq() BinOp\nBLt() BinOp\n"
    "BLeq() BinOp\nBGt() BinOp\nBGeq() BinOp\n";

// Shared by both universes, but what follows differs: Detection goes on with MkNoExt, Expression
// with MkNonce.
const char* kTypes =
    "BoolTy() Type\nStringTy() Type\nLiteralStringTy(Strs) Type\nCategoryLabelTy(String) Type\n"
    "ScalarTy(ScalarKind Stage) Type\nRangeNatTy(Expr) Type\nElementOfTy(Expr) Type\n"
    "ArrayLikeTy(Type ArrayDims bool) Type\nTotalDictTy(Type Type) Type\n"
    "PartialDictTy(Type Type) Type\nTupleTy(Types) Type\nStreamTy(Type) Type\n"
    "ArrowTy(Type Type) Type\nComparisonTy(Type Type) Type\nBottomTy() Type\nSliceTy() Type\n"
    "OtherTy(String) Type\nMkTypes(Types_Base) Types\n"
    "OptionalType_none() OptionalType\nOptionalType_some(Type) OptionalType\n";

// The Expr constructors with the payload sorts of fold, subscript and extension nodes.
std::string expr_constructors(const char* fold, const char* subscript, const char* ext) {
  // The three parameters are the only places where the Expr constructors of the two universes
  // differ. Fold and TensorFold take the same fold payload, so FoldRangeHint gives "Fold(FoldOp
  // Conditions Expr FoldRangeHint) Expr" and a TensorFold line ending in the same sort.
  std::ostringstream o;
  o << "Var(Variable) Expr\nFVar(String) Expr\nScalar(F64WithFinF64Ops) Expr\nStr(String) Expr\n"
       "Bool(bool) Expr\nNothing() Expr\nTuple(Exprs) Expr\nList(Exprs) Expr\nDict(ExprPairs) "
       "Expr\n"
       "SetComprehension(Expr Conditions) Expr\nSlice(Expr Expr Expr) Expr\nCall(PrimOp Exprs) "
       "Expr\n"
    << "Fold(FoldOp Conditions Expr " << fold << ") Expr\n"
    << "TensorFold(FoldOp Expr Exprs " << fold << ") Expr\n"
    << "Bin(Expr BinOp Expr) Expr\nLam(Expr Expr OptionalType) Expr\nApp(Expr Expr) Expr\n"
    << "Subscript(Expr Exprs " << subscript << ") Expr\nSig(Type Expr) Expr\n"
    << "Ext(" << ext << ") Expr\n"
    << "NilExprs() Exprs\nConsExprs(Expr Exprs) Exprs\n"
    << "MkBQExprPair(Expr Expr) ExprPair\nMkExprPairs(ExprPairs_Base) ExprPairs\n";
  return o.str();
}

// belong_to is the sort of the third argument of BelongTo: NoExt for Detection, SetKind for
// Expression.
std::string head(const char* belong_to) {
  return std::string(
             "MkVar(String i64 Nonce) Variable\nMkComprehension(Expr Conditions) Comprehension\n"
             "Let(Expr Expr) Condition 100\nBelongTo(Expr Expr ") +
         belong_to +
         ") Condition\nSuchThat(Expr) Condition\n"
         "NilConditions() Conditions\nConsConditions(Condition Conditions) Conditions\n";
}

// Detection ends with this block. Expression has its SetKind constructors just before it and the
// FoldRangeHint ones after it.
const char* kTail =
    "Binary() ScalarKind\nNatural() ScalarKind\nInteger() ScalarKind\nFloat() ScalarKind\n"
    "Static() Stage\nDynamic() Stage\n"
    "InferredFromData() ArrayDim\nFixed(Type) ArrayDim\nAtMost(Type) ArrayDim\n"
    "MkArrayDims(ArrayDims_Base) ArrayDims\n";

// The order of the fragments is part of the test: swapping two of them fails even if the same
// constructors are declared. The constraint constructors stand between MkIdx and the Expr block.
TEST(Universe, ConstructorsOfTheDetectionUniverse) {
  std::string expected =
      head("NoExt") + kPrimOps + "MkStrs(Strs_Base) Strs\n" + kTypes + "MkNoExt() NoExt\n" +
      "MkNonce(i64) Nonce\nMkIdx(i64) Idx\n"
      "Single() ConstraintDomain\nFamily(Expr Expr) ConstraintDomain\n"
      "Instantiated(Exprs) ConstraintDomain\n"
      "MkConstraintSource(String ConstraintDomain) ConstraintSource\n"
      "MkConstraintInstance(String Exprs) ConstraintInstance\n"
      "ConstrsInstance(ConstraintInstance) ConstraintInstances\n"
      "ConstrsUnion(ConstraintInstances ConstraintInstances) ConstraintInstances\n"
      "ConstrsFamily(Conditions ConstraintInstances) ConstraintInstances\n"
      "ConstrsEmpty() ConstraintInstances\n"
      "OneHot(ConstraintSources Variables) ConstraintHint\n"
      "Sos1(ConstraintSources ConstraintInstances Variables) ConstraintHint\n"
      "VarsVar(String Exprs) Variables\nVarsFamily(Conditions Variables) Variables\n"
      "VarsStream(String) Variables\nVarsUnion(Variables Variables) Variables\n" +
      expr_constructors("NoExt", "NoExt", "NoExt") + kTail;
  EXPECT_EQ(declared_in(Universe::Detection, Command::Kind::Constructor), expected);
}

// Ext takes a String here rather than NoExt. The explicit costs rank the alternatives within a
// sort: SNatural at 0 beats SGeneral at 10, and FoldRangeHint_some at 0 beats FoldRangeHint_none
// at 1000 unless its payload costs more than that.
TEST(Universe, ConstructorsOfTheExpressionUniverse) {
  std::string expected =
      head("SetKind") + kPrimOps +
      "Sub() SubscriptStyle\nSup() SubscriptStyle\nBracket() SubscriptStyle\nParens() "
      "SubscriptStyle\n"
      "MkSubscriptStyles(SubscriptStyles_Base) SubscriptStyles\nMkStrs(Strs_Base) Strs\n" +
      kTypes + "MkNonce(i64) Nonce\nMkIdx(i64) Idx\n" +
      expr_constructors("FoldRangeHint", "SubscriptStyles", "String") +
      "SGeneral() SetKind 10\nSNatural() SetKind 0\n" + kTail +
      "FoldRangeHint_none() FoldRangeHint 1000\nFoldRangeHint_some(ArrayDims) FoldRangeHint 0\n";
  EXPECT_EQ(declared_in(Universe::Expression, Command::Kind::Constructor), expected);
}

// One cost table for each constructor of Variable, Condition and Expr, taking the constructor's
// arguments and giving an i64. ext has to be passed on its own terms: Detection's table for Ext
// takes VarCantHappen although its Ext constructor takes NoExt. The other payloads are the same as
// in the constructors.
std::string cost_tables(const char* belong_to, const char* fold, const char* subscript,
                        const char* ext) {
  std::ostringstream o;
  o << "cost_table_MkVar(String i64 Nonce) i64\n"
    << "cost_table_Let(Expr Expr) i64\ncost_table_BelongTo(Expr Expr " << belong_to << ") i64\n"
    << "cost_table_SuchThat(Expr) i64\n"
    << "cost_table_Var(Variable) i64\ncost_table_FVar(String) i64\n"
       "cost_table_Scalar(F64WithFinF64Ops) i64\ncost_table_Str(String) i64\n"
       "cost_table_Bool(bool) i64\ncost_table_Nothing() i64\ncost_table_Tuple(Exprs) i64\n"
       "cost_table_List(Exprs) i64\ncost_table_Dict(ExprPairs) i64\n"
       "cost_table_SetComprehension(Expr Conditions) i64\ncost_table_Slice(Expr Expr Expr) i64\n"
       "cost_table_Call(PrimOp Exprs) i64\n"
    << "cost_table_Fold(FoldOp Conditions Expr " << fold << ") i64\n"
    << "cost_table_TensorFold(FoldOp Expr Exprs " << fold << ") i64\n"
    << "cost_table_Bin(Expr BinOp Expr) i64\ncost_table_Lam(Expr Expr OptionalType) i64\n"
       "cost_table_App(Expr Expr) i64\n"
    << "cost_table_Subscript(Expr Exprs " << subscript << ") i64\ncost_table_Sig(Type Expr) i64\n"
    << "cost_table_Ext(" << ext << ") i64\n";
  return o.str();
}

TEST(Universe, CostTablesRelationsAndSorts) {
  EXPECT_EQ(declared_in(Universe::Detection, Command::Kind::Function),
            cost_tables("NoExt", "NoExt", "NoExt", "VarCantHappen"));
  EXPECT_EQ(declared_in(Universe::Expression, Command::Kind::Function),
            cost_tables("SetKind", "FoldRangeHint", "SubscriptStyles", "String"));
  for (Universe u : {Universe::Expression, Universe::Detection})
    EXPECT_EQ(declared_in(u, Command::Kind::Relation),
              "universe_Condition(Condition) \nuniverse_Expr(Expr) \n");
  for (Universe u : {Universe::Expression, Universe::Detection}) {
    std::vector<std::string> rules;
    // A step can carry rules as ready commands or behind the universe_rules function pointer,
    // which is null when there are none to build. Both are gathered in step order, so the indices
    // below do not depend on the form.
    for (const DeclarationStep& step : universe_declaration_steps(u)) {
      for (const Command& c : step.commands)
        if (c.kind == Command::Kind::Rule) rules.push_back(eqsat::to_string(c));
      if (step.universe_rules)
        for (const Command& c : step.universe_rules()) rules.push_back(eqsat::to_string(c));
    }
    // One rule for each constructor of Condition, 3 of them, and of Expr, 20, makes 23. The
    // Condition rules come first, so Var, the first Expr constructor, is at 3, Nothing, the sixth,
    // at 3 + 5 = 8, and Fold, the thirteenth, at 3 + 12 = 15. The ASSERT leaves the test on
    // another size, before an index could run past the end.
    ASSERT_EQ(rules.size(), 23u);
    EXPECT_EQ(rules[0],
              "(rule ((= t (Let ?_x0 ?_x1))) ((universe_Condition t)) :ruleset universe_rules)");
    EXPECT_EQ(rules[3], "(rule ((= t (Var ?_x0))) ((universe_Expr t)) :ruleset universe_rules)");
    EXPECT_EQ(rules[8], "(rule ((= t (Nothing))) ((universe_Expr t)) :ruleset universe_rules)");
    EXPECT_EQ(
        rules[15],
        "(rule ((= t (Fold ?_x0 ?_x1 ?_x2 ?_x3))) ((universe_Expr t)) :ruleset universe_rules)");
    EXPECT_EQ(rules[17],
              "(rule ((= t (Bin ?_x0 ?_x1 ?_x2))) ((universe_Expr t)) :ruleset universe_rules)");
  }
  // These counts change when a declaration is added as a step of its own, so they have to be
  // updated along with the expected strings.
  EXPECT_EQ(universe_declaration_steps(Universe::Expression).size(), 53u);
  EXPECT_EQ(universe_declaration_steps(Universe::Detection).size(), 61u);
}

TEST(Universe, InstancesHoldTheirVocabularyAndRefuseTheOtherUniversesTerms) {
  auto expr = new_expr_universe_egraph();
  auto det = new_egraph_with_vocabulary();
  ASSERT_TRUE(expr);
  ASSERT_TRUE(det);
  // The lists are checked against both instances, so a sort that leaks into the wrong universe
  // fails just as a missing one does. The streamed name tells which sort it was.
  for (const char* sort :
       {"Variable",   "Comprehension", "Condition", "Conditions", "PrimOp",          "FoldOp",
        "BinOp",      "Strs",          "Strs_Base", "Type",       "Types",           "OptionalType",
        "Nonce",      "Idx",           "Expr",      "Exprs",      "ExprPair",        "ExprPairs",
        "ScalarKind", "Stage",         "ArrayDim",  "ArrayDims",  "F64WithFinF64Ops"}) {
    EXPECT_TRUE(expr->sort_by_name(sort)) << sort;
    EXPECT_TRUE(det->sort_by_name(sort)) << sort;
  }
  for (const char* sort :
       {"SubscriptStyle", "SubscriptStyles", "SubscriptStyles_Base", "SetKind", "FoldRangeHint"}) {
    EXPECT_TRUE(expr->sort_by_name(sort)) << sort;
    EXPECT_FALSE(det->sort_by_name(sort)) << sort;
  }
  for (const char* sort :
       {"NoExt", "VarCantHappen", "ConstraintDomain", "ConstraintSource", "ConstraintSources",
        "ConstraintInstance", "ConstraintInstances", "ConstraintHint", "Variables"}) {
    EXPECT_FALSE(expr->sort_by_name(sort)) << sort;
    EXPECT_TRUE(det->sort_by_name(sort)) << sort;
  }
  // The engine of one universe does not know the constructors of the other, so a program that
  // names one is refused.
  EXPECT_FALSE(det->run_program_text("(SNatural)"));
  EXPECT_FALSE(det->run_program_text("(FoldRangeHint_none)"));
  EXPECT_FALSE(expr->run_program_text("(MkNoExt)"));
  // Payload sorts of each universe type-check in its Fold terms.
  EXPECT_TRUE(det->run_program_text("(Fold (Sum) (NilConditions) (Nothing) (MkNoExt))"));
  EXPECT_TRUE(
      expr->run_program_text("(Fold (Sum) (NilConditions) (Nothing) (FoldRangeHint_none))"));
  // ConstraintSources is a set container, so its value is written with set-of and not with a
  // constructor.
  EXPECT_TRUE(det->run_program_text(
      "(OneHot (set-of (MkConstraintSource \"c\" (Single))) (VarsStream \"x\"))"));
  // Two instances are independent.
  ASSERT_TRUE(det->run_program_text("(Nothing)"));
  auto other = new_egraph_with_vocabulary();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->table_size("Nothing"), 0u);
  // det already holds Nothing from the Fold term above, and an e-graph keeps equal terms once, so
  // running it again leaves a single row.
  EXPECT_EQ(det->table_size("Nothing"), 1u);
}

TEST(Universe, CostsSteerExtraction) {
  auto g = new_expr_universe_egraph();
  ASSERT_TRUE(g);
  // Each union puts a dear and a cheap term into one class, and extracting the dear one must
  // return the cheap one. Unions give no output, so the five results line up with the five
  // extracts.
  auto r = g->run_program_text(R"(
    (union (SGeneral) (SNatural))
    (union (FoldRangeHint_none) (FoldRangeHint_some (MkArrayDims (vec-empty))))
    (union (BIntersect) (BAdd))
    (extract (SGeneral)) (extract (FoldRangeHint_none)) (extract (BAdd))
    (extract (Let (Nothing) (Nothing))) (extract (SGeneral)))");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 5u);
  EXPECT_EQ((*r)[0].text, "(SNatural)");
  EXPECT_EQ((*r)[1].text, "(FoldRangeHint_some (MkArrayDims (vec-empty)))");
  EXPECT_EQ((*r)[2].text, "(BIntersect)");
  // Let costs 100 and each Nothing the default of 1, so 100 + 1 + 1 = 102.
  EXPECT_EQ((*r)[3].cost, 102u);
  // The class of SGeneral is extracted as SNatural, which costs 0 and has no arguments to add to
  // it.
  EXPECT_EQ((*r)[4].cost, 0u);
}

TEST(Universe, SaturatingTheUniverseRulesFillsTheRelations) {
  // With the rules put off, they are built and compiled by the run, on a copy as well.
  for (auto [u, put_off] :
       {std::pair{Universe::Expression, false}, std::pair{Universe::Detection, false},
        std::pair{Universe::Detection, true}}) {
    SCOPED_TRACE(put_off ? "rules put off" : "rules at once");
    auto prepared = new_universe_egraph(u, put_off);
    ASSERT_TRUE(prepared);
    // Running the clone shows that rules not yet built are carried over to it.
    auto g = std::optional<eqsat::EGraph>(prepared->clone());
    // The universe rules add relation rows for terms that exist and make no new terms, so saturate
    // comes to an end.
    auto r = g->run_program_text(R"(
      (Bin (Scalar (f64_with_fin_f64_ops 1.0)) (BAdd) (Var (MkVar "x" 0 (MkNonce 0))))
      (SetComprehension (Nothing) (ConsConditions (SuchThat (Bool true)) (NilConditions)))
      (run-schedule (saturate (run universe_rules))))");
    ASSERT_TRUE(r) << r.error().display();
    // The six Expr terms are Bin, Scalar, Var, SetComprehension, Nothing and Bool. BAdd, MkVar and
    // the Conditions list belong to other sorts and get no row, and SuchThat is the single
    // Condition.
    EXPECT_EQ(g->table_size("universe_Expr"), 6u);
    EXPECT_EQ(g->table_size("universe_Condition"), 1u);
    ASSERT_TRUE(g->run_program_text("(check (universe_Expr (Nothing)))"));
  }
}

TEST(Universe, AStepRefusedByTheEngineStopsTheSequenceWithItsText) {
  eqsat::EGraph g = eqsat::EGraph::extended();
  // Taking the name Idx beforehand makes the vocabulary's own declaration of it the step that
  // fails.
  ASSERT_TRUE(g.run_program_text("(sort Idx)"));
  auto r = declare_detection_vocabulary(g);
  ASSERT_FALSE(r);
  // get_if gives null when the error holds another alternative, so the ASSERT must come before e
  // is read.
  auto* e = std::get_if<ConversionError::EgglogError>(&r.error().value);
  ASSERT_NE(e, nullptr);
  // Declaring Idx once more by hand draws the same refusal from the engine, so its wording need
  // not be copied into the test.
  auto again = g.declare_sort("Idx");
  ASSERT_FALSE(again);
  EXPECT_EQ(e->text, again.error().display());
  // Steps before the refused one (14) ran, later ones did not.
  EXPECT_TRUE(g.sort_by_name("Nonce"));
  // Nothing is rolled back: g keeps the sorts of the steps that ran. VarCantHappen does belong to
  // Detection, so its absence shows that the sequence stopped.
  EXPECT_FALSE(g.sort_by_name("VarCantHappen"));
}

// A request to stop (Ctrl-C) ends a run that would go on for its whole iteration budget; the
// engine's error is no conversion error but the interrupt itself.
TEST(Universe, ARequestToStopEndsARunAsAnInterrupt) {
  auto g = new_expr_universe_egraph();
  ASSERT_TRUE(g);
  // Each match wraps an existing Next in one more, which is a new match in turn, so the rule never
  // saturates. The term (Next (Start)) is the seed; without it nothing would match and the run
  // would end by itself.
  ASSERT_TRUE(g->run_program_text(
      "(datatype Counter (Start) (Next Counter)) (rule ((= e (Next x))) ((Next e)))"
      "(Next (Start))"));
  // Raised before the run starts, so the test needs no second thread and no timing.
  bq::support::request_interrupt();  // no handler is installed here: flagged work stops
  auto run = g->run_program_text("(run-schedule (saturate (run)))");
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().kind, eqsat::Error::Kind::Interrupted);
  // For this kind the conversion throws instead of returning an error value.
  EXPECT_THROW(egglog_error_from_engine_error(run.error()), bq::support::Interrupted);
  // The request must be used up by now; left standing, it would stop the last run of this test as
  // well.
  EXPECT_FALSE(bq::support::interrupt_requested());
  // A run that is cut short must still leave the e-graph consistent, since the same instance goes
  // on being used.
  EXPECT_EQ(g->find_invariant_violation(), std::nullopt);
  // The limit of 3 iterations is needed because the Next rule would go on without end.
  auto again = g->run_program_text("(run 3)");
  EXPECT_TRUE(again) << again.error().display();
}

}  // namespace
