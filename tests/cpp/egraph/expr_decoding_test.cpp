/*
 * Checks how engine terms are read back into expressions, types, conditions and leaf values,
 * mostly through the messages of malformed terms. Each term is written as text, parsed into a DAG
 * and handed to a reader, and the outcome is compared with a message built by `arity` or
 * `unexpected`. Since only the first error is returned, these tests also fix the order in which
 * the readers look at a term.
 */
#include <gtest/gtest.h>

#include <functional>

#include "diagnostics/records/egglog_conversion_error.h"
#include "egraph/expr_decoding.h"
#include "egraph/leaf_terms.h"
#include "egraph/list_terms.h"
#include "support/debug_writer.h"
#include "term_fixtures.h"

namespace {

using namespace bq::egraph;
using namespace bq::egraph::testing;

// The message of the first error that reading `text` with `read` meets, or "ok".
template <class T>
std::string outcome(Converted<T> (*read)(const eqsat::TermDag&, eqsat::TermId), const char* text) {
  TextTerm t = term_of(text);
  // The value read is dropped, so "ok" says only that the reader accepted the term, not that it
  // produced the right record.
  auto r = read(t.dag, t.root);
  return r ? "ok" : bq::diagnostics::egglog_conversion_error_message(r.error());
}

// `node` is the name used in the message, which can differ from the constructor in the term: a bad
// MkNonce is reported as Nonce, and a bad BoolTy as Bool.
std::string arity(const char* node, int expected, int actual) {
  return "Internal error: arity mismatch in the e-graph engine: term `" + std::string(node) +
         "` expects " + std::to_string(expected) + " arguments, got " + std::to_string(actual) +
         ".";
}
// `actual` is the printed form of the offending term and must match it character for character,
// including its quotes and parentheses.
std::string unexpected(const char* expected, const char* actual) {
  return "Internal error: unexpected term in the e-graph engine: expected " +
         std::string(expected) + ", got `" + std::string(actual) + "`.";
}

TEST(ExprDecoding, ErrorsOfExpressions) {
  // The two readers differ at the extension positions: the plain one expects NoExt there and
  // accepts no Ext node, while the LaTeX one reads hints, styles, set kinds and text.
  auto plain = engine_term_to_bq_expr;
  auto latex = engine_term_to_bq_expr_latex;
  EXPECT_EQ(outcome(plain, "(Nothing x)"), arity("Nothing", 0, 1));
  EXPECT_EQ(outcome(plain, "(Nothing)"), "ok");
  // Arity is checked before any child is read.
  EXPECT_EQ(outcome(plain, "(Bin 1 2 3 4)"), arity("Bin", 3, 4));
  // Constructor names are case sensitive, and an unknown one is reported with the whole term, not
  // just its head.
  EXPECT_EQ(outcome(plain, "(bin (FVar \"a\") (BAdd) (FVar \"b\"))"),
            unexpected("BQExpr", "(bin (FVar \"a\") (BAdd) (FVar \"b\"))"));
  EXPECT_EQ(outcome(plain, "42"), unexpected("BQExpr", "42"));
  EXPECT_EQ(outcome(plain, "(Ext \"x\")"), unexpected("VarCantHappen", "some term"));
  // The argument count is checked even for a node that the plain reader can never accept, so two
  // arguments give an arity error and one gives the VarCantHappen error.
  EXPECT_EQ(outcome(plain, "(Ext 1 2)"), arity("Ext", 1, 2));
  EXPECT_EQ(outcome(latex, "(Ext 1)"), unexpected("LaTeX literal", "1"));
  // The first failing child, left to right.
  EXPECT_EQ(outcome(plain, "(App (Nothing) (Str 3))"), unexpected("string literal", "3"));
  // The same term is read both ways: its last child is a LaTeX hint, which the plain reader
  // refuses because it wants NoExt there.
  EXPECT_EQ(outcome(plain, "(Fold (Sum) (NilConditions) (Nothing) (FoldRangeHint_none))"),
            unexpected("NoExt", "(FoldRangeHint_none)"));
  EXPECT_EQ(outcome(latex, "(Fold (Sum) (NilConditions) (Nothing) (FoldRangeHint_none))"), "ok");
  // NaN is refused as a number, so a decoded Scalar cannot hold it.
  EXPECT_EQ(outcome(plain, "(Scalar (f64_with_fin_f64_ops NaN))"), unexpected("a number", "NaN"));
  EXPECT_EQ(outcome(plain, "(Call (PShape) (NilExprs))"), "ok");
  // The nonce is a nested term with its own arity, so leaving out its number is reported as Nonce,
  // while leaving out the whole nonce is reported as Var.
  EXPECT_EQ(outcome(plain, "(Var (MkVar \"x\" 0 (MkNonce)))"), arity("Nonce", 1, 0));
  EXPECT_EQ(outcome(plain, "(Var (MkVar \"x\" 0))"), arity("Var", 3, 2));
}

TEST(ExprDecoding, ErrorsOfTypesConditionsEntriesAndHints) {
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(BoolTy (BoolTy))"), arity("Bool", 0, 1));
  // Bool is the constructor of an expression; the type is spelled BoolTy, so the type reader does
  // not know this term.
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(Bool true)"), unexpected("BQType", "(Bool true)"));
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(TupleTy)"), arity("Tuple", 1, 0));
  // The kind comes first and the stage second. With the two swapped, the first child already
  // fails, and Natural is never reported.
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(ScalarTy (Static) (Natural))"),
            unexpected("ScalarKind", "(Static)"));
  // The optional readers match name and argument count together, so a wrong count is an unexpected
  // term here and not an arity mismatch. The hint reader below does the same.
  EXPECT_EQ(outcome(engine_term_to_optional_type, "(OptionalType_some)"),
            unexpected("Option<BQType>", "(OptionalType_some)"));
  EXPECT_EQ(outcome(engine_term_to_fold_range_hint, "(FoldRangeHint_none (Sub))"),
            unexpected("Option<Vec<ArrayDim>>", "(FoldRangeHint_none (Sub))"));
  EXPECT_EQ(outcome(engine_term_to_bq_expr_pair, "(MkBQExprPair (Nothing) (Nothing) (Nothing))"),
            arity("BQExprPair", 2, 3));
  EXPECT_EQ(outcome(engine_term_to_condition, "(Let (Nothing))"), arity("Let", 2, 1));
  // The extension child is read as well: MkNoExt must be empty, and its error is returned through
  // the condition.
  EXPECT_EQ(outcome(engine_term_to_condition, "(BelongTo (Nothing) (Nothing) (MkNoExt 1))"),
            arity("NoExt", 0, 1));
  EXPECT_EQ(outcome(engine_term_to_array_dim, "(Fixed)"), arity("Fixed", 1, 0));
  // Lists: the container readers name "Vec" and print the whole list term.
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(TupleTy (MkTypes (vec-empty (BoolTy))))"),
            unexpected("Vec", "(MkTypes (vec-empty (BoolTy)))"));
  // A well-formed list of another sort is refused too, so the wrapper's name matters even when the
  // vector inside is empty.
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(TupleTy (MkStrs (vec-empty)))"),
            unexpected("Vec", "(MkStrs (vec-empty))"));
  EXPECT_EQ(outcome(engine_term_to_bq_type, "(TupleTy (MkTypes))"), unexpected("Vec", "(MkTypes)"));
  // Cons lists print only the malformed tail.
  EXPECT_EQ(outcome(engine_term_to_bq_expr,
                    "(Tuple (ConsExprs (Nothing) (ConsExprs (Nothing) (NilConditions))))"),
            unexpected("Exprs", "(NilConditions)"));
  EXPECT_EQ(outcome(engine_term_to_bq_expr, "(Tuple (ConsExprs (Nothing)))"),
            arity("ConsExprs", 2, 1));
  // The terminator's arity is checked like that of any other node, so a NilExprs with an argument
  // does not end the list quietly.
  EXPECT_EQ(outcome(engine_term_to_bq_expr, "(Tuple (NilExprs (Nothing)))"),
            arity("NilExprs", 0, 1));
  // An element's error comes before a malformed terminator.
  EXPECT_EQ(outcome(engine_term_to_bq_expr,
                    "(List (ConsExprs (Nothing) (ConsExprs (Str 1) (NilConditions))))"),
            unexpected("string literal", "1"));
}

