/*
 * Turns a dictionary's key spec into a KeySpace and reads that space by count, in order or by
 * index. A space takes one of two forms, told apart by whether expression_ is null: a list of
 * positions fixed when the space is built, or a pointer to an expression. An expression is
 * evaluated afresh by each read, so the data behind it must stay the same between count() and
 * keys_at(), or indices picked from the count no longer match the elements.
 */
#include "compiler/generation/dict_keys.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "compiler/construction/evaluate.h"
#include "compiler/generation/generation_errors.h"
#include "diagnostics/records/instance_generation_error.h"
#include "support/internal_error.h"
#include "values/element_adapters.h"
#include "values/value_conversion.h"

namespace bq::compiler {
namespace {

using model::DictKey;
using model::DictKeyElement;
using Position = KeySpace::Position;

// A null `texts` means naturals; a list that is set but empty counts 0, which makes the whole
// product empty.
std::uint64_t position_count(const Position& position) {
  return position.texts ? position.texts->size() : position.naturals;
}

// The index must be below position_count(), as nothing checks it here. With `naturals` 3 the keys
// are 0, 1 and 2.
DictKeyElement position_key(const Position& position, std::uint64_t index) {
  if (position.texts) return DictKeyElement::string((*position.texts)[index]);
  return DictKeyElement::integer(static_cast<std::int64_t>(index));
}

GenerationFailure unbounded_keys(const DrawContext& context, std::string keys) {
  return GenerationFailure{generation_eval_error(GenerationError{
      GenerationError::UnboundedDictKeysInRandomGeneration{context.owner_name, std::move(keys)}})};
}

// One key position. Naturals and integers, binary keys aside, and strings have no end.
template <class Kind>
GenerationResult<Position> position_of_kind(DrawContext& context, const Kind& kind,
                                            const std::string& key_set) {
  return std::visit(
      [&](const auto& k) -> GenerationResult<Position> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, model::DictKeyKind::RangeNat>) {
          // The bound is evaluated once, while the space is built, so later reads use this number.
          // A bound of 0 gives a position without keys, not a failure.
          auto n = evaluate_natural(context.resolver, k.bound.expr());
          if (!n) return std::unexpected(std::move(n.error()));
          return Position{.naturals = *n};
        } else if constexpr (std::is_same_v<K, model::DictKeyKind::CategoryLabel>) {
          // Label lists must be in the context before a key space over them is built; a missing
          // one is an internal error, not a user's mistake.
          auto found = context.labels.find(k.name);
          support::check_invariant(
              found != context.labels.end(),
              "a dictionary key names a category label generation did not draw");
          // The list is copied out of the context, and copies of the position then share that one
          // list.
          return Position{.texts = std::make_shared<const std::vector<std::string>>(found->second)};
        } else if constexpr (std::is_same_v<K, model::DictKeyKind::Literal>) {
          std::vector<std::string> texts;
          for (support::Symbol text : k.variants.names()) texts.emplace_back(text.text());
          return Position{.texts =
                              std::make_shared<const std::vector<std::string>>(std::move(texts))};
        } else if constexpr (std::is_same_v<K, model::DictKeyKind::Scalar>) {
          if (k.kind == model::ScalarKeyKind::Binary) return Position{.naturals = 2};
          return std::unexpected(unbounded_keys(context, key_set));
        } else {
          // A key kind added to the variant stops compilation here until it gets a branch of its
          // own.
          static_assert(std::is_same_v<K, model::DictKeyKind::String>);
          return std::unexpected(unbounded_keys(context, key_set));
        }
      },
      kind.node);
}

template <class Kind>
GenerationResult<KeySpace> key_space_of_kinds(DrawContext& context,
                                              const model::KeyKinds<Kind>& kinds) {
  // The text covers all the kinds, so a refusal of one endless position still shows the whole key
  // set.
  const std::string key_set = model::key_kinds_text(kinds);
  // A lone kind makes plain keys, while a list makes tuple keys even when it holds a single kind.
  if (const auto* one = std::get_if<Kind>(&kinds.node)) {
    auto position = position_of_kind(context, *one, key_set);
    if (!position) return std::unexpected(std::move(position.error()));
    return KeySpace::product({std::move(*position)}, false);
  }
  std::vector<Position> positions;
  for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node)) {
    auto position = position_of_kind(context, kind, key_set);
    if (!position) return std::unexpected(std::move(position.error()));
    positions.push_back(std::move(*position));
  }
  return KeySpace::product(std::move(positions), true);
}

