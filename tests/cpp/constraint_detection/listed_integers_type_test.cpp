// The type of a listing of written rows' literals read off its values, against the typing of
// the same list written out: the same type, spans and all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ast/build.h"
#include "ast/debug/debug_forms.h"
#include "constraint_detection/listed_integers_type.h"
#include "support/debug_writer.h"
#include "typing/inference/typing.h"
#include "typing/inference/typing_env.h"

namespace {

using bq::ast::LatexExpr;
using bq::ast::LatexPhase;
using LRef = bq::ast::ExprRef<LatexPhase>;

LRef integer(std::int64_t value) {
  bq::ast::LiteralValue<LatexPhase> literal =
      bq::ast::LiteralValue<LatexPhase>::Integer{bq::ast::located(value), {}};
  return bq::ast::located_expr<LatexPhase>(
      LatexExpr::Literal{bq::ast::located(std::move(literal)), {}});
}

// The list as a user writes it: integers for width 1, else tuples of `width` integers.
LRef written(const std::vector<std::int64_t>& values, std::size_t width) {
  std::vector<LRef> elements;
  for (std::size_t at = 0; at < values.size(); at += width) {
    if (width == 1) {
      elements.push_back(integer(values[at]));
      continue;
    }
    std::vector<LRef> items;
    for (std::size_t j = 0; j < width; ++j) items.push_back(integer(values[at + j]));
    elements.push_back(bq::ast::located_expr<LatexPhase>(LatexExpr::Tuple{std::move(items), {}}));
  }
  return bq::ast::located_expr<LatexPhase>(LatexExpr::List{std::move(elements), {}});
}

std::string typed_as_written(const std::vector<std::int64_t>& values, std::size_t width) {
  bq::typing::TypingEnv env;
  auto result = bq::typing::infer_type(env, written(values, width));
  const auto* typed = std::get_if<bq::typing::ExprRef>(&result);
  if (typed == nullptr) return "no type";
  return bq::support::debug_string(bq::typing::recorded_type(**typed));
}

std::string read_off(const std::vector<std::int64_t>& values, std::size_t width) {
  std::optional<bq::typing::Type> type =
      bq::constraint_detection::listed_integers_type(values, width);
  return type ? bq::support::debug_string(*type) : "no type";
}

// Columns of one kind of literal and of mixed kinds (binary, natural, negative), a single
// element (typed as itself, never joined) and lists long enough that tuples are joined a run
// at a time.
TEST(ListedIntegersType, IsTheTypeOfTheListWrittenOut) {
  struct Case {
    const char* what;
    std::size_t width;
    std::vector<std::int64_t> values;
  };
  std::vector<Case> cases = {
      {"binaries", 1, {0, 1, 1, 0}},
      {"naturals", 1, {2, 9, 4}},
      {"negatives", 1, {-1, -7}},
      {"binary and natural", 1, {5, 0, 3}},
      {"negative and binary", 1, {1, -2}},
      {"every kind", 1, {0, -3, 8}},
      {"one natural", 1, {6}},
      {"one binary", 1, {1}},
      {"one negative", 1, {-5}},
      {"pairs of one kind a column", 2, {0, 4, 1, 9, 0, 2}},
      {"pairs mixing kinds", 2, {3, 0, -1, 1, 0, 7}},
      {"one pair", 2, {0, 3}},
      {"one triple", 3, {-1, 0, 2}},
      {"triples", 3, {0, 2, -1, 1, 3, 1, 1, 0, 5}},
  };
  Case edges{"a graph's edges", 2, {}};
  for (std::int64_t u = 0; u < 300; ++u) {
    edges.values.push_back(u);
    edges.values.push_back((u * 7 + 3) % 301);
  }
  cases.push_back(edges);
  for (const Case& c : cases)
    EXPECT_EQ(read_off(c.values, c.width), typed_as_written(c.values, c.width)) << c.what;
}

TEST(ListedIntegersType, NoneWithoutWholeElements) {
  EXPECT_FALSE(bq::constraint_detection::listed_integers_type({}, 1));
  EXPECT_FALSE(
      bq::constraint_detection::listed_integers_type(std::vector<std::int64_t>{1, 2, 3}, 2));
  EXPECT_FALSE(bq::constraint_detection::listed_integers_type(std::vector<std::int64_t>{1}, 0));
}

}  // namespace
