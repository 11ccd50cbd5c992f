// Lowering appends a node, an occurrence or a child list with a part that no other one holds
// without looking it up, and places it in its index before a lookup that could find it: the
// module is the one that looks every entry up, id for id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_ir/ir_node.h"
#include "ir_fixtures.h"
#include "support/fast_roads.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;
using support::fast_road_state;
using support::FastRoad;

LRef term(int i, int line_no = 1) {
  // Coefficients repeat every 5 terms, names every 2: equal literals and names are one node.
  return op(BinaryNumericOp::Mul, flt(0.5 * (i % 5) - 1.0, line(line_no)),
            var(i % 2 ? "x" : "y", line(line_no)), line(line_no));
}

// The terms low .. high - 1 summed as two halves, each summed so.
LRef tree(int low, int high, int line_no = 2) {
  if (high - low == 1) return term(low);
  const int middle = (low + high) / 2;
  return plus(tree(low, middle, line_no), tree(middle, high, line_no), line(line_no));
}

LRef left_chain(int n) {
  LRef e = term(0);
  for (int i = 1; i < n; ++i) e = plus(e, term(i), line(3));
  return e;
}

// `e = e + c * d * f` in a loop, `d = y - (i % period)` held twice when `twice`, else `f = y -
// (i % period + 1)`: each term's `d` is the `f` of the term before (a few nodes back), or of one
// `period` terms back, past the builder's last nodes; the spine is long enough to make room for
// its levels. Each place is one span cell, as a loop's are; every fifth term's `d` subtracts
// from `x` there instead, a name met at that place before.
LRef spine_of_products(int n, int period, bool twice) {
  const ast::SrcSpan first = line(11);
  const ast::SrcSpan second = line(12);
  const ast::SrcSpan product = line(13);
  const auto difference = [](const char* name, int k, const ast::SrcSpan& at) {
    return op(BinaryNumericOp::Sub, var(name, at), flt(k, at), at);
  };
  LRef e = flt(0.0, line(10));
  for (int i = 0; i < n; ++i) {
    const LRef d = difference(i % 5 == 4 ? "x" : "y", i % period, first);
    const LRef f = twice ? d : difference("y", i % period + 1, second);
    const LRef t =
        op(BinaryNumericOp::Mul, op(BinaryNumericOp::Mul, flt(0.25 * (i % 7), product), d, product),
           f, product);
    e = plus(e, t, line(14));
  }
  return e;
}

// A loop's squared differences of neighbours, `e = e + c * d * d` with `d = v[i] - v[i + 1]`
// (`d * d` when `unit`), each place one span cell, with what breaks the run of alike terms:
// every 97th term another shape (`c * v[i]`), every 89th equal subscripts (`v[i] - v[i]`),
// every 83rd `w` written where `v` is, every 101st a difference of 300 terms before met again
// (its cell, lowered once), every 61st a subscript `i` of a term 50 before (a node made long
// ago, past the builder's last ones).
LRef spine_of_subscript_squares(int n, bool unit) {
  const ast::SrcSpan left = line(21);
  const ast::SrcSpan right = line(22);
  const ast::SrcSpan difference = line(23);
  const ast::SrcSpan product = line(24);
  std::vector<LRef> differences;
  LRef e = flt(0.0, line(20));
  for (int i = 0; i < n; ++i) {
    const int at = i % 61 == 60 ? i - 50 : i;
    const char* name = i % 83 == 82 ? "w" : "v";
    const LRef first = sub(var(name, left), {lit(at, left)}, left);
    const LRef second = sub(var(name, right), {lit(i % 89 == 88 ? at : at + 1, right)}, right);
    differences.push_back(i >= 300 && i % 101 == 100
                              ? differences[i - 300]
                              : op(BinaryNumericOp::Sub, first, second, difference));
    const LRef& d = differences.back();
    const LRef c = flt(0.5 * (i % 7), product);
    const LRef t =
        i % 97 == 96 ? op(BinaryNumericOp::Mul, c, first, product)
        : unit       ? op(BinaryNumericOp::Mul, d, d, product)
               : op(BinaryNumericOp::Mul, op(BinaryNumericOp::Mul, c, d, product), d, product);
    e = plus(e, t, line(25));
  }
  return e;
}

