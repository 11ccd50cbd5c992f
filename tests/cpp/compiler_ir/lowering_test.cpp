// The lowering walk: hash-consing, occurrences, payload tables, binder depths, and trees far
// deeper than the ordinary stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler_ir/ir_node.h"
#include "compiler_ir/ir_operands.h"
#include "compiler_ir/rebuild.h"
#include "ir_fixtures.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;

// Keeps the builder beside the root because the root's node and occurrence ids index that
// builder's tables. Tests freeze the builder by moving it out and go on using the root with the
// resulting module.
struct Lowered {
  IrModuleBuilder builder;
  LoweredRoot root;
};

// Runs one session in a new builder, so ids start at 0 and the counts describe this expression
// alone.
Lowered lower_one(const LRef& expr) {
  Lowered out;
  out.root = lower_in_session(out.builder, *typed(expr));
  return out;
}

TEST(LoweringTest, OperandWrittenTwiceIsOneNodeWithTwoChildOccurrences) {
  const LRef x = var("x", line(1));
  Lowered l = lower_one(plus(x, x, line(1)));
  ASSERT_EQ(l.builder.node_count(), 2u);
  const IrNode& sum = l.builder.node(l.root.node);
  EXPECT_EQ(sum.kind, IrKind::OverloadedBinaryNumericScalar);
  // The operand is appended before the sum that holds it, so x has id 0 and both operands name it.
  EXPECT_EQ(operands::OverloadedBinaryNumericScalar::lhs(sum), 0u);
  EXPECT_EQ(operands::OverloadedBinaryNumericScalar::rhs(sum), 0u);
  // The tree is held by value because the frozen module is a temporary that ends with this
  // statement.
  const OccurrenceTree tree = std::move(l.builder).freeze().occurrences();
  const std::vector<OccurrenceId> children = tree.children(l.root.occurrence);
  // The child list keeps one entry per operand even when both are the same occurrence; only the
  // tree's size, 2, shows the sharing.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], children[1]);  // same node, same span: one occurrence
  EXPECT_EQ(tree.node(children[0]), 0u);
  EXPECT_EQ(tree.size(), 2u);
}

// `e = e + e` sixty times: 61 cells standing for 2^61 - 1 nodes written out are 61 nodes and
// 61 occurrences, each sum's operand one recurring occurrence; a leaf never counts as recurring.
TEST(LoweringTest, ASharedOperandIsLoweredOnceAndRecurs) {
  LRef e = var("x", line(1));
  for (int i = 0; i < 60; ++i) e = plus(e, e, line(2));
  Lowered l = lower_one(e);
  EXPECT_EQ(l.builder.node_count(), 61u);
  const IrModule module = std::move(l.builder).freeze();
  const OccurrenceTree& tree = module.occurrences();
  EXPECT_EQ(tree.size(), 61u);
  const std::vector<OccurrenceId> children = tree.children(l.root.occurrence);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], children[1]);
  EXPECT_TRUE(tree.recurs(children[0]));
  // The root is held by no parent, so it does not recur itself, but it does reach operands that
  // do.
  EXPECT_FALSE(tree.recurs(l.root.occurrence));
  EXPECT_TRUE(reaches_recurring(module, l.root.occurrence));
  // Follows first children down to the occurrence that has none, 59 steps below this one, which is
  // x.
  OccurrenceId bottom = children[0];
  while (!tree.children(bottom).empty()) bottom = tree.children(bottom)[0];
  EXPECT_FALSE(tree.recurs(bottom));  // x: a leaf
  EXPECT_FALSE(reaches_recurring(module, bottom));
}

TEST(LoweringTest, OneNodeAtTwoPlacesHasTwoOccurrences) {
  // Both operands are x but at different spans. Equality of nodes ignores the span, so there are
  // still 2 nodes, while an occurrence is told apart by its place.
  Lowered l = lower_one(plus(var("x", line(1)), var("x", line(2)), line(3)));
  EXPECT_EQ(l.builder.node_count(), 2u);
  const OccurrenceTree tree = std::move(l.builder).freeze().occurrences();
  const std::vector<OccurrenceId> children = tree.children(l.root.occurrence);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_NE(children[0], children[1]);
  EXPECT_EQ(tree.node(children[0]), tree.node(children[1]));
  EXPECT_NE(tree.span_id(children[0]), tree.span_id(children[1]));
  EXPECT_EQ(tree.span(children[1]), line(2));
  EXPECT_EQ(tree.span(l.root.occurrence), line(3));
}