TEST(ExprDecoding, PayloadsOfTheLatexExtension) {
  TextTerm t = term_of(
      "(Fold (Min) (ConsConditions (BelongTo (Nothing) (Nothing) (SNatural)) (NilConditions)) "
      "(Ext \"\\\\alpha\") (FoldRangeHint_some (MkArrayDims (vec-of (InferredFromData)))))");
  // Reads three extension positions in one term: the fold's hint, the condition's set kind and the
  // Ext node's text.
  auto e = engine_term_to_bq_expr_latex(t.dag, t.root);
  ASSERT_TRUE(e);
  const auto& fold = std::get<LE::Fold>(e->node);
  ASSERT_TRUE(fold.ext->dims);
  EXPECT_EQ(fold.ext->dims->size(), 1u);
  const auto& cond = std::get<Condition<L>::BelongTo>(fold.conditions.at(0).node);
  EXPECT_EQ(*cond.ext, bq::ast::SetKind::Natural);
  const auto& ext = std::get<LE::Ext>(fold.body->node);
  // Two layers of escaping are undone: the C++ literal gives the term text two backslashes, and
  // reading the string leaves one. The payload stays a Raw node and is not parsed into a LaTeX
  // command.
  EXPECT_EQ(*ext.payload, (bq::ast::LatexNode{bq::ast::LatexNode::Raw{"\\alpha"}}));
}