template <class Kind>
GenerationResult<KeySpace> key_space_of_spec(DrawContext& context,
                                             const model::KeysSpec<Kind>& spec) {
  // The space keeps a pointer into `spec`, so the spec must outlive it. Nothing is evaluated yet,
  // and a faulty expression fails only when the space is read.
  if (const auto* expression = std::get_if<model::DictKeyExpression>(&spec.node))
    return KeySpace::elements_of(*expression);
  return key_space_of_kinds(context, std::get<model::KeyKinds<Kind>>(spec.node));
}

// The elements of a key-set expression, evaluated against the data drawn so far.
GenerationResult<values::ValueStreamBox> expression_elements(DrawContext& context,
                                                             const model::DictKeyExpression& keys) {
  // Each call evaluates again and starts a new iterator at the first element, so a counting pass
  // uses up nothing that a later pass needs.
  auto value = evaluate_value(context.resolver, keys.inner.expr());
  if (!value) return std::unexpected(std::move(value.error()));
  auto stream = values::value_into_stream(std::move(*value));
  if (!stream) return std::unexpected(std::move(stream.error()));
  return values::iterate_stream(*stream);
}

// Looks at the declared key type alone; the elements themselves are not known until the expression
// runs.
bool declares_tuple_keys(const model::DictKeyExpression& keys) {
  return std::holds_alternative<std::vector<model::DictKeyKind>>(keys.key_type.node);
}

// One element of a key set as a key: a tuple's components when the keys are tuples.
GenerationResult<DictKey> key_of_element(values::Value element, bool tuple) {
  // Both conditions are needed: a tuple under a plain key type is converted as one item below, and
  // so is an element that is not a tuple under a tuple key type.
  if (tuple && element.is<values::Tuple>()) {
    std::vector<values::Value> items = std::move(element.as<values::Tuple>().items);
    std::vector<DictKeyElement> components;
    components.reserve(items.size());
    for (values::Value& item : items) {
      auto component = values::value_into_subscript_item(std::move(item));
      if (!component) return std::unexpected(std::move(component.error()));
      components.push_back(std::move(*component));
    }
    return DictKey::tuple(std::move(components));
  }
  auto key = values::value_into_subscript_item(std::move(element));
  if (!key) return std::unexpected(std::move(key.error()));
  return DictKey::prim(std::move(*key));
}

}  // namespace

// With `tuple` false there must be a position, since product_key() then reads the first one and
// ignores the rest.
KeySpace KeySpace::product(std::vector<Position> positions, bool tuple) {
  KeySpace space;
  space.positions_ = std::move(positions);
  space.tuple_ = tuple;
  return space;
}

KeySpace KeySpace::elements_of(const model::DictKeyExpression& keys) {
  KeySpace space;
  space.expression_ = &keys;
  space.tuple_ = declares_tuple_keys(keys);
  return space;
}

GenerationResult<std::uint64_t> KeySpace::count(DrawContext& context) const {
  if (expression_ == nullptr) {
    std::vector<std::uint64_t> counts;
    counts.reserve(positions_.size());
    for (const Position& position : positions_) counts.push_back(position_count(position));
    // Positions of 3 and 4 keys give 12; no positions at all give 1, the empty tuple.
    const std::optional<std::uint64_t> count = product_of_counts(counts);
    if (!count) return std::unexpected(context.too_large_product());
    return *count;
  }
  auto elements = expression_elements(context, *expression_);
  if (!elements) return std::unexpected(std::move(elements.error()));
  const containers::SizeHint hint = (*elements)->size_hint();
  // When both ends of the hint agree, as with 10 and 10, the count is known without a walk; a hint
  // of 10 to 20 needs the loop below.
  if (hint.upper && *hint.upper == hint.lower) return hint.lower;
  std::uint64_t count = 0;
  while ((*elements)->next()) {
    ++count;
    if (context.should_stop()) return std::unexpected(GenerationStopped{});
  }
  return count;
}

