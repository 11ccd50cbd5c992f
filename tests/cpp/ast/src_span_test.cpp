// Merging spans and their text forms.
#include <gtest/gtest.h>

#include "ast/src_span.h"

namespace bq::ast {
namespace {

RealSrcSpan span(const char* file, std::uint64_t l1, std::uint64_t c1, std::uint64_t l2,
                 std::uint64_t c2) {
  return RealSrcSpan{file, SrcLoc{l1, c1}, SrcLoc{l2, c2}};
}

TEST(MergeSpans, Cases) {
  // The coordinates are equal, so the differing file alone makes the merge none.
  EXPECT_TRUE(merge_spans(span("a.py", 1, 0, 1, 2), span("b.py", 1, 0, 1, 2)).is_none());
  // The start comes from the second span and the end from the first: the smaller of 8 and 3, the
  // larger of 12 and 10.
  const SrcSpan same_line = merge_spans(span("a.py", 2, 8, 2, 12), span("a.py", 2, 3, 2, 10));
  ASSERT_TRUE(same_line.is_real());
  EXPECT_EQ(same_line.get(), span("a.py", 2, 3, 2, 12));
  // Lines order before columns.
  const SrcSpan lines = merge_spans(span("a.py", 3, 9, 4, 1), span("a.py", 2, 20, 3, 30));
  EXPECT_EQ(lines.get(), span("a.py", 2, 20, 4, 1));
  // One absent side gives none, not the side that is present, in either order.
  EXPECT_TRUE(merge_optional_spans(SrcSpan::real(span("a.py", 1, 0, 1, 1)), SrcSpan{}).is_none());
  EXPECT_TRUE(merge_optional_spans(SrcSpan{}, SrcSpan::real(span("a.py", 1, 0, 1, 1))).is_none());
}

// Stored columns count from zero and gain one in the text, while lines print unchanged: 4 to 9
// reads 5-10.
TEST(LocationText, OneBasedColumns) {
  struct Case {
    SrcSpan span;
    const char* text;
  };
  const Case cases[] = {
      {SrcSpan::real(span("m.py", 12, 4, 12, 9)), "File \"m.py\", line 12, col 5-10"},
      {SrcSpan::real(span("m.py", 3, 0, 5, 2)), "File \"m.py\", 3:1-5:3"},
      {SrcSpan::real(span("<cell>", 7, 0, 8, 0)), "File \"<cell>\", 7:1-8:1"},
      {SrcSpan{}, "<location unavailable>"},
  };
  for (const Case& c : cases) EXPECT_EQ(source_location_text(c.span), c.text);
}

}  // namespace
}  // namespace bq::ast
