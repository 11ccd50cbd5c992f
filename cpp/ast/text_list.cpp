#include "ast/text_list.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ast/hash_impl.h"
#include "support/background_release.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::ast {
namespace {

// The cells every element of a list shares: its span and, typed, the type of strings. A part of
// a long list's expansion made on its own thread makes copies of its own (equal values whose
// counts no other thread touches).
struct ElementCells {
  SrcSpan span;
  Rc<Type<TypedPhase>> string_type;

  static ElementCells shared(const TextListTexts& list) {
    static const Rc<Type<TypedPhase>> kString{Type<TypedPhase>(Type<TypedPhase>::String{})};
    return {list.span, kString};
  }
  static ElementCells copied(const TextListTexts& list) {
    const RealSrcSpan* real = list.span.get_if();
    return {real != nullptr ? SrcSpan::real(*real) : SrcSpan{},
            Rc<Type<TypedPhase>>(Type<TypedPhase>(Type<TypedPhase>::String{}))};
  }
};

// The located literal of `text`, with the default annotations of its phase: typed, the literal
// has the type of one literal string of that text, its value the type of strings.
template <class P>
ExprRef<P> literal_element(support::Symbol text, const ElementCells& cells) {
  using E = AstExpr<P>;
  using Value = LiteralValue<P>;
  auto literal = [&](typename P::ValueExt value_ext, typename P::Ext node_ext) {
    Value value =
        typename Value::String{located(std::string(text.text()), cells.span), std::move(value_ext)};
    return located_expr<P>(
        typename E::Literal{located(std::move(value), cells.span), std::move(node_ext)},
        cells.span);
  };
  if constexpr (std::is_same_v<P, TypedPhase>) {
    using T = Type<TypedPhase>;
    Variants names;
    names.insert(text);
    return literal(
        TypedValueExt{WithType{cells.string_type, {}}},
        TypedExt{WithType{Rc<T>(T(T::LiteralString{located(std::move(names), cells.span)})), {}}});
  } else {
    return literal({}, {});
  }
}

// From this many texts a part of an expansion is worth a thread.
constexpr std::size_t kElementsPerPart = std::size_t{1} << 15;

}  // namespace

template <class P>
ExprRef<P> text_list_element(const TextListTexts& list, std::size_t k) {
  return literal_element<P>(list.texts[k], ElementCells::shared(list));
}

template <class P>
std::vector<ExprRef<P>> expanded_text_list_elements(const TextListTexts& list) {
  const std::size_t count = list.texts.size();
  const std::size_t parts = support::parallel_parts(count, kElementsPerPart);
  std::vector<std::vector<ExprRef<P>>> made(parts);
  // Ctrl-C while a million literals are made: the user is not kept waiting for their release.
  const support::ReleaseInBackgroundOnUnwind release_on_interrupt(made);
  support::run_parts(parts, [&](std::size_t part) {
    const ElementCells cells = parts > 1 ? ElementCells::copied(list) : ElementCells::shared(list);
    const std::size_t begin = support::part_begin(count, parts, part);
    const std::size_t end = support::part_begin(count, parts, part + 1);
    support::InterruptCountdown countdown;
    made[part].reserve(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
      countdown.tick();
      made[part].push_back(literal_element<P>(list.texts[k], cells));
    }
  });
  if (parts == 1) return std::move(made.front());
  std::vector<ExprRef<P>> elements;
  elements.reserve(count);
  for (std::vector<ExprRef<P>>& piece : made)
    for (ExprRef<P>& element : piece) elements.push_back(std::move(element));
  return elements;
}

template <class P>
AstExpr<P> expanded_text_list(const typename AstExpr<P>::TextList& list) {
  return typename AstExpr<P>::List{expanded_text_list_elements<P>(*list.texts), list.ext};
}

template <class P>
ExprRef<P> expanded_if_text_list(const ExprRef<P>& expr) {
  const auto* list = expr->inner.template get_if<typename AstExpr<P>::TextList>();
  if (list == nullptr) return expr;
  return located_expr<P>(expanded_text_list<P>(*list), expr->src_span);
}

template <class P>
std::size_t hash_text_list(const typename AstExpr<P>::TextList& list) {
  using E = AstExpr<P>;
  const TextListTexts& texts = *list.texts;
  // As the List's alternative hashes: its index, then its fields (elements, extension).
  std::size_t fields = 2;
  detail::hash_combine(fields, detail::hash_sample(texts.texts.size(), [&](std::size_t k) {
                         return detail::hash_field(text_list_element<P>(texts, k));
                       }));
  detail::hash_combine(fields, detail::hash_field(list.ext));
  std::size_t seed = detail::AlternativeIndex<typename E::List, typename E::Variant>::value;
  detail::hash_combine(seed, fields);
  return seed;
}

template <class P>
bool AstExpr<P>::TextList::operator==(const TextList& other) const {
  return (texts == other.texts || texts->texts == other.texts->texts) && ext == other.ext;
}

#define BQ_INSTANTIATE_TEXT_LIST(P)                                                      \
  template ExprRef<P> text_list_element<P>(const TextListTexts&, std::size_t);           \
  template std::vector<ExprRef<P>> expanded_text_list_elements<P>(const TextListTexts&); \
  template AstExpr<P> expanded_text_list<P>(const typename AstExpr<P>::TextList&);       \
  template ExprRef<P> expanded_if_text_list<P>(const ExprRef<P>&);                       \
  template std::size_t hash_text_list<P>(const typename AstExpr<P>::TextList&);          \
  template bool AstExpr<P>::TextList::operator==(const TextList&) const;

BQ_INSTANTIATE_TEXT_LIST(LatexPhase)
BQ_INSTANTIATE_TEXT_LIST(TypedPhase)
BQ_INSTANTIATE_TEXT_LIST(PlainPhase)

#undef BQ_INSTANTIATE_TEXT_LIST

}  // namespace bq::ast
