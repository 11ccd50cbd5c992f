#include "compiler/generation/dict_keys.h"

#include <type_traits>

#include "compiler/construction/evaluate.h"
#include "support/internal_error.h"

namespace bq::compiler {
namespace {

using model::DictKey;
using model::DictKeyElement;
using KeyList = std::vector<DictKeyElement>;

[[noreturn]] void unsupported_key_kind() {
  support::throw_internal_error("not implemented: unsupported placeholder key type");
}

GenerationResult<KeyList> naturals_below(DrawContext& context,
                                         const typing::StaticNaturalExpression& bound) {
  auto n = evaluate_natural(context.resolver, bound.expr());
  if (!n) return std::unexpected(std::move(n.error()));
  KeyList keys;
  if (auto refused = allocate_or_refuse(context, *n, [&] { keys.reserve(*n); }))
    return std::unexpected(std::move(*refused));
  for (std::uint64_t i = 0; i < *n; ++i) {
    keys.push_back(DictKeyElement::integer(static_cast<std::int64_t>(i)));
    if (context.should_stop()) return std::unexpected(GenerationStopped{});
  }
  return keys;
}

GenerationResult<KeyList> label_keys(DrawContext& context, support::Symbol label) {
  auto found = context.labels.find(label);
  support::check_invariant(found != context.labels.end(),
                           "a dictionary key names a category label generation did not draw");
  KeyList keys;
  keys.reserve(found->second.size());
  for (const std::string& text : found->second) keys.push_back(DictKeyElement::string(text));
  return keys;
}

// One key position: only natural ranges and category labels have keys to generate.
template <class Kind>
GenerationResult<KeyList> keys_of_kind(DrawContext& context, const Kind& kind) {
  return std::visit(
      [&](const auto& k) -> GenerationResult<KeyList> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, model::DictKeyKind::RangeNat>)
          return naturals_below(context, k.bound);
        else if constexpr (std::is_same_v<K, model::DictKeyKind::CategoryLabel>)
          return label_keys(context, k.name);
        else
          unsupported_key_kind();
      },
      kind.node);
}

// Every combination of the positions' keys, the last position varying fastest.
GenerationResult<std::vector<DictKey>> key_product(DrawContext& context,
                                                   const std::vector<KeyList>& positions) {
  std::vector<std::uint64_t> counts;
  counts.reserve(positions.size());
  for (const KeyList& keys : positions) counts.push_back(keys.size());
  const std::optional<std::uint64_t> total = product_of_counts(counts);
  if (!total) return std::unexpected(context.too_large_product());
  std::vector<DictKey> keys;
  if (auto refused = allocate_or_refuse(context, *total, [&] { keys.reserve(*total); }))
    return std::unexpected(std::move(*refused));
  std::vector<std::size_t> at(positions.size(), 0);
  for (std::uint64_t n = 0; n < *total; ++n) {
    std::vector<DictKeyElement> tuple;
    tuple.reserve(positions.size());
    for (std::size_t p = 0; p < positions.size(); ++p) tuple.push_back(positions[p][at[p]]);
    keys.push_back(DictKey::tuple(std::move(tuple)));
    for (std::size_t p = positions.size(); p-- > 0;) {
      if (++at[p] < positions[p].size()) break;
      at[p] = 0;
    }
    if (context.should_stop()) return std::unexpected(GenerationStopped{});
  }
  return keys;
}

template <class Kind>
GenerationResult<std::vector<DictKey>> keys_of_kinds(DrawContext& context,
                                                     const model::KeyKinds<Kind>& kinds) {
  if (const auto* one = std::get_if<Kind>(&kinds.node)) {
    auto keys = keys_of_kind(context, *one);
    if (!keys) return std::unexpected(std::move(keys.error()));
    std::vector<DictKey> out;
    out.reserve(keys->size());
    for (DictKeyElement& key : *keys) out.push_back(DictKey::prim(std::move(key)));
    return out;
  }
  std::vector<KeyList> positions;
  for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node)) {
    auto keys = keys_of_kind(context, kind);
    if (!keys) return std::unexpected(std::move(keys.error()));
    positions.push_back(std::move(*keys));
  }
  return key_product(context, positions);
}

template <class Kind>
GenerationResult<GeneratedKeys> keys_of_spec(DrawContext& context,
                                             const model::KeysSpec<Kind>& spec) {
  if (const auto* expression = std::get_if<model::DictKeyExpression>(&spec.node))
    return keys_of_kinds(context, expression->key_type);
  return keys_of_kinds(context, std::get<model::KeyKinds<Kind>>(spec.node));
}

}  // namespace

GenerationResult<GeneratedKeys> dict_keys_for_spec(DrawContext& context,
                                                   const model::DictKeysSpec& spec) {
  return keys_of_spec(context, spec);
}

GenerationResult<GeneratedKeys> dict_keys_for_spec(DrawContext& context,
                                                   const model::TotalDictKeysSpec& spec) {
  return keys_of_spec(context, spec);
}

}  // namespace bq::compiler
