// The number a scaling wrap keeps is its literal's, bit for bit (signed zeros, subnormals,
// integers past a double's reach, infinities), whether the wrap is read off a node on either
// side or by wrap_of; negations and literals of no number keep none, and what a wrap keeps
// never tells two wraps apart. A literal written without a span or metadata is kept as its number
// alone, and the node made again from it is the one read, as its wrap compares and hashes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// The kind and bits of the number a literal node holds, as keep_number reads them.
std::pair<KeptNumber, std::uint64_t> keep_number_bits(const Ref& literal) {
  TermWrap w{WrapForm::TimesConstant, {}, {}, {}, literal};
  keep_number(w);
  return {w.kept, w.kept_bits};
}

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

// The wrap `x * c` of the literal `c` as read with the node kept (keep_number not called) and as
// keep_number leaves it.
std::pair<TermWrap, TermWrap> read_both_ways(const Ref& literal) {
  const TermWrap with_node{WrapForm::TimesConstant, span_at(2), span_at(3), {}, literal};
  TermWrap kept = with_node;
  keep_number(kept);
  return {with_node, kept};
}

TEST(KeptWrapNumbers, ALiteralWrittenBareIsKeptAsItsNumberAndMadeAgainAlike) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Ref literal;
    bool alone;
  };
  const std::vector<Case> cases = {
      {"float", float_lit(2.5), true},
      {"negative zero", float_lit(-0.0), true},
      {"nan", float_lit(kNan), true},
      {"integer", int_lit(-7), true},
      {"float with a span", float_lit(2.5, span_at(4)), false},
      {"integer with a span", int_lit(-7, span_at(4)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [with_node, kept] = read_both_ways(c.literal);
    EXPECT_EQ(!kept.constant_node.has_value(), c.alone);
    ASSERT_TRUE(kept.has_constant());
    // The node given back is the literal's, its number's bits and kind included.
    const ExprRef<LatexPhase> again = kept.constant();
    EXPECT_EQ(again->src_span, c.literal->src_span);
    const auto& read = std::get<LatexExpr::Literal>(again->inner.node);
    const auto& written = std::get<LatexExpr::Literal>(c.literal->inner.node);
    EXPECT_EQ(read.literal.inner.node.index(), written.literal.inner.node.index());
    EXPECT_EQ(keep_number_bits(again), keep_number_bits(c.literal));
    EXPECT_EQ(wrap_fingerprint(kept), wrap_fingerprint(with_node));
  }
  // Two wraps compare alike (equal, written alike) whether each keeps its node or its number:
  // a NaN equals nothing as a node, and is one coefficient as written.
  for (const Case& a : cases) {
    for (const Case& b : cases) {
      SCOPED_TRACE(std::string(a.name) + " / " + b.name);
      const auto [a_node, a_kept] = read_both_ways(a.literal);
      const auto [b_node, b_kept] = read_both_ways(b.literal);
      EXPECT_EQ(a_kept == b_kept, a_node == b_node);
      EXPECT_EQ(a_kept == b_node, a_node == b_node);
      EXPECT_EQ(same_wrap(a_kept, b_kept), same_wrap(a_node, b_node));
      EXPECT_EQ(same_wrap(a_kept, b_node), same_wrap(a_node, b_node));
    }
  }
}

}  // namespace
}  // namespace bq::ast
