#include "compiler/construction/key_domain.h"

#include "ast/stream_dict.h"
#include "compiler/construction/evaluate.h"
#include "values/element_adapters.h"
#include "values/value_conversion.h"
#include "support/interrupt.h"
#include "typing/type_terms.h"

namespace bq::compiler {
namespace {

using values::EvalResult;
using values::Value;

DictKeyKind kind_of_key_set(const KeySet& set) {
  if (std::holds_alternative<KeySet::Range>(set.node)) return {DictKeyKind::Int{}};
  if (std::holds_alternative<KeySet::Labels>(set.node)) return {DictKeyKind::String{}};
  return {DictKeyKind::CategoryLabel{std::get<KeySet::Values>(set.node).name}};
}

// The kind a key expression declares for one position.
DictKeyKind kind_of_declared_key(const model::DictKeyKind& kind) {
  using K = model::DictKeyKind;
  if (std::holds_alternative<K::String>(kind.node) || std::holds_alternative<K::Literal>(kind.node))
    return {DictKeyKind::String{}};
  if (const auto* label = std::get_if<K::CategoryLabel>(&kind.node))
    return {DictKeyKind::CategoryLabel{label->name}};
  return {DictKeyKind::Int{}};
}

// One element of the key stream as a key tuple.
EvalResult<DvarSubscript> key_tuple_of(Value element) {
  DvarSubscript tuple;
  std::vector<Value> items = std::move(element.as<values::Tuple>().items);
  tuple.reserve(items.size());
  for (Value& item : items) {
    auto key = values::value_into_subscript_item(std::move(item));
    if (!key) return std::unexpected(std::move(key.error()));
    tuple.push_back(std::move(*key));
  }
  return tuple;
}

// The keys a stream yields. Keys of one component are gathered as components until a tuple
// shows up (none does when the keys are typed as scalars), so that they cost no tuple each.
EvalResult<DictKeyDomain> keys_of_stream(values::StreamForm& stream) {
  auto components = std::make_shared<model::CategoryLabelValues>();
  KeyTuples tuples;
  values::ValueStreamBox elements = values::iterate_stream(stream);
  while (std::optional<Value> element = elements->next()) {
    support::poll_interrupt();
    if (!element->is<values::Tuple>()) {
      auto key = values::value_into_subscript_item(std::move(*element));
      if (!key) return std::unexpected(std::move(key.error()));
      if (tuples.empty())
        components->insert(std::move(*key));
      else
        tuples.insert(DvarSubscript{std::move(*key)});
      continue;
    }
    if (tuples.empty()) {
      for (const SubscriptKey& component : *components) tuples.insert(DvarSubscript{component});
      components->clear();
    }
    auto tuple = key_tuple_of(std::move(*element));
    if (!tuple) return std::unexpected(std::move(tuple.error()));
    tuples.insert(std::move(*tuple));
  }
  if (tuples.empty()) return from_key_components(std::move(components));
  return from_key_tuples(std::move(tuples));
}

// The keys of a product of category labels' labels (`dict_keys=(A, B)`): every tuple of
// labels, in the product's order, as a product domain holds them without listing them. Its
// components' OMMX subscripts are those listed keys would give (a text's position among the
// labels met at its position, which are its label's labels in their order; an integer itself).
// Nothing for any other stream.
std::optional<EvalResult<DictKeyDomain>> product_of_labels(
    const evaluation::SharedNameResolver& resolver, const typing::ExprRef& set) {
  const auto* to_stream = set->inner.get_if<typing::Expr::ToStream>();
  if (to_stream == nullptr) return std::nullopt;
  const auto* with_dict = std::get_if<ast::WithTypeAndDictionary>(&to_stream->ext);
  const auto* dict = with_dict == nullptr
                         ? nullptr
                         : ast::dictionary_record<ast::ToStreamDict>(with_dict->dictionary);
  if (dict == nullptr || !std::holds_alternative<ast::ToStreamDict::Product>(dict->node))
    return std::nullopt;
  const auto* tuple = to_stream->operand->inner.get_if<typing::Expr::Tuple>();
  if (tuple == nullptr || tuple->components.empty()) return std::nullopt;
  std::vector<support::Symbol> names;
  for (const typing::ExprRef& component : tuple->components) {
    const typing::ExprRef stream = typing::strip_redundant_to_stream(component);
    const auto* labels = stream->inner.get_if<typing::Expr::IterCategoryLabels>();
    if (labels == nullptr) return std::nullopt;
    names.push_back(labels->name);
  }
  DictKeyDomain::Product product;
  product.listed = true;
  for (support::Symbol name : names) {
    auto values = resolver->lookup_category_label(name);
    if (!values) return EvalResult<DictKeyDomain>(std::unexpected(std::move(values.error())));
    product.positions.push_back(KeySet{KeySet::Values{std::move(*values), name}});
  }
  return EvalResult<DictKeyDomain>(DictKeyDomain{std::move(product)});
}

EvalResult<DictKeys> keys_of_expression(const evaluation::SharedNameResolver& resolver,
                                        const model::DictKeyExpression& keys) {
  DictKeys out;
  if (const auto* one = std::get_if<model::DictKeyKind>(&keys.key_type.node)) {
    out.kinds.push_back(kind_of_declared_key(*one));
  } else {
    for (const model::DictKeyKind& kind : std::get<1>(keys.key_type.node))
      out.kinds.push_back(kind_of_declared_key(kind));
  }
  // The labels of a category label are its keys as they are: the variable shares them.
  const typing::ExprRef set = typing::strip_redundant_to_stream(keys.inner.expr());
  if (const auto* labels = set->inner.get_if<typing::Expr::IterCategoryLabels>()) {
    auto values = resolver->lookup_category_label(labels->name);
    if (!values) return std::unexpected(std::move(values.error()));
    out.domain = from_key_components(std::move(*values));
    return out;
  }
  if (auto product = product_of_labels(resolver, set)) {
    if (!*product) return std::unexpected(std::move(product->error()));
    out.domain = std::move(**product);
    return out;
  }
  auto value = evaluate_value(resolver, keys.inner.expr());
  if (!value) return std::unexpected(std::move(value.error()));
  auto stream = values::value_into_stream(std::move(*value));
  if (!stream) return std::unexpected(std::move(stream.error()));
  auto domain = keys_of_stream(*stream);
  if (!domain) return std::unexpected(std::move(domain.error()));
  out.domain = std::move(*domain);
  return out;
}

}  // namespace

EvalResult<KeySet> key_set_of(const evaluation::SharedNameResolver& resolver,
                              const model::TotalDictKeyKind& kind) {
  using K = model::TotalDictKeyKind;
  if (const auto* literal = std::get_if<K::Literal>(&kind.node)) {
    KeySet::Labels labels;
    const auto& names = literal->variants.names();
    labels.strings.reserve(names.size());
    support::InterruptCountdown countdown;  // the keys of a Python list of 10^6 labels
    for (support::Symbol s : names) {
      countdown.tick();
      labels.strings.insert(s);
    }
    return KeySet{std::move(labels)};
  }
  if (const auto* label = std::get_if<K::CategoryLabel>(&kind.node)) {
    auto values = resolver->lookup_category_label(label->name);
    if (!values) return std::unexpected(std::move(values.error()));
    return KeySet{KeySet::Values{std::move(*values), label->name}};
  }
  auto n = evaluate_natural(resolver, std::get<K::RangeNat>(kind.node).bound.expr());
  if (!n) return std::unexpected(std::move(n.error()));
  return KeySet{KeySet::Range{*n}};
}

EvalResult<DictKeys> dict_key_domain_of(const evaluation::SharedNameResolver& resolver,
                                        const model::TotalDictKeysSpec& spec) {
  if (const auto* keys = std::get_if<model::DictKeyExpression>(&spec.node))
    return keys_of_expression(resolver, *keys);
  const auto& kinds = std::get<model::KeyKinds<model::TotalDictKeyKind>>(spec.node);
  std::vector<const model::TotalDictKeyKind*> positions;
  if (const auto* one = std::get_if<model::TotalDictKeyKind>(&kinds.node)) {
    positions.push_back(one);
  } else {
    for (const model::TotalDictKeyKind& kind : std::get<1>(kinds.node)) positions.push_back(&kind);
  }
  DictKeys out;
  // Texts listed as the keys of one position are the labels of a set the compiler keeps: a sum
  // or a family over the same texts meets each variable by its label's position.
  const auto* listed = positions.size() == 1
                           ? std::get_if<model::TotalDictKeyKind::Literal>(&positions[0]->node)
                           : nullptr;
  if (listed != nullptr && !listed->variants.empty()) {
    const model::ListedLabelSets* sets = resolver->listed_label_sets();
    out.kinds.push_back({DictKeyKind::String{}});
    out.domain =
        from_key_components(sets != nullptr ? sets->of(listed->variants.names())
                                            : model::listed_label_set(listed->variants.names()));
    std::get<DictKeyDomain::Explicit>(out.domain.node).listed_texts = true;
    return out;
  }
  DictKeyDomain::Product product;
  for (const model::TotalDictKeyKind* kind : positions) {
    auto set = key_set_of(resolver, *kind);
    if (!set) return std::unexpected(std::move(set.error()));
    out.kinds.push_back(kind_of_key_set(*set));
    product.positions.push_back(std::move(*set));
  }
  out.domain = DictKeyDomain{std::move(product)};
  return out;
}

}  // namespace bq::compiler