TEST(LoweringTest, SecondSessionOfTheSameExpressionAddsNothing) {
  const TypedRef expr =
      typed(plus(op(BinaryNumericOp::Mul, var("x", line(1)), lit(2, line(1))), var("y", line(2))));
  IrModuleBuilder builder;
  const LoweredRoot first = lower_in_session(builder, *expr);
  // The sizes are taken between the two sessions. The same typed tree is lowered again, spans
  // included, so nodes, occurrences, spans and both child pools should all be found and none
  // appended.
  const std::size_t nodes = builder.node_count();
  const std::size_t pool = builder.child_pool_size();
  const std::size_t occurrences = builder.occurrences().size();
  const std::size_t spans = builder.occurrences().span_count();
  const std::size_t occurrence_pool = builder.occurrences().child_pool_size();
  const LoweredRoot second = lower_in_session(builder, *expr);
  // Equal roots mean that the node id and the occurrence id were both found again.
  EXPECT_EQ(second, first);
  EXPECT_EQ(builder.node_count(), nodes);
  EXPECT_EQ(builder.child_pool_size(), pool);
  EXPECT_EQ(builder.occurrences().size(), occurrences);
  EXPECT_EQ(builder.occurrences().span_count(), spans);
  EXPECT_EQ(builder.occurrences().child_pool_size(), occurrence_pool);
}

TEST(LoweringTest, EqualSubExpressionsShareNodesListsAndPayloads) {
  // [(x, 0.0), (x, -0.0)], a tuple beside a list with the same elements, and "a" twice.
  Lowered l = lower_one(
      tuple({list({tuple({var("x"), flt(0.0)}), tuple({var("x"), flt(-0.0)})}),
             tuple({lit(1), lit(2)}), list({lit(1), lit(2)}), tuple({str("a"), str("a")})}));
  const IrModule m = std::move(l.builder).freeze();
  const IrNode& root = m.node(l.root.node);
  ASSERT_EQ(root.kind, IrKind::Tuple);
  const auto parts = m.children(operands::Tuple::components(root));
  ASSERT_EQ(parts.size(), 4u);
  const IrNode& pairs = m.node(parts[0]);
  const auto pair_ids = m.children(operands::List::elements(pairs));
  EXPECT_EQ(pair_ids[0], pair_ids[1]);  // 0.0 and -0.0 are one literal
  const IrNode& as_tuple = m.node(parts[1]);
  const IrNode& as_list = m.node(parts[2]);
  EXPECT_EQ(as_tuple.kind, IrKind::Tuple);
  EXPECT_EQ(as_list.kind, IrKind::List);
  // The kind belongs to the node and the range holds only child ids, so the tuple and the list of
  // 1 and 2 are two nodes over one stored range.
  EXPECT_EQ(operands::Tuple::components(as_tuple), operands::List::elements(as_list));
  EXPECT_EQ(m.side_tables().string_literals.size(), 1u);
  // Every child id is below its parent's.
  for (NodeId id = 0; id < m.node_count(); ++id)
    for (NodeId child : m.child_nodes(id)) EXPECT_LT(child, id);
}

// A long list of integer or string literals is one node whatever its length, its elements kept
// in a side table; a shorter list, or one holding a float or another expression, is a node per
// element.
TEST(LoweringTest, LongListsOfLiteralsAreOneNode) {
  // Names repeat after 50 items: 64 strings are s0 to s49 and then s0 to s13. Repeats must still
  // count as elements of the list.
  auto strings = [](std::size_t n) {
    std::vector<LRef> items;
    for (std::size_t i = 0; i < n; ++i) items.push_back(str("s" + std::to_string(i % 50)));
    return items;
  };
  // The loop stops one short of n to leave room for the given last item, so 1000 integers are 0 to
  // 998 followed by -4.
  auto integers = [](std::size_t n, LRef last) {
    std::vector<LRef> items;
    for (std::size_t i = 0; i + 1 < n; ++i) items.push_back(lit(static_cast<std::int64_t>(i)));
    items.push_back(std::move(last));
    return items;
  };
  struct Case {
    const char* what;
    std::vector<LRef> items;
    bool whole;
  };
  // The two string rows sit on either side of the length at which a list becomes one node. The
  // mixed rows are 64 long, so it is their last element and not their length that keeps them as
  // ordinary lists.
  Case cases[] = {
      {"63 strings", strings(63), false},
      {"64 strings, some repeated", strings(64), true},
      {"1000 integers", integers(1000, lit(-4)), true},
      {"integers and a float", integers(64, flt(0.5)), false},
      {"integers and a sum", integers(64, plus(lit(1), lit(2))), false},
  };
  for (Case& c : cases) {
    // The length is read first because the items are moved into the list on the next line.
    const std::size_t length = c.items.size();
    Lowered l = lower_one(list(std::move(c.items)));
    const IrModule m = std::move(l.builder).freeze();
    const IrNode& root = m.node(l.root.node);
    if (!c.whole) {
      EXPECT_EQ(root.kind, IrKind::List) << c.what;
      EXPECT_EQ(operands::List::elements(root).length, length) << c.what;
      continue;
    }
    EXPECT_EQ(root.kind, IrKind::LiteralList) << c.what;
    // Elements of a literal list have no node, occurrence or child entry of their own; the root is
    // all there is.
    EXPECT_EQ(m.node_count(), 1u) << c.what;
    EXPECT_EQ(m.occurrences().size(), 1u) << c.what;
    EXPECT_TRUE(m.child_nodes(l.root.node).empty()) << c.what;
    // The side table keeps the full length, so the 64 strings stay 64 entries although only 50
    // differ.
    EXPECT_EQ(m.side_tables().literal_lists.at(operands::LiteralList::literals(root)).size(),
              length)
        << c.what;
  }
}

