// A module's copy with other literals: only the nodes named change, the rest is shared.
#include <gtest/gtest.h>

#include <string>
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

// A string literal set in a copy takes one of the texts given with it, numbered past the shared
// table's; the module copied and the texts of the table keep theirs, and a text not given aborts.
TEST(ModuleWithLiteralsTest, SetsStringLiteralsToTextsOfTheCopy) {
  IrModuleBuilder builder;
  const LoweredRoot root = lower_in_session(builder, *typed(tuple({str("a"), str("b")})));
  const IrModule module = std::move(builder).freeze();
  const std::vector<NodeId> items = module.child_nodes(root.node);
  ASSERT_EQ(items.size(), 2u);
  const auto text_of = [](const IrModule& m, NodeId id) {
    return m.string_literal(operands::Literal::string(m.node(id)));
  };
  const auto shared = static_cast<TableId>(module.side_tables().string_literals.size());
  ASSERT_EQ(shared, 2u);
  const std::vector<std::string> texts{"c"};
  const std::vector<std::pair<NodeId, IrNode>> replaced{
      {items[0], operands::Literal::make_string(shared)}};
  IrModule copy = module.with_literals(replaced, texts);
  EXPECT_EQ(text_of(copy, items[0]), "c");
  EXPECT_EQ(text_of(copy, items[1]), "b");
  EXPECT_EQ(text_of(module, items[0]), "a");
  EXPECT_EQ(&copy.side_tables(), &module.side_tables());

  // Set back to a text of the table, the copy keeps no text of its own.
  const std::vector<std::pair<NodeId, IrNode>> back{{items[0], module.node(items[1])}};
  copy.set_literals(back);
  EXPECT_EQ(text_of(copy, items[0]), "b");
  EXPECT_THROW((void)copy.string_literal(shared), support::InternalError);
  const std::vector<std::pair<NodeId, IrNode>> past{
      {items[0], operands::Literal::make_string(shared + 1)}};
  EXPECT_THROW((void)module.with_literals(past, texts), support::InternalError);
}

}  // namespace
}  // namespace bq::compiler_ir
