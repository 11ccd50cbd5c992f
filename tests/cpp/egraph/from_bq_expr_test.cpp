// BQExpr back into the tree: literals, natural numbers, the checks of primitive calls, binders
// closed over their names, comprehensions as stream pipelines, and types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ast/printing/display.h"
#include "egraph/tree/from_bq_expr.h"
#include "support/float_text.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

using B = MathBinOp;
using Error = diagnostics::EgglogConversionError;

PE str_of(const char* s) { return bq_expr_from<P>(std::string(s)); }

// A failed conversion becomes text as well, so a test expecting a tree shows the error in its
// failure message and never dereferences an empty result.
std::string tree_text(const PE& e) {
  Converted<TreeExpr> out = bq_expr_to_expression(e);
  if (!out) return "error: " + support::debug_string(out.error());
  return ast::display_expr(*out);
}
std::string error_of(const PE& e) {
  Converted<TreeExpr> out = bq_expr_to_expression(e);
  return out ? "no error" : support::debug_string(out.error());
}
std::string natural_text(double x) {
  Converted<std::uint64_t> n = checked_natural_literal(x);
  return n ? std::to_string(*n) : support::debug_string(n.error());
}

TEST(NumberLiterals, WholeNumbersComeBackAsIntegers) {
  const auto literal = [](double x) {
    TreeExpr out = *bq_expr_to_expression(num(x));
    return std::visit(
        [](const auto& v) -> std::string {
          using V = std::decay_t<decltype(v)>;
          // V has been stripped of const and reference by decay_t. With the raw decltype(v), a
          // const reference, neither comparison would match and every literal would be "other".
          if constexpr (std::is_same_v<V, ast::LiteralValue<ast::LatexPhase>::Integer>)
            return "int " + std::to_string(v.value.inner);
          else if constexpr (std::is_same_v<V, ast::LiteralValue<ast::LatexPhase>::Float>)
            return "float " + support::debug_float_text(v.value.inner);
          else
            return "other";
        },
        std::get<TreeExpr::Literal>(out.node).literal.inner.node);
  };
  EXPECT_EQ(literal(2.0), "int 2");
  EXPECT_EQ(literal(2.5), "float 2.5");
  // Negative zero counts as whole and loses its sign as an integer.
  EXPECT_EQ(literal(-0.0), "int 0");
  // Whole, but far outside int64, so it stays a float.
  EXPECT_EQ(literal(1e300), "float 1e300");
  // The int64 range is lopsided: -2^63 is its minimum and converts, while +2^63 on the next line
  // is one past its maximum.
  EXPECT_EQ(literal(-9223372036854775808.0), "int -9223372036854775808");
  EXPECT_EQ(literal(9223372036854775808.0), "float 9.223372036854776e18");  // 2^63: no int64
}

TEST(NumberLiterals, NaturalsAreNonNegativeWholeNumbersBelowTwoToTheSixtyFour) {
  EXPECT_EQ(natural_text(3.0), "3");
  EXPECT_EQ(natural_text(-0.0), "0");
  // The largest double below 2^64. Doubles are 2048 apart in this range, so it is 2^64 - 2048 and
  // still fits in 64 bits.
  EXPECT_EQ(natural_text(1.844674407370955e19), "18446744073709549568");
  // Stops right after the opening quote of the actual value; each use appends the value's text and
  // the closing quote and brace.
  const char* kNatural = R"x(TypeMismatch { expected: "natural number literal", actual: ")x";
  EXPECT_EQ(natural_text(-1.0), std::string(kNatural) + "-1\" }");
  EXPECT_EQ(natural_text(1.5), std::string(kNatural) + "1.5\" }");
  EXPECT_EQ(natural_text(std::numeric_limits<double>::infinity()),
            std::string(kNatural) + "inf\" }");
  EXPECT_EQ(natural_text(std::nan("")), std::string(kNatural) + "NaN\" }");
  // 2^64 is whole and non-negative, so it passes the natural-number check and fails on range
  // alone, with a message of its own. The digits are the shortest that identify the double, hence
  // 18446744073709552000 and not the exact ...551616.
  EXPECT_EQ(
      natural_text(18446744073709551616.0),
      R"x(TypeMismatch { expected: "natural number literal within usize range", actual: "18446744073709552000" })x");
  Converted<std::uint64_t> not_scalar = checked_natural_literal_node(fvar("n"));
  ASSERT_FALSE(not_scalar);
  // std::get throws if the error holds another alternative, so this line checks the kind of error
  // along with its text. A node that is not a Scalar is a TypeMismatch here, but an UnexpectedTerm
  // from clone_egraph_entry below.
  EXPECT_EQ(std::get<Error::TypeMismatch>(not_scalar.error().value).expected,
            "natural number literal");
  Converted<F64WithFinF64Ops> entry = clone_egraph_entry(str_of("a"));
  ASSERT_FALSE(entry);
  EXPECT_EQ(std::get<Error::UnexpectedTerm>(entry.error().value).expected, "Scalar");
}

