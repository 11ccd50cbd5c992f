#include "evaluation/listed_labels.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ast/text_list.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "typing/type_terms.h"

namespace bq::evaluation {

namespace {

using ast::TypedExpr;

// The node under the domain's signatures and stream wrappers.
const CheckedExpr& unwrapped(const CheckedExpr& domain) {
  const CheckedExpr* at = &domain;
  for (;;) {
    if (const auto* sig = at->inner.get_if<TypedExpr::Sig>()) {
      at = sig->body.get();
    } else if (const auto* to_stream = at->inner.get_if<TypedExpr::ToStream>()) {
      at = to_stream->operand.get();
    } else {
      return *at;
    }
  }
}

// The names of the list's element type when it is a literal string type: a set, in the order
// its typing gathered them.
const ast::Variants* element_names(const CheckedExpr& list) {
  const auto* tensor = typing::recorded_type(list).get_if<ast::TypedType::Tensor>();
  if (tensor == nullptr || tensor->spec.shape.size() != 1) return nullptr;
  const auto* strings = tensor->spec.element->inner.get_if<ast::TypedType::LiteralString>();
  return strings == nullptr ? nullptr : &strings->variants.inner;
}

// The text of a string literal; nothing for any other element.
std::optional<std::string_view> text_of(const CheckedExpr& element) {
  const auto* literal = element.inner.get_if<TypedExpr::Literal>();
  if (literal == nullptr) return std::nullopt;
  const auto* text = literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::String>();
  if (text == nullptr) return std::nullopt;
  return text->value.inner;
}

// Whether the `count` texts are the names, one each, in the names' order or in the reverse
// order (the typing joins a list's types from its last element): the names of a set are
// distinct, so then the texts are.
bool names_each_once(std::size_t n, const model::ListedLabelSets::TextAt& text_at,
                     const ast::Variants& names) {
  if (names.size() != n || n == 0) return false;
  const std::span<const support::Symbol> in_order = names.names();
  const std::optional<std::string_view> first = text_at(0);
  if (!first) return false;
  const bool reversed = *first != in_order.front().text();
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < n; ++i) {
    countdown.tick();
    const std::optional<std::string_view> text = text_at(i);
    if (!text || *text != in_order[reversed ? n - 1 - i : i].text()) return false;
  }
  return true;
}

// Marks a stream over `count` texts as the labels of the set kept for them, if any.
void mark_label_order(const NameResolver& resolver, std::size_t count,
                      const model::ListedLabelSets::TextAt& text_at, values::StreamForm& form,
                      const std::shared_ptr<const void>& list) {
  auto* tensor = std::get_if<values::StreamForm::FromTensor>(&form.node);
  const model::ListedLabelSets* sets = resolver.listed_label_sets();
  if (tensor == nullptr || tensor->label_order != nullptr || sets == nullptr ||
      tensor->array.ndim() != 1 || count != tensor->array.len() || count == 0)
    return;
  const model::CategoryLabelValues* set =
      list ? sets->find_for(list, count, text_at) : sets->find(count, text_at);
  if (set == nullptr || !support::fast_road(support::FastRoad::kListedLabelOrder)) return;
  tensor->distinct = true;  // a set's labels
  tensor->label_order = set;
}

}  // namespace

void mark_listed_label_order(const NameResolver& resolver, const compiler_ir::LiteralListKey& list,
                             values::StreamForm& form) {
  if (list.texts != nullptr) {
    const std::vector<support::Symbol>& texts = list.texts->texts;
    mark_label_order(
        resolver, texts.size(), [&](std::size_t i) { return std::optional(texts[i].text()); }, form,
        list.owner);
    return;
  }
  const std::vector<ast::ExprRef<ast::TypedPhase>>& elements = *list.elements;
  mark_label_order(
      resolver, elements.size(), [&](std::size_t i) { return text_of(*elements[i]); }, form,
      list.owner);
}

void mark_listed_labels_distinct(const NameResolver& resolver, const CheckedExpr& domain,
                                 values::StreamForm& form) {
  auto* tensor = std::get_if<values::StreamForm::FromTensor>(&form.node);
  if (tensor == nullptr || tensor->distinct || tensor->array.ndim() != 1) return;
  const CheckedExpr& listed = unwrapped(domain);
  model::ListedLabelSets::TextAt text_at;
  std::size_t count = 0;
  std::shared_ptr<const void> texts;  // the key a list kept as its texts is remembered by
  if (const auto* list = listed.inner.get_if<TypedExpr::List>()) {
    count = list->elements.size();
    text_at = [list](std::size_t i) { return text_of(*list->elements[i]); };
  } else if (const auto* text_list = listed.inner.get_if<TypedExpr::TextList>()) {
    count = text_list->texts->texts.size();
    texts = text_list->texts;
    text_at = [text_list](std::size_t i) {
      return std::optional(text_list->texts->texts[i].text());
    };
  } else {
    return;
  }
  if (count != tensor->array.len() || support::general_road_only()) return;
  mark_label_order(resolver, count, text_at, form, texts);
  if (tensor->distinct) return;
  const ast::Variants* names = element_names(listed);
  if (names != nullptr && names_each_once(count, text_at, *names) &&
      support::fast_road(support::FastRoad::kListedLabels))
    tensor->distinct = true;
}

}  // namespace bq::evaluation
