// Rebuilding expressions from module nodes: the rebuilt tree prints as the lowered one, and
// variables bound outside the rebuilt part show their values.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "compiler_ir/rebuild.h"
#include "compiler_ir/ir_operands.h"
#include "ir_fixtures.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;

// The untyped tree serves twice: it is typed and lowered to give the actual text, and it is
// printed as it stands to give the expected one. The case name is used in the failure message
// alone.
struct RoundTripCase {
  const char* what;
  LRef expr;
};

// The typed expression goes through a whole lowering session, the builder is frozen, and the tree
// is rebuilt from the root's node in the finished module. NoOuterBindings is enough because the
// part rebuilt is the whole expression, so each bound variable has its binder inside it.
std::string rebuilt_text(const TypedRef& expr) {
  IrModuleBuilder builder;
  const LoweredRoot root = lower_in_session(builder, *expr);
  const IrModule module = std::move(builder).freeze();
  return ast::display_expr(rebuild_expression(module, root.node, 0, NoOuterBindings{})->inner);
}

// A list of 70 literals, long enough to be lowered whole.
template <class Element>
LRef long_list(Element element) {
  std::vector<LRef> items;
  // The callback gets 0 to 69, so lit(i - 30) gives the integers -30 to 39, with negative ones and
  // zero among them, and the string case gives k0 to k69.
  for (int i = 0; i < 70; ++i) items.push_back(element(i));
  return list(std::move(items));
}

TEST(RebuildTest, RebuiltExpressionsPrintAsTheOriginal) {
  const RoundTripCase cases[] = {
      {"shared operand", plus(var("x"), var("x"))},
      {"nested arithmetic", op(BinaryNumericOp::Mul, plus(var("x"), flt(-0.5)),
                               op(BinaryNumericOp::Sub, var("y"), lit(3)))},
      {"literals of every kind", tuple({lit(-7), flt(2.5), str("a b"), tuple({})})},
      {"list and dictionary",
       tuple({list({lit(1), lit(2)}), dict({{lit(1), flt(2.0)}, {lit(5), lit(1)}})})},
      {"ranges", tuple({range_to(lit(4)), range_from(lit(1), var("n")),
                        range_step(lit(10), lit(0), lit(-1))})},
      {"lambda applied", app(lam(pvar(0, "i"), plus(bvar(0), var("x"))), lit(3))},
      {"tuple pattern",
       app(lam(ptuple({pvar(0, "a"), pvar(1, "b")}), bvar(0, 1)), tuple({lit(1), flt(2.5)}))},
      {"nested lambdas", app(app(lam(pvar(0, "p"), lam(pvar(0, "q"), bvar(1))), lit(2)), lit(-1))},
      {"long list of integers", tuple({long_list([](int i) { return lit(i - 30); }), var("x")})},
      {"long list of strings", long_list([](int i) { return str("k" + std::to_string(i)); })},
  };
  for (const RoundTripCase& c : cases) {
    const TypedRef expr = typed(c.expr);
    // The expected text is printed from the tree before typing, so a change of form made by
    // typing, lowering or rebuilding would show here.
    EXPECT_EQ(rebuilt_text(expr), ast::display_expr(c.expr->inner)) << c.what;
  }
}

TEST(RebuildTest, DeepChainRebuildsWithoutExhaustingTheStack) {
  LRef chain = var("x");
  // Each step puts the chain so far on the left of a new sum, so the depth grows by one level each
  // time and x ends up as the innermost left operand.
  for (int i = 0; i < typing::testing_depth::kDeepLevels; ++i) chain = plus(chain, var("y"));
  const TypedRef expr = typed(chain);
  const std::string text = rebuilt_text(expr);
  // Comparing the length and the first six characters keeps a failure message short, where the
  // whole texts would be very long. The trailing space in the prefix shows that the text goes on
  // after the first sum.
  EXPECT_EQ(text.size(), ast::display_expr(expr->inner).size());
  EXPECT_EQ(text.substr(0, 6), "x + y ");
}

// Binds outer variables by (frames out, position).
class TableBindings final : public OuterBindings {
 public:
  explicit TableBindings(std::map<std::pair<std::uint64_t, std::uint64_t>, std::int64_t> values)
      : values_(std::move(values)) {}
  // The pair must match a key exactly. A pair that is not in the map gives nullopt, which tells
  // the caller that this variable has no value to show; a pair that is found becomes an integer
  // literal.
  std::optional<RebuiltExpr> render(std::uint64_t frames_out,
                                    std::uint64_t var_offset) const override {
    const auto it = values_.find({frames_out, var_offset});
    if (it == values_.end()) return std::nullopt;
    ast::LiteralValue<ast::LatexPhase> v =
        ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(it->second), {}};
    return ast::located_expr<ast::LatexPhase>(
        ast::LatexExpr::Literal{ast::located(std::move(v)), {}});
  }

 private:
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::int64_t> values_;
};

TEST(RebuildTest, VariablesOfOuterBindersShowTheirValues) {
  // The body of `lambda i: lambda j: i + j + x`, rebuilt on its own with i bound to 3.
  const TypedRef expr = typed(
      lam(pvar(0, "i"), lam(pvar(0, "j"), plus(plus(bvar(1), bvar(0)), var("x")), lt(lfloat())),
          lt(lfloat())));
  IrModuleBuilder builder;
  const LoweredRoot root = lower_in_session(builder, *expr);
  const IrModule module = std::move(builder).freeze();
  // Two steps down the lambda bodies give the nodes of the inner lambda and of its sum, which can
  // then be rebuilt apart from the binders around them.
  const NodeId inner_lambda = operands::Lam::body(module.node(root.node));
  const NodeId body = operands::Lam::body(module.node(inner_lambda));
  // Inside the inner lambda i is bvar(1), but the frame of j belongs to the rebuilt part. Only the
  // frames outside that part are counted, so i is asked for as frame 1 - 1 = 0, position 0.
  const TableBindings i_is_3({{{0, 0}, 3}});
  struct Case {
    const char* what;
    NodeId node;
    std::uint64_t depth;
    // This is a reference, so the bindings have to outlive the table of cases; both are locals
    // declared before it.
    const OuterBindings& outer;
    const char* text;
  };
  const NoOuterBindings none;
  const Case cases[] = {
      {"inner lambda, i bound", inner_lambda, 0, i_is_3, "lambda j: 3 + j + x"},
      {"inner lambda, no frames", inner_lambda, 0, none, "lambda j: <unbound variable> + j + x"},
      {"whole expression", root.node, 0, none, "lambda i: lambda j: i + j + x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ast::display_expr(rebuild_expression(module, c.node, c.depth, c.outer)->inner),
              c.text)
        << c.what;
  // The body alone: j is the innermost frame's, i the next one's.
  const TableBindings both({{{0, 0}, 5}, {{1, 0}, 3}});
  // No lambda is rebuilt here, so no frame is taken off: bvar(1) asks for {1, 0} and shows 3, and
  // bvar(0) asks for {0, 0} and shows 5. The free variable x is not looked up by frame and keeps
  // its name.
  EXPECT_EQ(ast::display_expr(rebuild_expression(module, body, 0, both)->inner), "3 + 5 + x");
}

}  // namespace
}  // namespace bq::compiler_ir
