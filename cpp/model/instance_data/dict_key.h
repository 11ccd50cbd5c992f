// Keys of dictionary-shaped instance data: one primitive element (an integer or a text) or a
// tuple of them. A one-element tuple is a key of its own, never the same as its element, so
// the form is kept wherever keys are compared; containers index by the flat `Subscript`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "containers/subscript.h"
#include "numbers/number.h"
#include "support/debug_writer.h"

namespace bq::model {

// Integer or String, compared and hashed by variant first; also a category label's value.
using DictKeyElement = containers::SubscriptItem;
using CategoryLabelValue = DictKeyElement;

struct DictKey {
  std::variant<DictKeyElement, std::vector<DictKeyElement>> node;  // Prim, Tuple

  static DictKey prim(DictKeyElement element) { return DictKey{std::move(element)}; }
  static DictKey tuple(std::vector<DictKeyElement> elements) {
    return DictKey{std::move(elements)};
  }
  bool is_prim() const { return node.index() == 0; }
  const DictKeyElement& element() const { return std::get<0>(node); }
  const std::vector<DictKeyElement>& elements() const { return std::get<1>(node); }
  friend bool operator==(const DictKey&, const DictKey&) = default;
};

// A key read where its elements are (a subscript's items), to look a key up without a copy.
struct DictKeyRef {
  bool prim = true;
  std::span<const DictKeyElement> elements;  // one element when prim
  friend bool operator==(const DictKey& key, const DictKeyRef& ref) {
    if (key.is_prim())
      return ref.prim && ref.elements.size() == 1 && key.element() == ref.elements[0];
    return !ref.prim && std::ranges::equal(key.elements(), ref.elements);
  }
};

struct DictKeyHash {
  std::size_t operator()(const DictKey& key) const;
  std::size_t operator()(const DictKeyRef& key) const;
};

// An integer as the key element when the number is integral and fits 64 signed bits; a
// fractional, infinite or too large float gives nothing (the caller words the failure).
std::optional<DictKeyElement> convert_python_key_element(numbers::Number n);
std::optional<DictKey> convert_python_key(numbers::Number n);

// Display: integers in decimal, strings quoted and escaped; tuples as "(1, \"a\")".
std::string dict_key_element_text(const DictKeyElement& element);
std::string dict_key_text(const DictKey& key);
// The key as messages about key checks show it: strings unquoted, tuples as "(1, a)".
std::string key_plain_text(const DictKeyElement& element);
std::string key_plain_text(const DictKey& key);

// The flat subscript of the key (a Prim key has one item).
containers::Subscript dict_key_subscript(const DictKey& key);

// Prim(Integer(3)), Tuple([Integer(1), String("a")]).
void debug_fmt(support::DebugWriter& w, const DictKey& key);

}  // namespace bq::model