TEST(PrimitiveCalls, ArgumentCountsAndKindsAreCheckedFirst) {
  struct Case {
    MathPrimOp op;
    std::vector<PE> args;
    std::string error;
  };
  const auto arity = [](const char* node, int expected, int actual) {
    return "ArityMismatch { node: \"" + std::string(node) +
           "\", expected: " + std::to_string(expected) + ", actual: " + std::to_string(actual) +
           " }";
  };
  // The expected count in a message is not always the only one accepted: range reports 3 but also
  // takes one argument, and genarray reports 2 but takes more dimensions. Sqrt reports itself as
  // "op", not by its own name.
  const std::vector<Case> cases = {
      {MathPrimOp::Sum, {}, arity("Sum", 1, 0)},
      {MathPrimOp::Sqrt, {num(1), num(2)}, arity("op", 1, 2)},
      {MathPrimOp::Range, {num(1), num(2), num(3), num(4)}, arity("range", 3, 4)},
      {MathPrimOp::GenArray, {fvar("f")}, arity("genarray", 2, 1)},
      {MathPrimOp::GenDict, {fvar("f")}, arity("gendict", 2, 1)},
      {MathPrimOp::Roll, {fvar("A")}, arity("roll", 2, 1)},
      {MathPrimOp::DictValues, {}, arity("Values", 1, 0)},
      {MathPrimOp::NDEnumerate, {}, arity("n_d_enumerate", 1, 0)},
      // A length whose axis is no Scalar is a count error; a fractional one is no natural.
      {MathPrimOp::LenAt, {fvar("A"), str_of("0")}, arity("len_at", 2, 2)},
      {MathPrimOp::LenAt,
       {fvar("A"), num(1.5)},
       R"x(TypeMismatch { expected: "natural number literal", actual: "1.5" })x"},
      {MathPrimOp::IterCategoryLabels,
       {num(1)},
       R"x(TypeMismatch { expected: "string literal", actual: "Scalar(F64WithFinF64Ops(1.0))" })x"},
      // The count is checked before any argument converts.
      {MathPrimOp::Map, {PE{}}, arity("map", 2, 1)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(prim(c.op, c.args)), c.error) << prim_op_name(c.op);
  // An empty node converted by itself gives this error. The Map row above passes the same node and
  // gets the arity error instead, which is what proves that counting comes first.
  EXPECT_EQ(error_of(PE{}), "NothingOnNonOptional");
}

TEST(PrimitiveCalls, EachBecomesItsNode) {
  EXPECT_EQ(tree_text(prim(MathPrimOp::LenAt, {fvar("A"), num(1)})), "A.len_at(1)");
  EXPECT_EQ(tree_text(prim(MathPrimOp::Roll, {fvar("A"), num(1), num(2)})), "A.roll(1, axis=2)");
  EXPECT_EQ(tree_text(prim(MathPrimOp::Range, {num(1)})), "range(1)");
  EXPECT_EQ(tree_text(prim(MathPrimOp::Range, {num(1), num(4), num(2)})), "range(1, 4, 2)");
  // The first argument is the function; all the remaining ones are gathered into one shape tuple.
  EXPECT_EQ(tree_text(prim(MathPrimOp::GenArray, {fvar("f"), fvar("n"), fvar("m")})),
            "genarray(f, (n, m))");
  EXPECT_EQ(tree_text(bin(B::Intersect, fvar("a"), fvar("b"))), "a && b");
  EXPECT_EQ(tree_text(bin(B::Min, fvar("a"), fvar("b"))), "min(a, b)");
  // The string literal prints as the bare name L, with no call around it.
  EXPECT_EQ(tree_text(prim(MathPrimOp::IterCategoryLabels, {str_of("L")})), "L");
}

TEST(Binders, VariablesCloseOverThePatternsNames) {
  // λ(a, (b, c)). b: b is bound at offset 1 of the nearest binder.
  const PE pattern = tuple({pvar("a"), tuple({pvar("b"), pvar("c")})});
  const PE lam = PE{PE::Lam{pattern, pvar("b"), OptionalBQType<P>{}}};
  TreeExpr out = *bq_expr_to_expression(lam);
  const auto& body = std::get<TreeExpr::Lam>(out.node).body->inner;
  // Index 0 is the nearest binder and 1 the position among its names, counted left to right
  // straight through nested tuples: a is 0 and b is 1, although b sits in an inner tuple.
  EXPECT_EQ(std::get<TreeExpr::BVar>(body.node).index, (ast::BoundVar{0, 1}));
  // A variable outside every binder is a free name: name_suffix_nonce.
  EXPECT_EQ(tree_text(pvar("i", 1, 3)), "i_1_3");
  // The x delimiter is required here: the message contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  EXPECT_EQ(
      error_of(PE{PE::Lam{num(1), num(1), OptionalBQType<P>{}}}),
      R"x(UnexpectedTerm { expected: "pattern (Var or Tuple)", actual: "Scalar(F64WithFinF64Ops(1.0))" })x");
}

