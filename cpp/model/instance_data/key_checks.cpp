/*
 * Decides whether a dictionary key fits a declared key type and words the failure when it does
 * not. A check unwraps the key specification, matches the key's form (primitive or tuple) against
 * the kinds, then visits each kind to reach its check_kind overload. Templates let both families
 * of specification share this path. The label table is passed down unchanged, and so is the lookup
 * hint, except that tuple components get none.
 */
#include "model/instance_data/key_checks.h"

#include <span>

#include <string>
#include <type_traits>
#include <vector>

#include "ast/printing/display.h"
#include "model/instance_data/element_value.h"
#include "support/name_list.h"

namespace bq::model {
namespace {

using ast::ConversionError;

// Used where the key's form or type is wrong or its label is undefined, while out_of_range reports
// a key of a fitting type whose value is not allowed.
KeyCheck unconvertible_key(std::string from, std::string to) {
  return std::unexpected(ast::could_not_convert(std::move(from), std::move(to)));
}
KeyCheck out_of_range(std::string value, std::string range) {
  return std::unexpected(ConversionError::ValueOutOfRange{std::move(value), std::move(range)});
}

std::string bound_text(const DictKeyKind::RangeNat& kind) {
  return ast::display_expr_in_message(kind.bound.expr()->inner);
}

std::string sorted_variants(const ast::Variants& variants) {
  std::vector<std::string> names;
  names.reserve(variants.size());
  for (support::Symbol name : variants) names.emplace_back(name.text());
  return support::sorted_join_names(names);
}

// The kind as "primitive key of type {}" names it.
std::string primitive_spec_text(const DictKeyKind& kind) {
  // Literal names appear in the set's own order here, unlike the sorted list in range errors. Only
  // scalar and string kinds reach the last branch.
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DictKeyKind::RangeNat>) {
          return bound_text(k);
        } else if constexpr (std::is_same_v<K, DictKeyKind::Literal>) {
          std::string out = "Literal[";
          bool first = true;
          for (support::Symbol name : k.variants) {
            if (!first) out += ", ";
            first = false;
            out += name.text();
          }
          return out + "]";
        } else if constexpr (std::is_same_v<K, DictKeyKind::CategoryLabel>) {
          return "CategoryLabel(" + std::string(k.name.text()) + ")";
        } else {
          return key_kind_text(DictKeyKind{k});  // "natural", "String"
        }
      },
      kind.node);
}
std::string primitive_spec_text(const TotalDictKeyKind& kind) {
  return std::visit([](const auto& k) { return primitive_spec_text(DictKeyKind{k}); }, kind.node);
}

KeyCheck check_kind(const DictKeyKind::Scalar& kind, const CategoryLabelTable&,
                    const DictKeyElement& key, support::LookupHint*) {
  return check_scalar_key(kind.kind, key);
}

// Only type and sign are decided here. The bound is an expression that enters just as message
// text, so success does not show that the key lies below it: -1 fails, and 10 passes whatever the
// bound.
KeyCheck check_kind(const DictKeyKind::RangeNat& kind, const CategoryLabelTable&,
                    const DictKeyElement& key, support::LookupHint*) {
  if (!key.is_integer())
    return unconvertible_key("key `" + key_plain_text(key) + "`",
                             "natural number less than " + bound_text(kind));
  if (key.as_integer() < 0)
    return out_of_range(std::to_string(key.as_integer()),
                        "Natural number less than " + bound_text(kind));
  return {};
}

KeyCheck check_kind(const DictKeyKind::String&, const CategoryLabelTable&,
                    const DictKeyElement& key, support::LookupHint*) {
  if (key.is_integer())
    return unconvertible_key("integer key `" + key_plain_text(key) + "`", "string key");
  return {};
}

KeyCheck check_kind(const DictKeyKind::Literal& kind, const CategoryLabelTable&,
                    const DictKeyElement& key, support::LookupHint* hint) {
  if (key.is_integer())
    return unconvertible_key("integer key `" + key_plain_text(key) + "`",
                             "string key in [" + sorted_variants(kind.variants) + "]");
  // Keys given in the order of the set's names (a dict over the labels of a Python list) are
  // each the name after the last one found: a comparison, where a lookup of the text and then of
  // its name would miss the cache twice for each of 10^6 keys.
  if (hint != nullptr) {
    const std::span<const support::Symbol> names = kind.variants.names();
    const std::size_t last = hint->near();
    // The position after the last one found is tried first, then that position itself for a
    // repeated key: after a match at 4, 5 and then 4. Each is compared by text and within the
    // names' range, so a stale hint costs only the full lookup below and cannot admit a wrong key.
    for (const std::size_t at : {last + 1, last})
      if (at < names.size() && names[at].text() == key.as_string()) {
        hint->found(at);
        return {};
      }
  }
  // A text never interned is in no literal set.
  const support::Symbol symbol = support::Symbol::find(key.as_string());
  // An interned text may still be a name from elsewhere, so membership is tested as well.
  if (symbol.valid() && kind.variants.contains(symbol)) return {};
  return out_of_range(key.as_string(), "one of " + sorted_variants(kind.variants));
}