// Each case is lowered as its roots in turn, one session each, into one builder.
struct Case {
  std::string name;
  std::vector<LRef> roots;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"balanced tree", {tree(0, 64)}});
  // Subtrees written twice as distinct cells: the second finds what the first appended.
  out.push_back({"a tree beside an equal tree", {plus(tree(0, 16), tree(0, 16), line(4))}});
  out.push_back({"an unbalanced tree", {plus(left_chain(20), tree(3, 40), line(4))}});
  LRef shared = tree(0, 8);
  for (int i = 0; i < 10; ++i) shared = plus(shared, shared, line(5));
  out.push_back({"a shared cell", {shared}});
  // A sub-expression of the first root is the second, then a root holding the first.
  const LRef first = tree(0, 32);
  out.push_back({"sessions over equal expressions",
                 {first, tree(0, 32), tree(8, 16), plus(tree(0, 32), term(3), line(6))}});
  out.push_back(
      {"tuples and lists",
       {tuple({list({tuple({var("x"), flt(0.0)}), tuple({var("x"), flt(-0.0)})}),
               tuple({lit(1), lit(2)}), list({lit(1), lit(2)}), tuple({}), tuple({lit(1)}),
               tuple({tuple({lit(1), lit(2)}), tuple({lit(1), lit(2)})})}),
        tuple({lit(1), lit(2)}), list({tuple({lit(1), lit(2)})})}});
  out.push_back({"a long spine of products, differences met again in the next term",
                 {spine_of_products(4200, 4200, false)}});
  out.push_back({"a long spine of products, differences met again 50 terms on",
                 {spine_of_products(4200, 50, false)}});
  out.push_back({"a long spine of squares", {spine_of_products(4200, 4200, true)}});
  out.push_back({"a long spine of squared subscript differences, runs broken",
                 {spine_of_subscript_squares(4500, false)}});
  out.push_back({"a long spine of unit squared subscript differences, runs broken",
                 {spine_of_subscript_squares(4500, true)}});
  out.push_back({"spans alone differ", {plus(tree(0, 8, 7), tree(0, 8, 8), line(9))}});
  // The first root's top is held by no node when the third root holds it beside an older node,
  // after the second root's nodes held newer ones: the sum is new though no child of it is.
  out.push_back({"a node held by none met again beside older ones",
                 {term(3), plus(term(4), term(5), line(26)), plus(term(3), term(4), line(26))}});
  // The index a term subscripts is the leaf two leaves back, its list the last list made; a
  // negative zero equals the zero made before it.
  out.push_back({"leaves and lists of the term before",
                 {tuple({tuple({lit(1), flt(0.0)}), tuple({lit(1), flt(-0.0)}),
                         tuple({lit(2), lit(1)}), list({lit(1)}), list({lit(1)})})}});
  return out;
}

struct Tables {
  std::vector<IrNode> nodes;
  std::vector<std::vector<NodeId>> children;
  std::vector<std::uint32_t> depths;
  OccurrenceTree occurrences;
  std::vector<LoweredRoot> roots;
};

Tables lowered(const Case& c, bool general) {
  fast_road_state.general_only.store(general);
  IrModuleBuilder builder;
  Tables t;
  for (const LRef& root : c.roots) t.roots.push_back(lower_in_session(builder, *typed(root)));
  fast_road_state.general_only.store(false);
  const IrModule module = std::move(builder).freeze();
  for (NodeId id = 0; id < module.node_count(); ++id) {
    t.nodes.push_back(module.node(id));
    t.children.push_back(module.child_nodes(id));
    t.depths.push_back(module.free_binder_depth(id));
  }
  t.occurrences = module.occurrences();
  return t;
}

TEST(FreshEntriesTest, ModulesAreThoseThatLookEveryEntryUp) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::uint64_t taken_before =
        fast_road_state.taken[static_cast<std::size_t>(FastRoad::kFreshEntries)].load();
    const Tables fast = lowered(c, false);
    const Tables general = lowered(c, true);
    EXPECT_EQ(fast.roots, general.roots);
    EXPECT_EQ(fast.nodes, general.nodes);
    EXPECT_EQ(fast.children, general.children);
    EXPECT_EQ(fast.depths, general.depths);
    const OccurrenceTree& a = fast.occurrences;
    const OccurrenceTree& b = general.occurrences;
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(a.child_occurrences, b.child_occurrences);
    EXPECT_EQ(a.spans, b.spans);
    EXPECT_EQ(a.recurring, b.recurring);
    if (taken_before < support::kMostCountedTakings) {
      EXPECT_GT(fast_road_state.taken[static_cast<std::size_t>(FastRoad::kFreshEntries)].load(),
                taken_before);
    }
  }
}

}  // namespace
}  // namespace bq::compiler_ir
