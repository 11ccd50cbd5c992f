// The places and texts a module gives the evaluation of its nodes: each sub-expression of a
// failure is named by its rebuilt text at the span of its own place.
#include <gtest/gtest.h>

#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "ir_fixtures.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;

TEST(EvalStepsTest, EachLevelOfAFailureIsNamedAtItsOwnPlace) {
  // (x + y) * 2 with every node on a line of its own.
  const LRef expr = op(BinaryNumericOp::Mul, plus(var("x", line(1)), var("y", line(2)), line(3)),
                       lit(2, line(4)), line(5));
  IrModuleBuilder builder;
  const LoweredRoot root = lower_in_session(builder, *typed(expr));
  const IrModule m = std::move(builder).freeze();
  using Binary = operands::OverloadedBinaryNumericScalar;
  const auto [sum, sum_place] =
      first_child_occurrence(m, root.occurrence, Binary::lhs(m.node(root.node)));
  const auto pair =
      child_occurrence_pair(m, sum_place, Binary::lhs(m.node(sum)), Binary::rhs(m.node(sum)));
  const NoOuterBindings none;
  struct Level {
    NodeId node;
    OccurrenceId place;
    const char* text;
    std::uint64_t line;
  };
  const Level levels[] = {
      {pair[0].first, pair[0].second, "evaluating expression `x`", 1},
      {pair[1].first, pair[1].second, "evaluating expression `y`", 2},
      {sum, sum_place, "evaluating expression `x + y`", 3},
      {root.node, root.occurrence, "evaluating expression `(x + y) * 2`", 5},
  };
  for (const Level& l : levels) {
    const diagnostics::CompilerCallStackItem item = eval_expr_item(m, l.node, l.place, none);
    EXPECT_EQ(diagnostics::compiler_item_text(item), l.text);
    EXPECT_EQ(diagnostics::compiler_item_span(item), line(l.line)) << l.text;
  }
  const diagnostics::CompilerCallStackItem named = name_frame_item(m, sum_place, name("x"));
  EXPECT_EQ(diagnostics::compiler_item_text(named), "evaluating expression `x`");
  EXPECT_EQ(diagnostics::compiler_item_span(named), line(1));
  EXPECT_THROW(child_occurrence(m, pair[0].second, 0), support::InternalError);
}

}  // namespace
}  // namespace bq::compiler_ir
