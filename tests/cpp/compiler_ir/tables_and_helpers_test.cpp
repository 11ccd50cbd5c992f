// Payload interning, the 32-bit limits of node operands, child references and binder names.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "compiler_ir/node_helpers.h"
#include "compiler_ir/occurrences.h"
#include "compiler_ir/side_tables.h"
#include "ir_fixtures.h"
#include "support/internal_error.h"
#include "typing/evidence/operator_dicts.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;
using Sym = std::optional<support::Symbol>;

TEST(SideTableTest, EqualKeysShareOneIdWhateverTheirSpansOrEntryOrder) {
  TypeTable types;
  // Element-of types over one dictionary literal written in two entry orders and places.
  auto element_of = [](TypedRef set) {
    // The dictionary expression is part of the type, so two of these keys are equal only if the
    // comparison looks through the type into the expression and its entries.
    return TypeKey(typing::Type(typing::Type::ElementOf{std::move(set)}));
  };
  const TypeKey first = element_of(typed(dict({{lit(1), flt(2.0)}, {lit(5), lit(1)}})));
  // The same entries as in the first key, with 5 before 1 and with spans on three lines. Both
  // differences must be ignored for this key to get id 0.
  const TypeKey second = element_of(typed(
      e(L::Dict{ast::DictEntries<LP>({{lit(5, line(2)), lit(1)}, {lit(1), flt(2.0, line(3))}}), {}},
        line(1))));
  // A single entry in place of two makes this a different key, which takes the next free id.
  const TypeKey other = element_of(typed(dict({{lit(1), flt(2.0)}})));
  EXPECT_EQ(types.intern(first), 0u);
  EXPECT_EQ(types.intern(second), 0u);
  EXPECT_EQ(types.intern(other), 1u);
  EXPECT_EQ(types.size(), 2u);

  NameHintsTable hints;
  // Ids are given in the order keys are first met, so the empty list takes 0 and later keys count
  // up from there.
  EXPECT_EQ(hints.intern({}), 0u);
  EXPECT_EQ(hints.intern({std::nullopt}), 1u);  // one absent name is not no name
  EXPECT_EQ(hints.intern({name("i")}), 2u);
  EXPECT_EQ(hints.intern({std::nullopt}), 1u);

  DictionaryTable dicts;
  using typing::BinaryLogicalDict;
  // Each call to make_dictionary makes a new object, so the third intern can get id 0 again only
  // by comparing contents.
  EXPECT_EQ(dicts.intern(ast::make_dictionary(BinaryLogicalDict::Stream)), 0u);
  EXPECT_EQ(dicts.intern(ast::make_dictionary(BinaryLogicalDict::Bool)), 1u);
  EXPECT_EQ(dicts.intern(ast::make_dictionary(BinaryLogicalDict::Stream)), 0u);
  EXPECT_EQ(dicts.at(1)->equals(*ast::make_dictionary(BinaryLogicalDict::Bool)), true);
}

// The table remembers the last key interned by its cell: an equal key in a cell of its own, a
// key met again after others, and cells freed between two interns all get their content's id.
TEST(SideTableTest, RememberedLastKeyNeverStandsForAnotherCell) {
  using typing::BinaryLogicalDict;
  DictionaryTable dicts;
  // This reference is held to the end of the test, so its cell stays alive while the temporaries
  // in the loop come and go.
  const ast::DictionaryRef stream = ast::make_dictionary(BinaryLogicalDict::Stream);
  EXPECT_EQ(dicts.intern(stream), 0u);
  EXPECT_EQ(dicts.intern(stream), 0u);
  for (int round = 0; round < 4; ++round) {
    EXPECT_EQ(dicts.intern(ast::make_dictionary(BinaryLogicalDict::Stream)), 0u);
    // The Stream temporary of the line before may already be freed and its address used again for
    // this Bool one. A table that trusted the address alone could answer 0 here.
    EXPECT_EQ(dicts.intern(ast::make_dictionary(BinaryLogicalDict::Bool)), 1u);
    EXPECT_EQ(dicts.intern(ast::make_dictionary(BinaryLogicalDict::Bool)), 1u);
    EXPECT_EQ(dicts.intern(stream), 0u);
  }
  EXPECT_EQ(dicts.size(), 2u);
}

