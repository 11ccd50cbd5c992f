#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ast/expr.h"
#include "ast/printing/display.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/held_record.h"
#include "support/interner.h"
#include "support/text_budget.h"

namespace bq::diagnostics {
namespace {

using LE = ast::LatexExpr;
using LatexRef = ast::ExprRef<ast::LatexPhase>;

LatexRef name_expr(const std::string& name) {
  return ast::located_expr<ast::LatexPhase>(LE::FVar{support::Symbol::intern(name), {}}, {});
}

LatexRef list_of(std::vector<LatexRef> items) {
  return ast::located_expr<ast::LatexPhase>(LE::List{std::move(items), {}}, {});
}

// A record shown as the display of its expression, which notes how long a text it wrote.
class DisplayedRecord final : public HeldRecord {
 public:
  DisplayedRecord(LatexRef expr, std::size_t* written)
      : expr_(std::move(expr)), written_(written) {}
  std::string text() const override {
    std::string out = "Record(";
    ast::display_expr_to(expr_->inner, out);
    *written_ = out.size();
    return out + ")";
  }
  void debug(support::DebugWriter&) const override {}

 private:
  LatexRef expr_;
  std::size_t* written_;
};

// A record in a call-stack line shows the start of its text, and the text is written only as
// far as that: the list of 200,000 names is about 2.5 MB written whole.
TEST(CallStackValues, ARecordIsWrittenOnlyAsFarAsItIsShown) {
  std::vector<LatexRef> items;
  for (int i = 0; i < 200000; ++i) items.push_back(name_expr("item" + std::to_string(i)));
  std::size_t written = 0;
  const HeldRef record =
      std::make_shared<const DisplayedRecord>(list_of(std::move(items)), &written);

  const std::string whole = held_text(record);
  ASSERT_GT(written, 2000000u);
  EXPECT_EQ(item_held_text(record), whole.substr(0, kItemValueChars) + "…");
  EXPECT_LT(written, 4 * (kItemValueChars + 1) + 64);
  // The bound ends with the line: the record's own text is whole again.
  EXPECT_EQ(held_text(record), whole);
}

// A record standing for more text than any text may have (a sub-expression shared at every
// level) is refused whole, but its start is shown in a call-stack line.
TEST(CallStackValues, ARecordPastTheTextBudgetShowsItsStart) {
  LatexRef shared = name_expr("x");
  for (int level = 0; level < 60; ++level) shared = list_of({shared, shared});
  std::size_t written = 0;
  const HeldRef record = std::make_shared<const DisplayedRecord>(shared, &written);

  EXPECT_THROW(held_text(record), support::TextTooLong);
  const std::string shown = item_held_text(record);
  EXPECT_EQ(shown.substr(0, 12), "Record([[[[[");
  EXPECT_EQ(shown.size(), kItemValueChars + std::string("…").size());
}

}  // namespace
}  // namespace bq::diagnostics