TEST(LoweringTest, EmptyCollectionsUseTheEmptyRange) {
  Lowered l = lower_one(tuple({}));
  // An empty tuple is still a node of its own kind, but its range has length 0 and takes nothing
  // from the node or occurrence child pool.
  EXPECT_EQ(l.builder.child_pool_size(), 0u);
  EXPECT_EQ(l.builder.node(l.root.node).kind, IrKind::Tuple);
  EXPECT_EQ(operands::Tuple::components(l.builder.node(l.root.node)).length, 0u);
  EXPECT_EQ(l.builder.occurrences().child_pool_size(), 0u);
}

TEST(LoweringTest, SignaturesVanish) {
  const LRef n = var("n", line(4));
  Lowered plain = lower_one(n);
  Lowered wrapped = lower_one(sig(sig(n, lt(lnatural())), lt(lnatural())));
  EXPECT_EQ(wrapped.builder.node_count(), plain.builder.node_count());
  const OccurrenceTree tree = std::move(wrapped.builder).freeze().occurrences();
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.span(wrapped.root.occurrence), line(4));
}

TEST(LoweringTest, LambdaArityNameHintsAndBinderDepths) {
  // lambda (a, c): a + c, applied to a pair; the pattern binds offsets 0 and 2.
  const LRef body = plus(bvar(0, 0), bvar(0, 2));
  const LRef fn = lam(ptuple({pvar(0, "a"), pvar(2, "c")}), body);
  Lowered l = lower_one(app(fn, tuple({flt(1.0), flt(2.0)})));
  const IrModule m = std::move(l.builder).freeze();
  const IrNode& apply = m.node(l.root.node);
  const IrNode& lambda = m.node(operands::App::lhs(apply));
  ASSERT_EQ(lambda.kind, IrKind::Lam);
  // Arity covers the offsets up to the highest one bound, not the number of names: offsets 0 and 2
  // give 3. The unnamed offset 1 keeps an empty hint, so hints can be indexed by offset.
  EXPECT_EQ(operands::Lam::arity(lambda), 3u);
  const NameHints& hints = m.side_tables().lambda_name_hints.at(operands::Lam::name_hints(lambda));
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0], name("a"));
  EXPECT_EQ(hints[1], std::nullopt);
  EXPECT_EQ(hints[2], name("c"));
  EXPECT_EQ(m.free_binder_depth(operands::Lam::body(lambda)), 1u);  // it reaches the binder
  // The body reaches one binder out, and the lambda is that binder, so the depth of 1 drops to 0
  // here and stays 0 for the application.
  EXPECT_EQ(m.free_binder_depth(operands::App::lhs(apply)), 0u);
  EXPECT_EQ(m.free_binder_depth(l.root.node), 0u);
  // The lambda's only child occurrence is its body's.
  const OccurrenceTree& tree = m.occurrences();
  // Child 0 of the application is the function side, its argument being child 1.
  const OccurrenceId lambda_occurrence = tree.child(l.root.occurrence, 0);
  EXPECT_EQ(tree.children(lambda_occurrence).size(), 1u);
  EXPECT_EQ(tree.node(tree.child(lambda_occurrence, 0)), operands::Lam::body(lambda));
}

TEST(LoweringTest, ScalarOperatorsKeepTheirKindInlineAndFillNoTable) {
  Lowered l = lower_one(plus(var("x"), var("y")));
  const SideTables& t = l.builder.side_tables();
  EXPECT_EQ(t.binary_numeric_dicts.size(), 0u);
  EXPECT_EQ(t.unary_numeric_dicts.size(), 0u);
  // The operator is read straight from the node, which is why the dictionary tables above can stay
  // empty.
  EXPECT_EQ(operands::OverloadedBinaryNumericScalar::op(l.builder.node(l.root.node)),
            BinaryNumericOp::Add);
}