// Spans are found by their cells first: whatever cells take turns (more than the remembered
// ones, several cells of one place), each span gets the id its place got first.
TEST(SpanPoolTest, SpansOfManyCellsInTurnKeepTheirPlacesIds) {
  // Cells whose numbers differ by a multiple of 7 hold the same place, so 90 cells describe only
  // seven places, each in a dozen or more cells.
  constexpr int kPlaces = 7;
  constexpr int kCells = 90;
  std::vector<ast::SrcSpan> cells;
  for (int k = 0; k < kCells; ++k) {
    const std::uint64_t place = static_cast<std::uint64_t>(k % kPlaces);
    // For k = 9 the place is 2, and the span runs from {3, 4} to {3, 11}.
    cells.push_back(ast::SrcSpan::real("model.py", {place + 1, 4}, {place + 1, 9 + place}));
  }
  SpanPool pool;
  // Interning the absent span first gives it id 0, so the seven places take 1 to 7. The + 1 in the
  // expected ids below rests on this.
  EXPECT_EQ(pool.intern(ast::SrcSpan::none()), 0u);
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kCells; ++k) {
      // 37 and 90 have no common factor, so the middle round still visits each cell once, in the
      // order 0, 37, 74, 21 and so on. For k = 2 the cell is 74, its place is 74 % 7 = 4 and its
      // id is 5.
      const int at = round == 1 ? (k * 37) % kCells : k;  // another order in the middle round
      EXPECT_EQ(pool.intern(cells[at]), static_cast<SpanId>(at % kPlaces + 1)) << at;
      // This goes back to one of the first seven cells between visits to the others. In the first
      // and last rounds it has the same place as the cell just interned, but from k = 7 on it is a
      // different cell.
      EXPECT_EQ(pool.intern(cells[k % kPlaces]), static_cast<SpanId>(k % kPlaces + 1));
    }
  }
  EXPECT_EQ(pool.intern(ast::SrcSpan::none()), 0u);
  // Seven places and the absent span make eight entries, however many cells and rounds there were.
  EXPECT_EQ(pool.spans().size(), static_cast<std::size_t>(kPlaces + 1));
}

// Gives the message of the abort, or "no abort" when lowering succeeds, so that the values that
// just fit can stand in the same table as those that do not. The builder is dropped without being
// frozen.
std::string lowering_abort(const TypedRef& expr) {
  IrModuleBuilder builder;
  try {
    lower_in_session(builder, *expr);
  } catch (const support::InternalError& err) {
    return err.what();
  }
  return "no abort";
}

