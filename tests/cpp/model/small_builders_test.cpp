// The small builders the model's records rest on: the distinct-elements stream, typed
// subscripts and the identifiers of declaration parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/part_identifiers.h"
#include "model/subscript_build.h"
#include "model/typed_unique.h"
#include "typing/inference/typing_env.h"
#include "typing/latex_trees.h"
#include "typing/typed_trees.h"

namespace bq::model {
namespace {

namespace lt = typing::testing_latex;
namespace tt = typing::testing;
using typing::Type;

// Either result is turned into one text, so successes and failures share a table: a typed
// expression reads `typed as` and its type, a failure reads as its message.
TEST(TypedUnique, DistinctElementsOfACollection) {
  typing::TypingEnv env;
  env.declare(lt::name("x"), tt::tensor({tt::any_dim()}, tt::natural()));
  env.declare(lt::name("N"), tt::natural());
  struct Case {
    std::string what;
    lt::LRef expr;
    std::string expected;
  };
  // The repeated 2 in the list does not matter to the type: an array and a list of naturals both
  // become a stream of naturals.
  const Case cases[] = {
      {"array", lt::var("x"), "typed as Stream[natural]"},
      {"list of naturals", lt::list({lt::lit(2), lt::lit(1), lt::lit(2)}),
       "typed as Stream[natural]"},
      {"undefined name", lt::var("z", lt::line(4)), "Unbound variable `z`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = typed_unique_expression(env, c.expr);
    std::string text = lt::message_of(result);
    // Compared as a prefix, so a message may go on after the expected part. The whole text is
    // printed on failure.
    EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << text;
    // Null for the failing case, so only typed results are checked for a `Unique` node that keeps
    // the source expression's span.
    if (const auto* typed = std::get_if<typing::ExprRef>(&result)) {
      EXPECT_TRUE((*typed)->inner.is<typing::Expr::Unique>());
      EXPECT_EQ((*typed)->src_span, c.expr->src_span);
    }
  }
}

TEST(PartIdentifiers, PartsInOrderAbsentOnesSkipped) {
  typing::ExprRef shape_n = tt::nat_var("N");
  typing::ExprRef bound = tt::bin(ast::BinaryNumericOp::Add, tt::nat_var("U"), tt::nat_var("N"));
  PartIdentifiers ids;
  // A null part adds nothing and does not end the chain. N is met in the first part and again in
  // `U + N`, and both are returned: repeats are not removed.
  ids.add(shape_n).add(nullptr).add(bound);
  std::string names;
  while (auto name = ids.next()) names += std::string(name->text()) + " ";
  EXPECT_EQ(names, "N U N ");
  // With no parts added, the first call already reports the end.
  EXPECT_FALSE(PartIdentifiers().next().has_value());
}

TEST(SubscriptBuild, AppliesTheArrayToTheIndices) {
  const std::vector<typing::ExprRef> indices{tt::nat_var("i", tt::at(3)), tt::nat_var("j")};
  // The array and the first index have spans, yet the new node gets no real one. A caller who
  // needs a place must take it from the parts.
  typing::ExprRef sub = build_subscript_expression(
      tt::fv("x", tt::tensor({tt::any_dim(), tt::any_dim()}, tt::real()), tt::at(2)), indices,
      tt::with(tt::real()));
  EXPECT_EQ(ast::display_expr(sub->inner), "x[i, j]");
  EXPECT_FALSE(sub->src_span.is_real());
  const auto& node = *sub->inner.get_if<typing::Expr::Subscript>();
  EXPECT_EQ(node.subscripts.inner.front()->src_span, tt::at(3));  // the indices keep their spans
}

}  // namespace
}  // namespace bq::model
