#include "evaluation/listed_labels.h"

#include <cstddef>
#include <span>
#include <string>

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
const std::string* text_of(const CheckedExpr& element) {
  const auto* literal = element.inner.get_if<TypedExpr::Literal>();
  if (literal == nullptr) return nullptr;
  const auto* text = literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::String>();
  return text == nullptr ? nullptr : &text->value.inner;
}

// Whether the elements are the string literals of the names, one each, in the names' order or
// in the reverse order (the typing joins a list's types from its last element): the names of a
// set are distinct, so then the elements are.
bool names_each_once(const TypedExpr::List& list, const ast::Variants& names) {
  const std::size_t n = list.elements.size();
  if (names.size() != n || n == 0) return false;
  auto text_at = [&](std::size_t i) { return text_of(*list.elements[i]); };
  const std::span<const support::Symbol> in_order = names.names();
  const std::string* first = text_at(0);
  if (first == nullptr) return false;
  const bool reversed = *first != in_order.front().text();
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < n; ++i) {
    countdown.tick();
    const std::string* text = text_at(i);
    if (text == nullptr || *text != in_order[reversed ? n - 1 - i : i].text()) return false;
  }
  return true;
}

}  // namespace

void mark_listed_label_order(const NameResolver& resolver,
                             const std::vector<ast::ExprRef<ast::TypedPhase>>& elements,
                             values::StreamForm& form, const std::shared_ptr<const void>& list) {
  auto* tensor = std::get_if<values::StreamForm::FromTensor>(&form.node);
  const model::ListedLabelSets* sets = resolver.listed_label_sets();
  if (tensor == nullptr || tensor->label_order != nullptr || sets == nullptr ||
      tensor->array.ndim() != 1 || elements.size() != tensor->array.len() || elements.empty())
    return;
  const auto text_at = [&](std::size_t i) { return text_of(*elements[i]); };
  const model::CategoryLabelValues* set =
      list ? sets->find_for(list, elements.size(), text_at) : sets->find(elements.size(), text_at);
  if (set == nullptr) return;
  tensor->distinct = true;  // a set's labels
  tensor->label_order = set;
}

void mark_listed_labels_distinct(const NameResolver& resolver, const CheckedExpr& domain,
                                 values::StreamForm& form) {
  auto* tensor = std::get_if<values::StreamForm::FromTensor>(&form.node);
  if (tensor == nullptr || tensor->distinct || tensor->array.ndim() != 1) return;
  const CheckedExpr& listed = unwrapped(domain);
  const auto* list = listed.inner.get_if<TypedExpr::List>();
  if (list == nullptr || list->elements.size() != tensor->array.len()) return;
  mark_listed_label_order(resolver, list->elements, form);
  if (tensor->distinct) return;
  const ast::Variants* names = element_names(listed);
  if (names != nullptr && names_each_once(*list, *names)) tensor->distinct = true;
}

}  // namespace bq::evaluation
