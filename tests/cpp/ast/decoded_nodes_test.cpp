// The node builders of the protobuf reader: one comparison builder per operator code, and the
// refusal of NaN as a decoded float.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ast/decoded_nodes.h"
#include "ast/printing/display.h"
#include "support/internal_error.h"

namespace bq::ast {
namespace {

// Checks that decoding an operator code and calling the matching comparison builder give the same
// node, and that float decoding reports failure through its result while a bad operator code
// throws. A table pairs each builder with its printed text, and both operands are free variables
// made by one helper. The payload returned by a builder is wrapped in an expression before
// printing, so the text shows which operator was fixed.
ExprRef<LatexPhase> name(const char* text) {
  return located_expr<LatexPhase>(LatexExpr::FVar{support::Symbol::intern(text), {}});
}

std::string printed(Comparison<LatexPhase> payload) {
  return display_expr(LatexExpr(LatexExpr::OverloadedComparison{std::move(payload)}));
}

TEST(DecodedNodesTest, EachComparisonBuilderFixesOneOperator) {
  const struct {
    ComparisonBuilder builder;
    const char* text;
  } cases[] = {
      {&build_comparison<ComparisonOp::Eql>, "a == b"},
      {&build_comparison<ComparisonOp::Neq>, "a != b"},
      {&build_comparison<ComparisonOp::Leq>, "a <= b"},
      {&build_comparison<ComparisonOp::Geq>, "a >= b"},
      {&build_comparison<ComparisonOp::Lt>, "a < b"},
      {&build_comparison<ComparisonOp::Gt>, "a > b"},
  };
  // The code advances with the table, so row order is part of the test: Eql must be 0, Neq 1, and
  // so on to Gt at 5.
  std::uint8_t code = 0;
  for (const auto& c : cases) {
    const LaTeXMetadata ext = LaTeXMetadata().with_subscript_styles({SubscriptStyle::Sup});
    const Comparison<LatexPhase> built = c.builder(ext, name("a"), name("b"));
    EXPECT_EQ(built.operator_.src_span, SrcSpan::none());
    EXPECT_EQ(built.ext, ext);
    EXPECT_EQ(built, build_comparison_node_payload(code++, ext, name("a"), name("b")));
    EXPECT_EQ(printed(built), c.text);
  }
  // The first code past the table must throw, not fall back to some operator.
  EXPECT_THROW(build_comparison_node_payload(6, {}, name("a"), name("b")), support::InternalError);
}

TEST(DecodedNodesTest, NanIsTheOnlyRefusedFloat) {
  const double infinity = std::numeric_limits<double>::infinity();
  for (double value : {1.5, -0.0, infinity, -infinity}) {
    const auto built = build_float_literal_node(value, {});
    ASSERT_TRUE(built.has_value()) << value;
    // This comparison cannot tell -0.0 from 0.0, so the sign of zero is not checked.
    EXPECT_EQ(built->get_if<LiteralValue<LatexPhase>::Float>()->value.inner, value);
  }
  const auto nan = build_float_literal_node(std::nan(""), {});
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(conversion_error_message(nan.error()),
            "Could not convert value from the float `nan` to a number a model can hold");
}

}  // namespace
}  // namespace bq::ast