TEST(Comprehensions, ConditionsBecomeStreamPipelines) {
  const auto head_text = [](PE term, std::vector<Condition<P>> conditions) {
    return tree_text(PE{PE::SetComprehension{std::move(term), std::move(conditions)}});
  };
  EXPECT_EQ(head_text(pvar("x"), {belong(pvar("x"), fvar("S"))}), "S.map(lambda x_0_0: x_0_0)");
  // The membership supplies the stream, the condition becomes a filter on it, and the
  // comprehension's term becomes the last map.
  EXPECT_EQ(head_text(pvar("i"),
                      {belong(pvar("i"), fvar("A")), such_that(bin(B::Geq, pvar("i"), num(1)))}),
            "A.filter(lambda i_0_0: i_0_0 >= 1).map(lambda i_0_0: i_0_0)");
  // A further membership nests: flat_map keeps x in scope while T is traversed, and the inner map
  // emits the pair of both variables. The last map needs that pair, as its lambda can only see
  // what the stream carries.
  EXPECT_EQ(head_text(tuple({pvar("x"), pvar("y")}),
                      {belong(pvar("x"), fvar("S")), belong(pvar("y"), fvar("T"))}),
            "S.flat_map(lambda x_0_0: T.map(lambda y_0_0: (x_0_0, y_0_0)))"
            ".map(lambda (x_0_0, y_0_0): (x_0_0, y_0_0))");
  // A let is treated as a membership in the one-element list [2], so it goes through the same
  // flat_map path. The pair still carries x even though the term uses y alone.
  EXPECT_EQ(head_text(pvar("y"), {belong(pvar("x"), fvar("S")), let_cond(pvar("y"), num(2))}),
            "S.flat_map(lambda x_0_0: [2].map(lambda y_0_0: (x_0_0, y_0_0)))"
            ".map(lambda (x_0_0, y_0_0): y_0_0)");
  EXPECT_EQ(
      error_of(PE{PE::SetComprehension{pvar("x"), {}}}),
      R"x(UnexpectedTerm { expected: "at least one condition", actual: "empty conditions" })x");
  // A filter needs a stream to act on, so a condition cannot come before the first membership.
  EXPECT_EQ(
      error_of(PE{PE::SetComprehension{pvar("x"), {such_that(fvar("p"))}}}),
      R"x(UnexpectedTerm { expected: "first condition to be BelongTo", actual: "SuchThat(FVar(\"p\"))" })x");
  // A fold without conditions folds its body; with them, the comprehension's stream.
  EXPECT_EQ(tree_text(PE{PE::Fold{ast::OverloadedFoldOp::Sum, {}, fvar("A"), ast::NoExt{}}}),
            "sum(A)");
}

TEST(Types, BQTypesBecomeTypeTerms) {
  using T = BQType<P>;
  const auto text = [](const T& t) {
    Converted<TreeType> out = bq_type_to_type(t);
    return out ? ast::display_type(*out) : support::debug_string(out.error());
  };
  const T float_ = T{T::Scalar{ast::ScalarKind::Float, ast::Stage::Dynamic}};
  // One dimension is given by a type, the other is left to be read from the data.
  const std::vector<ArrayDim<P>> shape = {
      ArrayDim<P>{ArrayDim<P>::Fixed{T{T::RangeNat{fvar("n")}}}},
      ArrayDim<P>{ArrayDim<P>::InferredFromData{}}};
  // The last member alone decides the kind of array: with the same element type and shape, false
  // gives Tensor and true gives Jagged.
  const TreeType tensor = *bq_type_to_type(T{T::ArrayLike{float_, shape, false}});
  EXPECT_TRUE(tensor.is<TreeType::Tensor>());
  const TreeType jagged = *bq_type_to_type(T{T::ArrayLike{float_, shape, true}});
  EXPECT_TRUE(jagged.is<TreeType::Jagged>());
  EXPECT_EQ(std::get<TreeType::Jagged>(jagged.node).spec.shape.size(), 2u);
  // The inferred dimension keeps its place as the second one and is not replaced by a size.
  EXPECT_TRUE(std::get<TreeType::Jagged>(jagged.node).spec.shape[1].is_inferred());
  // The category label is passed second and comes out as the key, so the initializer takes the
  // value type first.
  const TreeType dict = *bq_type_to_type(T{T::TotalDict{float_, T{T::CategoryLabel{"I"}}}});
  EXPECT_TRUE(std::get<TreeType::TotalDict>(dict.node).key->inner.is<TreeType::CategoryLabel>());
  // Three strings go in and two variants come out, because the repeated "a" is merged.
  const TreeType literal = *bq_type_to_type(T{T::LiteralString{{"a", "b", "a"}}});
  EXPECT_EQ(std::get<TreeType::LiteralString>(literal.node).variants.inner.size(), 2u);
  // The failure of one item fails the whole tuple, and the message names that item, not the tuple
  // around it.
  EXPECT_EQ(text(T{T::Tuple{{float_, T{T::Other{"X"}}}}}),
            R"x(UnexpectedType { type: "BQType::Other(X)" })x");
}

}  // namespace
}  // namespace bq::egraph::testing
