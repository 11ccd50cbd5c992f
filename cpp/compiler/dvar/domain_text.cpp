// Texts of subscripts and domains, as messages and the OMMX "subscripts" parameter show them.
#include <algorithm>

#include "compiler/dvar/domain.h"
#include "containers/json_text.h"
#include "model/instance_data/dict_key.h"

namespace bq::compiler {
namespace {

// The two overloads let texts_set_text serve both sets of symbols and sets of subscript
// components. The second expects a component that holds a text.
std::string_view text_of(support::Symbol text) { return text.text(); }
std::string_view text_of(const SubscriptKey& key) { return key.as_string(); }

template <class Texts>
std::string texts_set_text(const Texts& texts) {
  std::string out = "{";
  bool first = true;
  for (const auto& text : texts) {
    if (!first) out += ", ";
    first = false;
    out += text_of(text);
  }
  return out + "}";
}

std::string key_set_text(const KeySet& set) {
  // A range shows its size, not its largest key: 3 stands for the keys 0, 1 and 2.
  if (const auto* range = std::get_if<KeySet::Range>(&set.node)) return std::to_string(range->n);
  if (const auto* labels = std::get_if<KeySet::Labels>(&set.node))
    return texts_set_text(labels->strings);
  return std::string("`").append(std::get<KeySet::Values>(set.node).name.text()).append("`");
}

}  // namespace

std::vector<std::string> subscript_key_texts(SubscriptView subscript) {
  std::vector<std::string> texts;
  texts.reserve(subscript.size());
  for (const SubscriptKey& key : subscript) texts.push_back(model::dict_key_element_text(key));
  return texts;
}

std::string subscript_text(SubscriptView subscript) {
  std::string out = "(";
  for (std::size_t i = 0; i < subscript.size(); ++i) {
    if (i > 0) out += ",";
    out += model::dict_key_element_text(subscript[i]);
  }
  return out + ")";
}

std::string subscript_json(SubscriptView subscript) {
  std::string out;
  append_subscript_json(out, subscript);
  return out;
}

// Appends without clearing `out`, so a caller can build a longer text or reuse a buffer. No spaces
// are written, and the empty subscript of a scalar gives [].
void append_subscript_json(std::string& out, SubscriptView subscript) {
  out += '[';
  for (std::size_t i = 0; i < subscript.size(); ++i) {
    if (i > 0) out += ',';
    if (subscript[i].is_integer()) {
      containers::write_json_integer(out, subscript[i].as_integer());
    } else {
      containers::json_escape_str(out, subscript[i].as_string());
    }
  }
  out += ']';
}

std::string dict_key_domain_text(const DictKeyDomain& domain) {
  // Three forms are chosen here: listed texts as one set, ({a, b}); a product by its positions,
  // (2, {a, b}); everything else, including a product marked `listed`, by its first keys.
  if (const auto* keys = std::get_if<DictKeyDomain::Explicit>(&domain.node);
      keys != nullptr && keys->listed_texts && keys->components) {
    // Appended rather than `"(" + text`: g++ 12 sees an impossible bound in that insert at the
    // front and fails -Werror=stringop-overflow, depending on the unity batch it lands in.
    std::string out = "(";
    out += texts_set_text(keys->components->keys());
    out += ')';
    return out;
  }
  const auto* product = std::get_if<DictKeyDomain::Product>(&domain.node);
  if (product != nullptr && !product->listed) {
    std::string out = "(";
    for (std::size_t p = 0; p < product->positions.size(); ++p) {
      if (p > 0) out += ", ";
      out += key_set_text(product->positions[p]);
    }
    return out + ")";
  }
  // A count beyond 64 bits becomes the largest value, so a message can still be made for a domain
  // whose size is itself the error; it then shows three keys and the dots.
  const std::uint64_t size = dict_keys_element_count(domain).value_or(UINT64_MAX);
  std::string out = "[";
  const std::uint64_t shown = std::min<std::uint64_t>(size, 3);
  for (std::uint64_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    // The dereference relies on i being below the element count. Five keys print three and then ",
    // ..."; exactly three print without the dots.
    out += subscript_text(*dict_keys_subscript_at(domain, i));
  }
  if (size > 3) out += ", ...";
  return out + "]";
}

std::string domain_text(const DecisionVarDomain& domain) {
  if (!domain.is_shape()) return dict_key_domain_text(domain.keys().domain);
  std::string out = "(";
  const auto& dims = domain.dims();
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) out += ",";
    out += std::to_string(dims[i]);
  }
  // One axis of length 3 gives (3), with no trailing comma, and a scalar gives ().
  return out + ")";
}

std::string describe_decision_var_domain(const DecisionVarDomain& domain) {
  return (domain.is_shape() ? "shape `" : "keys `") + domain_text(domain) + "`";
}

}  // namespace bq::compiler
