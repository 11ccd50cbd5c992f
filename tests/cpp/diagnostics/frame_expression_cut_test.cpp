#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/typing_frame.h"
#include "support/interner.h"

namespace bq::diag {
namespace {

using LE = ast::LatexExpr;

LatexExprRef latex_var(const std::string& name) {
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
  const Case cases[] = {
      {9999, repeated("x", 9999)},
      {10000, repeated("x", 10000)},
      {10001, repeated("x", 10000) + "…"},
      {25000, repeated("x", 10000) + "…"},
  };
  for (const Case& c : cases) {
    TypingFrame frame{TypingFrame::Infer{latex_var(repeated("x", c.length)), {}}};
    EXPECT_EQ(typing_frame_text(frame), prefix + c.shown + "`") << c.length;
  }
}

// Characters, not bytes, are counted, and a multi-byte character is never split.
TEST(FrameExpressionCut, CountsCharactersNotBytes) {
  const std::string whole = repeated("é", 10000);
  EXPECT_EQ(typing_frame_text({TypingFrame::CheckTerm{whole, "float", {}}}),
            "checking if expression `" + whole + "` has type `float`");
  EXPECT_EQ(typing_frame_text({TypingFrame::CheckTerm{whole + "é", "float", {}}}),
            "checking if expression `" + whole + "…` has type `float`");
}

}  // namespace
}  // namespace bq::diag