TEST(LoweringLimitsTest, NumbersBeyondThirtyTwoBitsAbortInsteadOfTruncating) {
  const ast::WithType real{
      ast::Rc<typing::Type>(typing::scalar(ast::Stage::Static, ast::ScalarKind::Float)), {}};
  // The typed node is built by hand, since a bound variable with no binder around it is wanted
  // here and typing is not needed to make one.
  auto bound = [&](std::uint64_t binder, std::uint64_t offset) {
    return ast::located_expr<ast::TypedPhase>(
        ast::TypedExpr::BVar{ast::BoundVar{binder, offset}, real});
  };
  auto rolled = [&](std::uint64_t axis) {
    return ast::located_expr<ast::TypedPhase>(
        ast::TypedExpr::Roll{typed(var("x")), typed(lit(1)), axis, real});
  };
  // 2^32 is 4294967296, one more than the largest value 32 bits can hold.
  const std::uint64_t big = std::uint64_t{1} << 32;
  struct Case {
    const char* what;
    TypedRef expr;
    const char* text;
  };
  // The limit for the binder index is one lower than for the others: 2^32 - 1 already aborts and
  // 2^32 - 2 is the largest that fits. The variable offset and the roll axis may go up to 2^32 -
  // 1.
  const Case cases[] = {
      {"binder index 2^32", bound(big, 0), "IR bound variable overflow"},
      {"binder index 2^32 - 1", bound(big - 1, 0), "IR bound variable overflow"},
      {"variable offset 2^32", bound(0, big), "IR bound variable overflow"},
      {"roll axis 2^32", rolled(big), "IR roll axis overflow"},
      {"largest binder index that fits", bound(big - 2, big - 1), "no abort"},
      {"largest roll axis that fits", rolled(big - 1), "no abort"},
  };
  for (const Case& c : cases) EXPECT_EQ(lowering_abort(c.expr), c.text) << c.what;
}

TEST(NodeHelpersTest, CombinedBinderNames) {
  const Sym i = name("i"), j = name("j"), a = name("a");
  struct Case {
    std::vector<Sym> names;
    Sym expected;
  };
  // A single name is kept as it is, and several are joined with underscores. An absent name among
  // present ones becomes x and its position counted from 0, so {a, none, none} gives a_x1_x2. If
  // no name is present, or the list is empty, the result is absent too.
  const Case cases[] = {
      {{i}, i},
      {{std::nullopt}, std::nullopt},
      {{}, std::nullopt},
      {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
      {{i, j}, name("i_j")},
      {{i, std::nullopt}, name("i_x1")},
      {{a, std::nullopt, std::nullopt}, name("a_x1_x2")},
      {{std::nullopt, j}, name("x0_j")},
  };
  for (const Case& c : cases) EXPECT_EQ(intern_id_list(c.names), c.expected);
}

TEST(NodeHelpersTest, ChildReferences) {
  IrModuleBuilder builder;
  const LoweredRoot sum = lower_in_session(builder, *typed(plus(var("x"), var("y"))));
  // The y here is the node already made by the first session, which is why the child of this tuple
  // can be compared with the y of the sum below.
  const LoweredRoot negated = lower_in_session(builder, *typed(tuple({var("y")})));
  const IrModule m = std::move(builder).freeze();
  const NodeId x = m.child_nodes(sum.node)[0], y = m.child_nodes(sum.node)[1];
  // The number 7 does not choose a child: it is carried unchanged into the result, next to the
  // node's first child.
  EXPECT_EQ(ir_child_ref(m, sum.node, 7), (IrChildRef{7, x}));
  const auto pair = ir_child_pair(m, sum.node, 1, 2);
  EXPECT_EQ(pair.first, (IrChildRef{1, x}));
  EXPECT_EQ(pair.second, (IrChildRef{2, y}));
  EXPECT_EQ(ir_child_ref(m, negated.node, 0).child, y);
  // A pair needs two children and the tuple has one. In the same way a single reference needs at
  // least one child, and the variable x has none.
  EXPECT_THROW(ir_child_pair(m, negated.node, 0, 0), support::InternalError);
  EXPECT_THROW(ir_child_ref(m, x, 0), support::InternalError);
}

TEST(NodeHelpersTest, ComparisonRecordCarriesTheOperatorWithoutSpan) {
  // The left operand has a span of its own, yet the operator must end up with none: its span is
  // not taken from the operands.
  const auto record =
      new_comparison_node_meta(ast::ComparisonOp::Leq, var("x", line(1)), lit(2), {});
  const ast::LatexExpr node = ast::LatexExpr::OverloadedComparison{record};
  EXPECT_EQ(ast::display_expr(node), "x <= 2");
  EXPECT_TRUE(record.operator_.src_span.is_none());
}

}  // namespace
}  // namespace bq::compiler_ir
