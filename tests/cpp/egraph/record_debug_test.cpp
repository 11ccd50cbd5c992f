/*
 * Pins the debug text of the records, in compact and indented form, and the agreement of their
 * hashes with equality. The text tests build small records by hand and compare the full output,
 * then print a deeply nested one to exercise the recursion. The hash tests cover the cases where
 * equality and hashing need care: signed zeros, nonces, copies and the order of items.
 */
#include <gtest/gtest.h>

#include "ast/deep_levels.h"
#include "egraph/record_debug.h"
#include "term_fixtures.h"

namespace {

using namespace bq::egraph;
using namespace bq::egraph::testing;
using bq::support::debug_string;
using bq::support::debug_string_alternate;

TEST(RecordDebug, Forms) {
  // Numbers print as floats, so 2 appears as 2.0.
  EXPECT_EQ(debug_string(num(2)), "Scalar(F64WithFinF64Ops(2.0))");
  EXPECT_EQ(debug_string(PE{PE::Nothing{}}), "Nothing");
  // Suffix and nonce are printed even when zero, so variables that differ only in their nonce can
  // be told apart in the output.
  EXPECT_EQ(debug_string(pvar("x")), "Var(Var { name: \"x\", suffix: 0, nonce: Nonce(0) })");
  EXPECT_EQ(debug_string(PT{PT::Scalar{bq::ast::ScalarKind::Natural, bq::ast::Stage::Static}}),
            "Scalar { kind: Natural, mode: Static }");
  EXPECT_EQ(debug_string(bin(MathBinOp::Add, fvar("a"), num(1.5))),
            "Bin { lhs: FVar(\"a\"), operator: Add, rhs: Scalar(F64WithFinF64Ops(1.5)) }");
  EXPECT_EQ(debug_string(PE{PE::Lam{pvar("i", 1, -2), num(0), OptionalBQType<P>{}}}),
            "Lam { pattern: Var(Var { name: \"i\", suffix: 1, nonce: Nonce(-2) }), body: "
            "Scalar(F64WithFinF64Ops(0.0)), type_hint: OptionalBQType(None) }");
  EXPECT_EQ(debug_string(PE{PE::Fold{
                bq::ast::OverloadedFoldOp::Sum,
                {Condition<P>{Condition<P>::BelongTo{fvar("i"), fvar("S"), bq::ast::NoExt{}}}},
                fvar("i"),
                bq::ast::NoExt{}}}),
            "Fold { operator: Sum, conditions: [BelongTo { element: FVar(\"i\"), set: FVar(\"S\"), "
            "ext: NoExt }], body: FVar(\"i\"), ext: NoExt }");
  EXPECT_EQ(debug_string(ArrayDim<P>{ArrayDim<P>::InferredFromData{}}), "InferredFromData");
  EXPECT_EQ(debug_string(PT{PT::ArrayLike{
                PT{PT::Bool{}}, {ArrayDim<P>{ArrayDim<P>::AtMost{PT{PT::Slice{}}}}}, true}}),
            "ArrayLike { element: Bool, shape: [AtMost(Slice)], jagged: true }");
  // An empty list of dimensions prints as Some([]), which keeps it distinct from a hint that is
  // not set.
  EXPECT_EQ(debug_string(LE{LE::Fold{bq::ast::OverloadedFoldOp::Max,
                                     {},
                                     LE{LE::Bool{true}},
                                     FoldRangeHint{std::vector<ArrayDim<L>>{}}}}),
            "Fold { operator: Max, conditions: [], body: Bool(true), ext: Some([]) }");
  VarPattern nested{VarPattern::Tuple{
      {VarPattern{VarPattern::Named{var("x")}}, VarPattern{VarPattern::Tuple{}}}}};
  EXPECT_EQ(debug_string(nested),
            "Tuple([Named(Var { name: \"x\", suffix: 0, nonce: Nonce(0) }), Tuple([])])");
  // The alternate form puts each field on its own line, indented by four spaces, with a comma
  // after the last one too.
  EXPECT_EQ(debug_string_alternate(PE{PE::App{fvar("f"), tuple({})}}),
            "App {\n    function: FVar(\n        \"f\",\n    ),\n    arg: Tuple(\n        [],\n    "
            "),\n}");
}

TEST(RecordDebug, DeepRecordsPrint) {
  PE chain = num(0);
  // Moving the chain into each new level keeps the build linear; copying it would repeat all the
  // levels below every time.
  for (int i = 0; i < bq::ast::testing::kManyLevels / 4; ++i)
    chain = PE{PE::App{fvar("f"), std::move(chain)}};
  std::string text = debug_string(chain);
  // Getting this far without exhausting the stack is the main point, so only the start is
  // compared. `rfind` with position 0 matches at the beginning or not at all.
  EXPECT_EQ(text.rfind("App { function: FVar(\"f\"), arg: App", 0), 0u);
}

TEST(RecordHashes, AgreeWithEquality) {
  // The two zeros compare equal, so their hashes must be equal as well.
  EXPECT_EQ(hash_value(num(0.0)), hash_value(num(-0.0)));
  // The hash leaves out the nonce although equality counts it. That is allowed: unequal values may
  // share a hash, but equal ones may not differ.
  EXPECT_EQ(hash_value(var("x", 1, 5)), hash_value(var("x", 1, 9)));
  EXPECT_NE(var("x", 1, 5), var("x", 1, 9));
  RecordGenerator<P> gen(3);
  for (int i = 0; i < 100; ++i) {
    PE e = gen.expr(4);
    PE copy = e;
    EXPECT_EQ(hash_value(e), hash_value(copy));
  }
  // Items are hashed in order, so (1, 2) and (2, 1) differ.
  EXPECT_NE(hash_value(tuple({num(1), num(2)})), hash_value(tuple({num(2), num(1)})));
}

}  // namespace
