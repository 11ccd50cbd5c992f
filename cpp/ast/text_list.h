// Long lists of string literals (10^6 labels written in Python as a list), kept as their texts.
//
// A `TextList` node stands for one exact tree (`expanded_text_list`): a List node whose elements
// are the string literals of its texts in order, each element and each literal located at the
// list's span, with the default annotations of its phase (typed: the type of one literal string
// of that text, and the list's own type on the list). Conversion, typing and lowering read the
// texts in bulk; every other pass sees the List it stands for, so the node prints, compares,
// hashes and fails exactly as that List.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ast/expr.h"
#include "support/interner.h"

namespace bq::ast {

// Python lists of at least this many str are converted to a TextList. Shorter ones stay plain
// Lists, which every pass reads element by element anyway.
inline constexpr std::size_t kTextListFrom = 4096;

// The texts of a TextList: in order, repeats kept, and the span every element is located at.
struct TextListTexts {
  std::vector<support::Symbol> texts;
  SrcSpan span;
};

template <class P>
typename AstExpr<P>::TextList make_text_list(std::vector<support::Symbol> texts, SrcSpan span,
                                             typename P::Ext ext = {}) {
  return {std::make_shared<const TextListTexts>(TextListTexts{std::move(texts), std::move(span)}),
          std::move(ext)};
}

// The element at `k` of the List a TextList stands for: the located literal of its text.
template <class P>
ExprRef<P> text_list_element(const TextListTexts& list, std::size_t k);
// Every element, in order; a long list's made in parts at once on the helper threads.
template <class P>
std::vector<ExprRef<P>> expanded_text_list_elements(const TextListTexts& list);
// The List node a TextList stands for.
template <class P>
AstExpr<P> expanded_text_list(const typename AstExpr<P>::TextList& list);
// The expanded form of `expr` when it is a TextList node (located at its span), else `expr`.
template <class P>
ExprRef<P> expanded_if_text_list(const ExprRef<P>& expr);

// The span-blind hash of the List a TextList stands for, without building it.
template <class P>
std::size_t hash_text_list(const typename AstExpr<P>::TextList& list);

}  // namespace bq::ast