TEST(ExprDecoding, ASharedSubtermGivesSeparateEqualCopies) {
  eqsat::TermDag dag;
  eqsat::TermId x = dag.add_app("FVar", {dag.add_lit(std::string("x"))});
  // The same term id is used for both operands, so the DAG holds x once although the expression
  // has it twice.
  eqsat::TermId root = dag.add_app("Bin", {x, dag.add_app("BMul", {}), x});
  auto e = engine_term_to_bq_expr(dag, root);
  ASSERT_TRUE(e);
  const auto& b = std::get<PE::Bin>(e->node);
  EXPECT_EQ(*b.lhs, *b.rhs);
  // Compares addresses: the operands are equal in value but are distinct objects.
  EXPECT_NE(&*b.lhs, &*b.rhs);
}

TEST(LeafTerms, ReadersAcceptTheirKindAndDescribeTheRest) {
  EXPECT_EQ(outcome(decode_bool_term, "1"), unexpected("bool literal", "1"));
  EXPECT_EQ(outcome(decode_int_literal_term, "true"), unexpected("int literal", "true"));
  EXPECT_EQ(outcome(decode_string_term, "v"), unexpected("string literal", "v"));
  EXPECT_EQ(outcome(decode_symbol_term, "v"), unexpected("string literal", "v"));
  EXPECT_EQ(outcome(decode_overloaded_fold_op_term, "(Sum 1)"), arity("Sum", 0, 1));
  // The lower-case name is no fold operator, whereas Sum with an argument is recognised and fails
  // on its arity.
  EXPECT_EQ(outcome(decode_overloaded_fold_op_term, "(sum)"),
            unexpected("OverloadedFoldOp", "(sum)"));
  // A string literal that spells the name is not the constructor term (Static).
  EXPECT_EQ(outcome(decode_stage_term, "\"Static\""), unexpected("Stage", "\"Static\""));
  EXPECT_EQ(outcome(decode_no_ext_term, "(MkNoExt 1 2)"), arity("NoExt", 0, 2));
  EXPECT_EQ(outcome(decode_no_ext_term, "(NoExt)"), unexpected("NoExt", "(NoExt)"));
  EXPECT_EQ(outcome(engine_term_to_var, "(MkVar \"x\" true (MkNonce 0))"),
            unexpected("int literal", "true"));
  TextTerm minus_one = term_of("-1");
  // This reader gives the literal as an unsigned 64-bit number, so -1 wraps to the largest value.
  EXPECT_EQ(*decode_int_literal_term_2(minus_one.dag, minus_one.root), UINT64_MAX);
  TextTerm well_formed = term_of("(MkNoExt)");
  // This function returns an error and never a value, even for a well-formed term, and its message
  // says "some term" instead of printing it.
  EXPECT_EQ(bq::diagnostics::egglog_conversion_error_message(
                decode_var_cant_happen_term(well_formed.dag, well_formed.root)),
            unexpected("VarCantHappen", "some term"));
}

}  // namespace