// Free names written in turn, a name again right after itself and after others, in a session
// after another of the same builder: one node per name, each occurrence of its own name there.
TEST(LoweringTest, FreeNamesInTurnAreOneNodeEachAtTheirPlaces) {
  const std::vector<std::string> names = {"x", "y", "x", "x", "y", "y", "x"};
  LRef chain = var(names[0], line(1));
  for (std::size_t k = 1; k < names.size(); ++k)
    chain = plus(chain, var(names[k], line(k + 1)), line(20));
  IrModuleBuilder builder;
  lower_in_session(builder, *typed(var("y", line(9))));
  const LoweredRoot root = lower_in_session(builder, *typed(chain));
  const IrModule m = std::move(builder).freeze();
  const OccurrenceTree& tree = m.occurrences();
  std::vector<OccurrenceId> leaves;
  OccurrenceId at = root.occurrence;
  // Walks down the left operands and collects each right one, which yields the names from last to
  // second. The loop ends on the first name, which is added separately before the reversal
  // restores written order.
  for (; !tree.children(at).empty(); at = tree.child(at, 0)) leaves.push_back(tree.child(at, 1));
  leaves.push_back(at);
  std::reverse(leaves.begin(), leaves.end());
  ASSERT_EQ(leaves.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    const IrNode& leaf = m.node(tree.node(leaves[k]));
    ASSERT_EQ(leaf.kind, IrKind::FVar) << k;
    EXPECT_EQ(operands::FVar::name(leaf), name(names[k])) << k;
    EXPECT_EQ(tree.span(leaves[k]), line(k + 1)) << k;
  }
  std::size_t free_names = 0;
  // Each comparison adds 1 or 0. The two nodes counted are x and y, over both sessions together.
  for (NodeId id = 0; id < m.node_count(); ++id) free_names += m.node(id).kind == IrKind::FVar;
  EXPECT_EQ(free_names, 2u);
}

TEST(LoweringTest, DeepChainLowersAndEveryLevelIsOneNode) {
  const int levels = typing::testing_depth::kDeepLevels;
  LRef chain = var("x");
  for (int i = 0; i < levels; ++i) chain = plus(chain, var("y"));
  Lowered l = lower_one(chain);
  // One node per sum, plus x and the y that all sums share: 3 levels would give 5 nodes. The root
  // is appended last, so its id is one below the count.
  EXPECT_EQ(l.builder.node_count(), static_cast<std::size_t>(levels) + 2);
  EXPECT_EQ(l.root.node, static_cast<NodeId>(levels + 1));
}

TEST(LoweringTest, AbsentSliceBoundsTakeNoChildOccurrence) {
  const ast::WithType slice_ext{ast::Rc<typing::Type>(typing::Type(typing::Type::Slice{})), {}};
  const TypedRef stop = typed(lit(2, line(1)));
  const TypedRef step = typed(lit(3, line(2)));
  // The typed slice is assembled by hand with its own type annotation, while its two bounds go
  // through inference.
  const TypedRef slice = ast::located_expr<ast::TypedPhase>(ast::TypedExpr::Slice{
      ast::located(ast::SliceSpec<ast::TypedPhase>{std::nullopt, stop, step}), slice_ext});
  Lowered l;
  l.root = lower_in_session(l.builder, *slice);
  const IrModule m = std::move(l.builder).freeze();
  const IrNode& node = m.node(l.root.node);
  // The node marks the missing start with a reserved id, but the occurrence children list only
  // bounds that are present. Child 0 is therefore the stop and child 1 the step, so a child's
  // index is not its operand position.
  EXPECT_EQ(operands::Slice::start(node), kAbsentNode);
  const std::vector<OccurrenceId> children = m.occurrences().children(l.root.occurrence);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(m.occurrences().node(children[0]), operands::Slice::stop(node));  // the first: `stop`
  EXPECT_EQ(m.occurrences().span(children[1]), line(2));
  EXPECT_EQ(m.free_binder_depth(l.root.node), 0u);
  // Rebuilding from the node must print the original slice, which checks that the missing start is
  // not turned into a bound. No outer bindings are needed because the free binder depth is 0.
  EXPECT_EQ(ast::display_expr(rebuild_expression(m, l.root.node, 0, NoOuterBindings{})->inner),
            ast::display_expr(slice->inner));
}

}  // namespace
}  // namespace bq::compiler_ir
