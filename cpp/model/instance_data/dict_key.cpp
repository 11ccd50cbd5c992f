/*
 * Builds, hashes and prints dictionary keys while keeping a one-element tuple distinct from its
 * element. Numbers become keys through the element conversion, which the whole-key one wraps as a
 * primitive. The two text forms share one tuple joiner and differ only in how they write an
 * element. The flat subscript drops the distinction between primitive and tuple, so it cannot
 * stand in for key equality.
 */
#include "model/instance_data/dict_key.h"

#include <cmath>

namespace bq::model {
namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;

template <class Text>
std::string joined_tuple(const std::vector<DictKeyElement>& elements, const Text& text) {
  std::string out = "(";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) out += ", ";
    out += text(elements[i]);
  }
  out += ")";
  return out;
}

}  // namespace

// A primitive is hashed as the view overload does it and a tuple goes through that overload, so a
// stored key and a view equal to it get one hash.
std::size_t DictKeyHash::operator()(const DictKey& key) const {
  if (key.is_prim()) return containers::hash_value(key.element());
  return (*this)(DictKeyRef{false, key.elements()});
}

// A prim view must hold its one element, as the first is read directly.
std::size_t DictKeyHash::operator()(const DictKeyRef& key) const {
  if (key.prim) return containers::hash_value(key.elements[0]);
  // A tuple never hashes like its single element: the subscript hash mixes in the count.
  return containers::hash_value(key.elements) ^ 0x9e3779b97f4a7c15ULL;
}

// 3.0 becomes 3, while 2.5 and 2^63 give nothing. NaN fails both comparisons, so the negated range
// test rejects it too and the final cast stays in range.
std::optional<DictKeyElement> convert_python_key_element(numbers::Number n) {
  if (n.is_integer()) return DictKeyElement::integer(n.as_integer());
  const double x = n.as_float();
  // Integral floats outside the 64-bit range would saturate and collide with other keys.
  if (!(x >= -kTwoPow63 && x < kTwoPow63) || std::trunc(x) != x) return std::nullopt;
  return DictKeyElement::integer(static_cast<std::int64_t>(x));
}

std::optional<DictKey> convert_python_key(numbers::Number n) {
  auto element = convert_python_key_element(n);
  if (!element) return std::nullopt;
  return DictKey::prim(std::move(*element));
}

std::string dict_key_element_text(const DictKeyElement& element) {
  return support::subscript_item_text(element);
}

std::string dict_key_text(const DictKey& key) {
  if (key.is_prim()) return dict_key_element_text(key.element());
  return joined_tuple(key.elements(),
                      [](const DictKeyElement& e) { return dict_key_element_text(e); });
}

std::string key_plain_text(const DictKeyElement& element) {
  if (element.is_integer()) return std::to_string(element.as_integer());
  return element.as_string();
}

std::string key_plain_text(const DictKey& key) {
  if (key.is_prim()) return key_plain_text(key.element());
  return joined_tuple(key.elements(), [](const DictKeyElement& e) { return key_plain_text(e); });
}

containers::Subscript dict_key_subscript(const DictKey& key) {
  if (key.is_prim()) return containers::Subscript{{key.element()}};
  return containers::Subscript{key.elements()};
}

void debug_fmt(support::DebugWriter& w, const DictKey& key) {
  if (key.is_prim())
    w.tuple("Prim").field(key.element());
  else
    w.tuple("Tuple").field(key.elements());
}

}  // namespace bq::model