KeyCheck check_kind(const DictKeyKind::CategoryLabel& kind, const CategoryLabelTable& labels,
                    const DictKeyElement& key, support::LookupHint* hint) {
  const SharedLabelValues* values = labels.find(kind.name);
  // An undefined label has no entry in the table, which is reported before the pointer is
  // followed.
  if (!values)
    return unconvertible_key(
        "key `" + key_plain_text(key) + "`",
        "category label key for undefined label `" + std::string(kind.name.text()) + "`");
  if (label_set_contains(**values, key, hint)) return {};
  // The list of allowed values is built only once the lookup has failed, so accepted keys do not
  // pay for it.
  std::vector<std::string> texts;
  texts.reserve((*values)->size());
  for (const DictKeyElement& value : **values) texts.push_back(key_plain_text(value));
  return out_of_range(key_plain_text(key), "one of " + support::sorted_join_names(texts));
}

template <class Kind>
KeyCheck check_against_kinds(const KeyKinds<Kind>& kinds, const CategoryLabelTable& labels,
                             const DictKey& key, support::LookupHint* hint) {
  if (const Kind* one = std::get_if<Kind>(&kinds.node)) {
    // A single kind takes only a primitive key, so the tuple (1) is refused where 1 would go on to
    // the kind's check.
    if (!key.is_prim())
      return unconvertible_key("tuple key `" + key_plain_text(key) + "`",
                               "primitive key of type " + primitive_spec_text(*one));
    return check_primitive_key(*one, labels, key.element(), hint);
  }
  const std::vector<Kind>& many = std::get<std::vector<Kind>>(kinds.node);
  // The size must match before the loop, which reads the key's elements by the kind's index. For
  // two kinds, the key 3 and the tuple (1) both fail as not being a "tuple key with 2 components".
  if (key.is_prim() || key.elements().size() != many.size())
    return unconvertible_key("key " + key_plain_text(key),
                             "tuple key with " + std::to_string(many.size()) + " components");
  for (std::size_t i = 0; i < many.size(); ++i) {
    // A hint remembers one position, while the components may be checked against different sets,
    // so none is passed. The first failing component gives the error for the whole key.
    KeyCheck checked = check_primitive_key(many[i], labels, key.elements()[i], nullptr);
    if (!checked) return checked;
  }
  return {};
}

template <class Kind>
KeyCheck check_against_spec(const KeysSpec<Kind>& spec, const CategoryLabelTable& labels,
                            const DictKey& key, support::LookupHint* hint) {
  // Of an expression specification only key_type is read, so the key is checked by type and the
  // expression is not evaluated here.
  if (const auto* expr = std::get_if<DictKeyExpression>(&spec.node))
    return check_against_kinds(expr->key_type, labels, key, hint);
  return check_against_kinds(std::get<KeyKinds<Kind>>(spec.node), labels, key, hint);
}

}  // namespace

// The visit picks the overload by the kind held, so a kind added to the variant needs its own
// check_kind before this compiles. The hint may be null, as it is for tuple components.
KeyCheck check_primitive_key(const DictKeyKind& kind, const CategoryLabelTable& labels,
                             const DictKeyElement& key, support::LookupHint* hint) {
  return std::visit([&](const auto& k) { return check_kind(k, labels, key, hint); }, kind.node);
}
KeyCheck check_primitive_key(const TotalDictKeyKind& kind, const CategoryLabelTable& labels,
                             const DictKeyElement& key, support::LookupHint* hint) {
  return std::visit([&](const auto& k) { return check_kind(k, labels, key, hint); }, kind.node);
}

KeyCheck check_dict_key_against_type(const DictKeysSpec& spec, const CategoryLabelTable& labels,
                                     const DictKey& key, support::LookupHint* hint) {
  return check_against_spec(spec, labels, key, hint);
}
KeyCheck check_dict_key_against_type(const TotalDictKeysSpec& spec,
                                     const CategoryLabelTable& labels, const DictKey& key,
                                     support::LookupHint* hint) {
  return check_against_spec(spec, labels, key, hint);
}

}  // namespace bq::model
