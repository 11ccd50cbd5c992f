// The number a scaling wrap keeps is its literal's, bit for bit (signed zeros, subnormals,
// integers past a double's reach, infinities), whether the wrap is read off a node on either
// side or by wrap_of; negations and literals of no number keep none, and what a wrap keeps
// never tells two wraps apart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

Ref scaling_node(Ref lhs, Ref rhs, BinaryNumericOp op = BinaryNumericOp::Mul) {
  return located_expr<LatexPhase>(
      LatexExpr::OverloadedBinaryNumeric{
          Located<BinaryNumericOp>{op, span_at(2)}, std::move(lhs), std::move(rhs), {}},
      span_at(3));
}

TEST(KeptWrapNumbers, AScalingKeepsItsLiteralsBits) {
  const double kMin = std::numeric_limits<double>::denorm_min();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    Ref literal;
    KeptNumber kept;
    std::uint64_t bits;
  };
  const std::vector<Case> cases = {
      {float_lit(1.0000001), KeptNumber::Float, std::bit_cast<std::uint64_t>(1.0000001)},
      {float_lit(-0.0), KeptNumber::Float, std::bit_cast<std::uint64_t>(-0.0)},
      {float_lit(kMin), KeptNumber::Float, std::bit_cast<std::uint64_t>(kMin)},
      {float_lit(-kInf), KeptNumber::Float, std::bit_cast<std::uint64_t>(-kInf)},
      {int_lit(-3), KeptNumber::Integer, static_cast<std::uint64_t>(std::int64_t{-3})},
      {int_lit(std::numeric_limits<std::int64_t>::max()), KeptNumber::Integer,
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {text_lit("c"), KeptNumber::None, 0},
  };
  const Ref x = fvar("x");
  for (const Case& c : cases) {
    // `x * c`, `c * x` and `x / c`, peeled and read as one wrap.
    for (const Ref& e : {scaling_node(x, c.literal), scaling_node(c.literal, x),
                         scaling_node(x, c.literal, BinaryNumericOp::Div)}) {
      std::vector<TermWrap> wraps;
      peeled_wraps(e, wraps);
      std::optional<std::pair<TermWrap, const Ref*>> read = wrap_of(e);
      if (c.kept == KeptNumber::None) {
        // A text is no coefficient: no wrap at all.
        EXPECT_TRUE(wraps.empty());
        EXPECT_FALSE(read);
        continue;
      }
      ASSERT_EQ(wraps.size(), 1u);
      ASSERT_TRUE(read);
      for (const TermWrap& w : {wraps[0], read->first}) {
        EXPECT_EQ(w.kept, c.kept);
        EXPECT_EQ(w.kept_bits, c.bits);
      }
    }
  }
}

TEST(KeptWrapNumbers, NegationsKeepNoneAndKeptNumbersCompareAsTheirWraps) {
  const Ref negated = located_expr<LatexPhase>(
      LatexExpr::OverloadedUnaryNumeric{
          Located<UnaryNumericOp>{UnaryNumericOp::Neg, span_at(2)}, fvar("x"), {}},
      span_at(3));
  std::vector<TermWrap> wraps;
  peeled_wraps(negated, wraps);
  ASSERT_EQ(wraps.size(), 1u);
  EXPECT_EQ(wraps[0].kept, KeptNumber::None);

  // A wrap made without reading its literal (as a reader of saved bytes may) equals the one
  // that keeps the number.
  const TermWrap plain{WrapForm::TimesConstant, span_at(2), span_at(3), {}, float_lit(2.5)};
  TermWrap kept = plain;
  keep_number(kept);
  EXPECT_EQ(plain.kept, KeptNumber::None);
  EXPECT_EQ(kept.kept, KeptNumber::Float);
  EXPECT_EQ(plain, kept);
  EXPECT_EQ(wrap_fingerprint(plain), wrap_fingerprint(kept));
}

}  // namespace
}  // namespace bq::ast
