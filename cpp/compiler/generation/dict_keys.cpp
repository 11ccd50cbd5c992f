#include "compiler/generation/dict_keys.h"

#include <type_traits>

#include "compiler/construction/evaluate.h"
#include "support/internal_error.h"

namespace bq::compiler {
namespace {

using model::DictKey;
using model::DictKeyElement;
using Position = KeySpace::Position;

[[noreturn]] void unsupported_key_kind() {
  support::throw_internal_error("not implemented: unsupported placeholder key type");
}

std::uint64_t position_count(const Position& position) {
  return position.labels ? position.labels->size() : position.naturals;
}

DictKeyElement position_key(const Position& position, std::uint64_t index) {
  if (position.labels) return DictKeyElement::string((*position.labels)[index]);
  return DictKeyElement::integer(static_cast<std::int64_t>(index));
}

// One key position: only natural ranges and category labels have keys to generate.
template <class Kind>
GenerationResult<Position> position_of_kind(DrawContext& context, const Kind& kind) {
  return std::visit(
      [&](const auto& k) -> GenerationResult<Position> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, model::DictKeyKind::RangeNat>) {
          auto n = evaluate_natural(context.resolver, k.bound.expr());
          if (!n) return std::unexpected(std::move(n.error()));
          return Position{.naturals = *n};
        } else if constexpr (std::is_same_v<K, model::DictKeyKind::CategoryLabel>) {
          auto found = context.labels.find(k.name);
          support::check_invariant(
              found != context.labels.end(),
              "a dictionary key names a category label generation did not draw");
          return Position{.labels = &found->second};
        } else {
          unsupported_key_kind();
        }
      },
      kind.node);
}

template <class Kind>
GenerationResult<KeySpace> key_space_of_kinds(DrawContext& context,
                                              const model::KeyKinds<Kind>& kinds) {
  if (const auto* one = std::get_if<Kind>(&kinds.node)) {
    auto position = position_of_kind(context, *one);
    if (!position) return std::unexpected(std::move(position.error()));
    return KeySpace({*position}, false);
  }
  std::vector<Position> positions;
  for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node)) {
    auto position = position_of_kind(context, kind);
    if (!position) return std::unexpected(std::move(position.error()));
    positions.push_back(*position);
  }
  return KeySpace(std::move(positions), true);
}

template <class Kind>
GenerationResult<KeySpace> key_space_of_spec(DrawContext& context,
                                             const model::KeysSpec<Kind>& spec) {
  if (const auto* expression = std::get_if<model::DictKeyExpression>(&spec.node))
    return key_space_of_kinds(context, expression->key_type);
  return key_space_of_kinds(context, std::get<model::KeyKinds<Kind>>(spec.node));
}

}  // namespace

std::optional<std::uint64_t> KeySpace::size() const {
  std::vector<std::uint64_t> counts;
  counts.reserve(positions_.size());
  for (const Position& position : positions_) counts.push_back(position_count(position));
  return product_of_counts(counts);
}

DictKey KeySpace::key_at(std::uint64_t index) const {
  if (!tuple_) return DictKey::prim(position_key(positions_.front(), index));
  std::vector<DictKeyElement> tuple(positions_.size(), DictKeyElement::integer(0));
  for (std::size_t p = positions_.size(); p-- > 0;) {
    const std::uint64_t count = position_count(positions_[p]);
    tuple[p] = position_key(positions_[p], index % count);
    index /= count;
  }
  return DictKey::tuple(std::move(tuple));
}

GenerationResult<KeySpace> key_space_for_spec(DrawContext& context,
                                              const model::DictKeysSpec& spec) {
  return key_space_of_spec(context, spec);
}

GenerationResult<KeySpace> key_space_for_spec(DrawContext& context,
                                              const model::TotalDictKeysSpec& spec) {
  return key_space_of_spec(context, spec);
}

}  // namespace bq::compiler
