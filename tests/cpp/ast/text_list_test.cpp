// Lists of string literals kept as their texts stand for the List of those literals written out:
// they compare, hash, print, measure and show their debug forms exactly as that List, in the
// phases they are made in, however long (a hash samples long lists) and with repeated texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/expanded_size.h"
#include "ast/printing/display.h"
#include "ast/text_list.h"
#include "support/debug_writer.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Every seventh text, starting at k = 6, is "label-0" again, so lists of seven or more hold
// repeats: 64 texts repeat it nine times (k = 6, 13, ..., 62), while lists of one or two have
// none.
std::vector<support::Symbol> listed_texts_of(std::size_t count) {
  std::vector<support::Symbol> texts;
  for (std::size_t k = 0; k < count; ++k)
    texts.push_back(sym(("label-" + std::to_string(k % 7 == 6 ? 0 : k)).c_str()));  // repeats
  return texts;
}

// The List written out literal by literal, every cell at `span`.
template <class P>
ExprRef<P> written_list(const std::vector<support::Symbol>& texts, const SrcSpan& span,
                        typename P::Ext list_ext, auto literal_exts) {
  using Value = LiteralValue<P>;
  std::vector<ExprRef<P>> elements;
  for (support::Symbol text : texts) {
    // The extensions are asked for text by text because a typed literal's type depends on its own
    // text; the pair is the value's extension first, then the node's.
    auto [value_ext, node_ext] = literal_exts(text);
    Value value = typename Value::String{located(std::string(text.text()), span), value_ext};
    elements.push_back(located_expr<P>(
        typename AstExpr<P>::Literal{located(std::move(value), span), node_ext}, span));
  }
  return located_expr<P>(typename AstExpr<P>::List{std::move(elements), std::move(list_ext)}, span);
}

// Equality is asked in both orders so that the kept form stands once on the left and once on the
// right. Equal trees must also hash alike, so the hash is compared with that of the written List
// rather than with a fixed number.
template <class P>
void expect_list_stands_for(const ExprRef<P>& kept, const ExprRef<P>& written) {
  EXPECT_TRUE(*kept == *written);
  EXPECT_TRUE(*written == *kept);
  EXPECT_EQ(hash_value(kept->inner), hash_value(written->inner));
  EXPECT_EQ(display_expr(kept->inner), display_expr(written->inner));
  EXPECT_EQ(support::debug_string(*kept), support::debug_string(*written));
  EXPECT_EQ(expanded_size<P>(kept, 1u << 20).expanded,
            expanded_size<P>(written, 1u << 20).expanded);
  EXPECT_TRUE(*expanded_if_text_list<P>(kept) == *written);
}

TEST(TextList, StandsForTheListOfItsLiteralsAtEveryLength) {
  const SrcSpan span = span_at(3);
  // One and two texts are the short ends without repeats, 64 and 65 lie one apart, and 5000 is far
  // beyond both.
  for (std::size_t count : {1u, 2u, 64u, 65u, 5000u}) {
    SCOPED_TRACE(count);
    const std::vector<support::Symbol> texts = listed_texts_of(count);
    const Ref kept = located_expr<L>(make_text_list<L>(texts, span), span);
    expect_list_stands_for<L>(kept, written_list<L>(texts, span, {}, [](support::Symbol) {
                                return std::pair<LaTeXMetadata, LaTeXMetadata>{};
                              }));
  }
}

TEST(TextList, TypedStandsForTheListOfTypedLiterals) {
  using TT = Type<TypedPhase>;
  const SrcSpan span = span_at(4);
  const std::vector<support::Symbol> texts = listed_texts_of(300);
  const TypedExt list_ext{WithType{Rc<TT>(TT(TT::String{})), {}}};
  const auto kept =
      located_expr<TypedPhase>(make_text_list<TypedPhase>(texts, span, list_ext), span);
  expect_list_stands_for<TypedPhase>(
      kept, written_list<TypedPhase>(texts, span, list_ext, [&](support::Symbol text) {
        // A literal's node has a LiteralString type holding just its own text, while its value is
        // a plain String. make_text_list is given only the texts, the span and the list's
        // extension, so the kept form has to produce these types itself to compare equal.
        Variants names;
        names.insert(text);
        return std::pair{
            TypedValueExt{WithType{Rc<TT>(TT(TT::String{})), {}}},
            TypedExt{WithType{Rc<TT>(TT(TT::LiteralString{located(std::move(names), span)})), {}}}};
      }));
}

TEST(TextList, ListsOfOtherTextsDiffer) {
  const std::vector<support::Symbol> texts = listed_texts_of(5000);
  std::vector<support::Symbol> other = texts;
  // A single text out of 5000 differs, deep in the middle, so lists that agree almost everywhere
  // must still compare unequal.
  other[2500] = sym("elsewhere");
  const Ref a = located_expr<L>(make_text_list<L>(texts, {}));
  const Ref b = located_expr<L>(make_text_list<L>(other, {}));
  // This list is a strict prefix of the first, 4999 texts against 5000, so the length has to count
  // as well as the texts.
  const Ref shorter = located_expr<L>(
      make_text_list<L>(std::vector<support::Symbol>(texts.begin(), texts.end() - 1), {}));
  EXPECT_FALSE(*a == *b);
  EXPECT_FALSE(*a == *shorter);
  // The same difference must show when one side is kept and the other is expanded, whichever side
  // that is.
  EXPECT_FALSE(*a == *expanded_if_text_list<L>(b));
  EXPECT_FALSE(*expanded_if_text_list<L>(a) == *b);
}

}  // namespace
}  // namespace bq::ast
