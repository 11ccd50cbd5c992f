// A list of tens of thousands of literals (labels written in Python) is typed in parts at once:
// each element typed as it is alone, with its own spans, and the list's type that of a short one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "latex_trees.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;

TEST(LongListsTest, LiteralsTypeAsEachAloneWithTheirSpans) {
  constexpr int kCount = 70'000;
  const ast::SrcSpan call = line(3);
  const ast::SrcSpan other = line(9);
  struct Case {
    const char* what;
    std::vector<LRef> items;
  };
  Case cases[] = {{"texts", {}}, {"integers", {}}, {"texts at two spans", {}}};
  for (int i = 0; i < kCount; ++i) {
    cases[0].items.push_back(text_at("site-" + std::to_string(i), call));
    cases[1].items.push_back(integer_at(i % 5 + 2, call));
    cases[2].items.push_back(text_at("s" + std::to_string(i), i % 3 == 0 ? other : call));
  }
  for (const Case& c : cases) {
    TypingEnv env;
    const auto result = infer_type(env, list(c.items, line(1)));
    ASSERT_EQ(failure_of(result), nullptr) << c.what << ": " << message_of(result);
    const auto* typed = std::get<ExprRef>(result)->inner.get_if<Expr::List>();
    ASSERT_NE(typed, nullptr) << c.what;
    ASSERT_EQ(typed->elements.size(), c.items.size()) << c.what;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const ExprRef alone = std::get<ExprRef>(infer_type(env, c.items[i]));
      const ExprRef& element = typed->elements[i];
      ASSERT_TRUE(*element == *alone) << c.what << " at " << i;
      ASSERT_TRUE(element->src_span == c.items[i]->src_span) << c.what << " at " << i;
      const auto& literal = std::get<Expr::Literal>(element->inner.node);
      ASSERT_TRUE(literal.literal.src_span == c.items[i]->src_span) << c.what << " at " << i;
    }
  }
  TypingEnv env;
  EXPECT_EQ(type_of(infer_type(env, list(cases[1].items))),
            "Array[" + std::to_string(kCount) + "; natural]");
}

}  // namespace
}  // namespace bq::typing
