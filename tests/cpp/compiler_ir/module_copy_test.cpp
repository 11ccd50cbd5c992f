// A module's copy with other literals: only the nodes named change, the rest is shared.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "compiler_ir/ir_operands.h"
#include "ir_fixtures.h"
#include "support/internal_error.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;

TEST(ModuleWithLiteralsTest, SetsTheNamedLiteralsAndSharesTheRest) {
  IrModuleBuilder builder;
  const LoweredRoot root = lower_in_session(builder, *typed(plus(lit(3), lit(4))));
  const IrModule module = std::move(builder).freeze();
  const auto [three, four] = ir_child_pair(module, root.node, 0, 0);
  const std::vector<std::pair<NodeId, IrNode>> replaced{
      {three.child, operands::Literal::make_integer(7)}};
  const IrModule copy = module.with_literals(replaced);
  EXPECT_EQ(operands::Literal::integer(copy.node(three.child)), 7);
  EXPECT_EQ(operands::Literal::integer(module.node(three.child)), 3);
  EXPECT_EQ(operands::Literal::integer(copy.node(four.child)), 4);
  EXPECT_EQ(copy.node(root.node), module.node(root.node));
  EXPECT_EQ(&copy.side_tables(), &module.side_tables());
  EXPECT_EQ(&copy.occurrences(), &module.occurrences());

  // Only a literal is replaced, and only by a literal.
  const std::vector<std::pair<NodeId, IrNode>> sum{{root.node, operands::Literal::make_integer(1)}};
  EXPECT_THROW((void)module.with_literals(sum), support::InternalError);
  const std::vector<std::pair<NodeId, IrNode>> by_sum{{three.child, module.node(root.node)}};
  EXPECT_THROW((void)module.with_literals(by_sum), support::InternalError);
}

}  // namespace
}  // namespace bq::compiler_ir