// Reads the index as a number whose digits are the positions, the last one lowest. With counts 2
// and 3, index 4 gives 4 % 3 = 1 for the last position, then 4 / 3 = 1 for the first, so the key
// is (1, 1). The index must be below count(); that also keeps a position with no keys from being
// divided by, since its product has no valid index.
DictKey KeySpace::product_key(std::uint64_t index) const {
  if (!tuple_) return DictKey::prim(position_key(positions_.front(), index));
  // The zeros only hold the places, because the loop fills the tuple from its end.
  std::vector<DictKeyElement> tuple(positions_.size(), DictKeyElement::integer(0));
  for (std::size_t p = positions_.size(); p-- > 0;) {
    const std::uint64_t count = position_count(positions_[p]);
    tuple[p] = position_key(positions_[p], index % count);
    index /= count;
  }
  return DictKey::tuple(std::move(tuple));
}

std::optional<GenerationFailure> KeySpace::for_each(DrawContext& context,
                                                    const KeyVisitor& visit) const {
  if (expression_ == nullptr) {
    // The `this->` is required: the new variable already hides the method's name in its own
    // initializer.
    auto count = this->count(context);
    if (!count) return std::move(count.error());
    for (std::uint64_t i = 0; i < *count; ++i)
      if (auto failure = visit(product_key(i))) return failure;
    return std::nullopt;
  }
  auto elements = expression_elements(context, *expression_);
  if (!elements) return std::move(elements.error());
  // Keys are handed on as they come, duplicates included, so a visitor that needs distinct keys
  // has to check for itself.
  while (std::optional<values::Value> element = (*elements)->next()) {
    auto key = key_of_element(std::move(*element), tuple_);
    if (!key) return GenerationFailure{std::move(key.error())};
    if (auto failure = visit(std::move(*key))) return failure;
  }
  return std::nullopt;
}

GenerationResult<std::vector<DictKey>> KeySpace::keys_at(
    DrawContext& context, const std::vector<std::uint64_t>& indices) const {
  std::vector<DictKey> keys;
  keys.reserve(indices.size());
  if (expression_ == nullptr) {
    // A product computes each key directly from its index, so order and repeats in `indices` do
    // not matter on this path.
    for (std::uint64_t index : indices) keys.push_back(product_key(index));
    return keys;
  }
  // One pass in index order, each key put back at its place in `indices`.
  std::vector<std::size_t> order(indices.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts the slots, not the indices, so each key can find its way back. Indices 7, 2, 5 give the
  // order 1, 2, 0: skip 2 and take element 2, skip 2 and take 5, skip 1 and take 7.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return indices[a] < indices[b]; });
  std::vector<std::optional<DictKey>> placed(indices.size());
  auto elements = expression_elements(context, *expression_);
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::uint64_t position = 0;
  for (std::size_t slot : order) {
    // `position` is the index of the next unread element. On this path the indices must be
    // distinct, because a repeated one would lie below `position` and the unsigned subtraction
    // would wrap.
    for (std::uint64_t gap = indices[slot] - position; gap > 0;) {
      // Long gaps are cut up so that the stop check is polled on the way: a gap of 150000 becomes
      // skips of 65536, 65536 and 18928.
      const std::uint64_t step = std::min<std::uint64_t>(gap, DrawContext::kPollInterval);
      support::check_invariant((*elements)->skip(step) == 0,
                               "a key set gave fewer elements than it counted");
      gap -= step;
      if (context.should_stop(step)) return std::unexpected(GenerationStopped{});
    }
    std::optional<values::Value> element = (*elements)->next();
    support::check_invariant(element.has_value(), "a key set gave fewer elements than it counted");
    auto key = key_of_element(std::move(*element), tuple_);
    if (!key) return std::unexpected(std::move(key.error()));
    placed[slot] = std::move(*key);
    position = indices[slot] + 1;
  }
  // `order` holds each slot once, so every optional has been filled by now.
  for (std::optional<DictKey>& key : placed) keys.push_back(std::move(*key));
  return keys;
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
