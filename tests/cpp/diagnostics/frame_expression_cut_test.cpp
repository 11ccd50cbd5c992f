/*
 * Checks how the text of a typing frame shortens the expression it quotes. Each test puts an
 * expression, as a tree or as ready text, into a frame and compares the resulting sentence with
 * one put together by hand. The test of a large tree also compares the partial printer with the
 * full one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"
#include "ast/printing/display.h"
#include "diagnostics/records/typing_frame.h"
#include "support/interner.h"

namespace bq::diagnostics {
namespace {

using LE = ast::LatexExpr;

// Builds a tree of a single name, which prints as the name itself, so the name's length is the
// printed length.
LatexExprRef latex_name(const std::string& name) {
  return LatexExprRef(std::make_shared<const ast::Located<LE>>(
      ast::Located<LE>{LE::FVar{support::Symbol::intern(name), {}}, {}}));
}

std::string repeated(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// A frame's expression is printed whole up to 10,000 characters and cut after that.
TEST(FrameExpressionCut, LongExpressionsAreCutAtTenThousandCharacters) {
  const std::string prefix = "inferring the type of expression `";
  struct Case {
    std::size_t length;
    std::string shown;
  };
  // The mark comes on top of the limit: 10,001 characters show as 10,000 and the mark, while
  // exactly 10,000 stay whole.
  const Case cases[] = {
      {9999, repeated("x", 9999)},
      {10000, repeated("x", 10000)},
      {10001, repeated("x", 10000) + "…"},
      {25000, repeated("x", 10000) + "…"},
  };
  for (const Case& c : cases) {
    TypingFrame frame{TypingFrame::Infer{latex_name(repeated("x", c.length)), {}}};
    EXPECT_EQ(typing_frame_text(frame), prefix + c.shown + "`") << c.length;
  }
}

// A large tree is printed only as far as shown; what is shown is the start of its whole text.
TEST(FrameExpressionCut, LargeTreeShowsTheStartOfItsText) {
  std::vector<ast::ExprRef<ast::LatexPhase>> items;
  // The names alone come to 168,890 characters, well over both the limit and the size asserted
  // below.
  for (int i = 0; i < 20000; ++i) {
    items.push_back(ast::located_expr<ast::LatexPhase>(
        LE::FVar{support::Symbol::intern("item" + std::to_string(i)), {}}, {}));
  }
  const LatexExprRef list = std::make_shared<const ast::Located<LE>>(
      ast::Located<LE>{LE::List{std::move(items), {}}, {}});
  const std::string whole = ast::display_expr(list->inner);
  ASSERT_GT(whole.size(), 100000u);
  // substr counts bytes, which equals the count of characters because this text is ASCII.
  EXPECT_EQ(typing_frame_text({TypingFrame::Infer{list, {}}}),
            "inferring the type of expression `" + whole.substr(0, 10000) + "…`");
  // A limit beyond the end gives the whole text.
  EXPECT_EQ(ast::display_expr_prefix(list->inner, whole.size() + 1), whole);
  const std::string prefix = ast::display_expr_prefix(list->inner, 50000);
  // The limit is a minimum: printing may run past it by less than 100 bytes.
  EXPECT_GE(prefix.size(), 50000u);
  EXPECT_LT(prefix.size(), 50100u);
  EXPECT_EQ(whole.compare(0, prefix.size(), prefix), 0);
}

// Characters, not bytes, are counted, and a multi-byte character is never split.
TEST(FrameExpressionCut, CountsCharactersNotBytes) {
  // This character takes two bytes in UTF-8, so the text has 20,000 bytes and a limit in bytes
  // would cut it.
  const std::string whole = repeated("é", 10000);
  EXPECT_EQ(typing_frame_text({TypingFrame::CheckTerm{whole, "float", {}}}),
            "checking if expression `" + whole + "` has type `float`");
  EXPECT_EQ(typing_frame_text({TypingFrame::CheckTerm{whole + "é", "float", {}}}),
            "checking if expression `" + whole + "…` has type `float`");
}

}  // namespace
}  // namespace bq::diagnostics
