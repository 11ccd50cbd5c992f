#include "compiler/generation/plan_draws.h"

#include <algorithm>
#include <type_traits>

#include "compiler/generation/dict_keys.h"
#include "compiler/generation/element_draw.h"
#include "compiler/generation/memory_budget.h"
#include "support/ndarray_shape.h"
#include "support/saturating.h"
#include "diagnostics/records/instance_generation_error.h"
#include "support/hash_index.h"

namespace bq::compiler {
namespace {

using model::DictKey;
using model::ElementValue;
using model::GenerationOptions;
using model::PlaceholderValue;
using model::ResolvedDtype;
using JaggedNode = containers::NestedVec<ElementValue>;
using DrawnValue = GenerationResult<PlaceholderValue>;

GenerationFailure failed_with(GenerationError error) {
  return GenerationFailure{generation_eval_error(std::move(error))};
}

// A failure of a form's draws gets the form's step; size and stop failures pass unchanged.
DrawnValue with_step(DrawnValue value, GenerationItem item) {
  if (!value)
    if (auto* error = std::get_if<values::EvalError>(&value.error()))
      error->push_item(generation_step(std::move(item)));
  return value;
}

// A declared length, 0 for a type without values, or a length drawn from the size hint.
GenerationResult<std::uint64_t> length_of(DrawContext& context,
                                          const std::optional<std::uint64_t>& declared,
                                          bool no_values, const GenerationOptions& options) {
  if (declared) return *declared;
  if (no_values) return 0;
  auto drawn = sample_size_in_range(context.generator, options.size);
  if (!drawn) return std::unexpected(failed_with(empty_size_range_error(*options.size)));
  return *drawn;
}

DrawnValue draw_scalar(DrawContext& context, const GenerationPlan::Scalar& plan,
                       const GenerationOptions& options) {
  auto element = generate_random_scalar_value(options.value, context.generator, plan.dtype);
  if (!element) return std::unexpected(std::move(element.error()));
  return PlaceholderValue{PlaceholderValue::Scalar{std::move(*element)}};
}

DrawnValue draw_array_elements(DrawContext& context, const ResolvedDtype& dtype,
                               const GenerationOptions& options, std::vector<std::size_t> shape,
                               std::uint64_t count) {
  // A number takes 8 bytes in a compact buffer, which is handed over as it is; an element of
  // another type takes its record, its components' and what the caller builds of them.
  const ElementCost cost = draws_numbers(dtype) ? ElementCost{1, sizeof(std::uint64_t)}
                                                : element_cost(dtype, context.representation);
  const std::uint64_t bytes =
      draws_numbers(dtype) ? cost.bytes
                           : support::saturating_add(cost.bytes, context.representation.slot);
  if (!context.fits(count, bytes))
    return std::unexpected(context.too_large_for_budget(count, bytes));
  if (draws_numbers(dtype)) {
    std::optional<model::NumberArray::Builder> numbers;
    if (auto refused = allocate_or_refuse(context, count, [&] { numbers.emplace(count); }))
      return std::unexpected(std::move(*refused));
    auto drawn = draw_numbers(context, options.value, dtype, count, *numbers);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    context.spend(count * bytes);
    return PlaceholderValue{
        PlaceholderValue::Numbers{std::move(*numbers).finish(std::move(shape))}};
  }
  std::vector<ElementValue> elements;
  if (auto refused = allocate_or_refuse(context, count, [&] { elements.reserve(count); }))
    return std::unexpected(std::move(*refused));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto element = generate_random_scalar(options.value, context.generator, dtype);
    if (!element) return std::unexpected(failed_with(std::move(element.error())));
    elements.push_back(std::move(*element));
    if (context.should_stop(cost.draws)) return std::unexpected(GenerationStopped{});
  }
  auto array = model::ElementArray::from_shape_vec(std::move(shape), std::move(elements));
  support::check_invariant(array.has_value(), "drawn elements do not fill their shape");
  context.spend(count * bytes);
  return PlaceholderValue{PlaceholderValue::Array{std::move(*array)}};
}

// Every axis length is drawn before any element.
DrawnValue draw_array(DrawContext& context, const GenerationPlan::Array& plan,
                      const GenerationOptions& options) {
  const bool no_values = model::dtype_is_empty(plan.dtype);
  std::vector<std::uint64_t> lengths;
  lengths.reserve(plan.shape.size());
  for (const std::optional<std::uint64_t>& declared : plan.shape) {
    auto length = length_of(context, declared, no_values, options);
    if (!length) return std::unexpected(std::move(length.error()));
    lengths.push_back(*length);
  }
  const std::optional<std::uint64_t> count = product_of_counts(lengths);
  std::vector<std::size_t> shape(lengths.begin(), lengths.end());
  // An array holds no shape whose other axes overflow beside an empty one, as NumPy's do not.
  if (!count || !support::checked_element_count(shape))
    return std::unexpected(context.too_large_product());
  return draw_array_elements(context, plan.dtype, options, std::move(shape), *count);
}

// Depth first from the outermost level: a list's length is drawn when the list is entered,
// and each child is complete before the next begins. The walk keeps its own stack. The bytes
// of its lists and leaves are bounded by the memory budget, expected before the walk and made
// during it.
DrawnValue draw_jagged(DrawContext& context, const GenerationPlan::JaggedArray& plan,
                       const GenerationOptions& options) {
  const bool no_values = model::dtype_is_empty(plan.dtype);
  const std::size_t depth = plan.shape.size();
  const ElementCost leaf_cost = element_cost(plan.dtype, context.representation);
  const JaggedBytes each = jagged_bytes(leaf_cost.bytes, context.representation);
  const JaggedCount expected = expected_jagged_count(plan, options, no_values);
  if (expected.bytes(each) > static_cast<long double>(context.memory_bytes))
    return std::unexpected(
        context.too_large_expected(expected.lists + expected.leaves, expected.bytes(each)));
  std::uint64_t made = 0;        // lists and leaves
  std::uint64_t made_bytes = 0;  // theirs
  auto refused_beyond_budget = [&](std::uint64_t bytes) -> std::optional<GenerationFailure> {
    ++made;
    made_bytes = support::saturating_add(made_bytes, bytes);
    if (made_bytes <= context.memory_bytes) return std::nullopt;
    return GenerationFailure{context.too_large_beyond(made - 1)};
  };
  auto leaf = [&]() -> GenerationResult<JaggedNode> {
    auto element = generate_random_scalar(options.value, context.generator, plan.dtype);
    if (!element) return std::unexpected(failed_with(std::move(element.error())));
    return JaggedNode::element(std::move(*element));
  };
  if (depth == 0) {
    auto only = leaf();
    if (!only) return std::unexpected(std::move(only.error()));
    return model::make_jagged_value(model::JaggedValue{std::move(*only), 0});
  }
  struct OpenList {
    JaggedNode::Rows rows;
    std::uint64_t length = 0;
  };
  std::vector<OpenList> open;
  auto enter = [&](std::size_t level) -> std::optional<GenerationFailure> {
    if (auto refused = refused_beyond_budget(each.list)) return refused;
    auto length = length_of(context, plan.shape[level], no_values, options);
    if (!length) return std::move(length.error());
    // The list's rows are allocated at once: a drawn length they cannot hold is refused first.
    const std::uint64_t rows_bytes = support::saturating_mul(*length, sizeof(JaggedNode));
    if (support::saturating_add(made_bytes, rows_bytes) > context.memory_bytes)
      return GenerationFailure{context.too_large_beyond(made)};
    OpenList list;
    list.length = *length;
    if (auto refused = allocate_or_refuse(context, *length, [&] { list.rows.reserve(*length); }))
      return GenerationFailure{std::move(*refused)};
    open.push_back(std::move(list));
    if (context.should_stop()) return GenerationFailure{GenerationStopped{}};
    return std::nullopt;
  };
  if (auto failure = enter(0)) return std::unexpected(std::move(*failure));
  while (true) {
    if (open.back().rows.size() == open.back().length) {
      JaggedNode done = JaggedNode::rows(std::move(open.back().rows));
      open.pop_back();
      if (open.empty()) {
        context.spend(made_bytes);
        return model::make_jagged_value(model::JaggedValue{std::move(done), depth});
      }
      open.back().rows.push_back(std::move(done));
      continue;
    }
    if (open.size() < depth) {
      if (auto failure = enter(open.size())) return std::unexpected(std::move(*failure));
      continue;
    }
    if (auto refused = refused_beyond_budget(each.leaf))
      return std::unexpected(std::move(*refused));
    auto drawn = leaf();
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    open.back().rows.push_back(std::move(*drawn));
    if (context.should_stop(leaf_cost.draws)) return std::unexpected(GenerationStopped{});
  }
}

// Entries of a dictionary, one value drawn per key in the order given; a repeated key keeps
// the value drawn last.
class DictEntries {
 public:
  // Keys of `key_components` elements (1 for a plain key).
  DictEntries(DrawContext& context, const ResolvedDtype& dtype, const model::ValueRange& range,
              std::size_t key_components)
      : context_(context), dtype_(dtype), range_(range) {
    const ElementCost value = element_cost(dtype, context.representation);
    draws_ = value.draws;
    entry_bytes_ = entry_bytes(value.bytes, key_components, context.representation);
  }

  // Room for `count` entries made at once (not grown key by key); a count too large to hold
  // is refused before any entry is drawn.
  std::optional<GenerationFailure> make_room(std::uint64_t count) {
    if (count > support::HashIndex::kMaxEntries)
      return GenerationFailure{context_.too_large(count)};
    if (!context_.fits(count, entry_bytes_))
      return GenerationFailure{context_.too_large_for_budget(count, entry_bytes_)};
    if (auto refused = allocate_or_refuse(context_, count, [&] { entries_.reserve(count); }))
      return GenerationFailure{std::move(*refused)};
    return std::nullopt;
  }
  std::optional<GenerationFailure> add(DictKey key) {
    auto value = generate_random_scalar_value(range_, context_.generator, dtype_);
    if (!value) return GenerationFailure{std::move(value.error())};
    entries_.insert(std::move(key), std::move(*value));
    if (context_.should_stop(draws_)) return GenerationFailure{GenerationStopped{}};
    return std::nullopt;
  }
  PlaceholderValue finish() && {
    context_.spend(entries_.size() * entry_bytes_);
    return model::make_dict_value(std::move(entries_));
  }

 private:
  // An entry: its key and value (`value_bytes`, with what the caller builds of the value), its
  // hash and index slots, and what the caller builds of the entry and its key, whose elements
  // are numbers or texts.
  static std::uint64_t entry_bytes(std::uint64_t value_bytes, std::size_t key_components,
                                   const RepresentationCost& representation) {
    constexpr std::uint64_t kHashAndSlots = sizeof(std::size_t) + 4 * sizeof(std::uint32_t);
    const std::uint64_t key_element = std::max(representation.number, representation.label);
    std::uint64_t key = key_element;
    if (key_components != 1) {
      key = support::saturating_add(
          representation.list,
          support::saturating_mul(
              key_components, sizeof(model::DictKeyElement) + key_element + representation.slot));
    }
    return support::saturating_add(
        support::saturating_add(sizeof(DictKey) + kHashAndSlots + representation.dict_entry,
                                value_bytes),
        key);
  }

  DrawContext& context_;
  const ResolvedDtype& dtype_;
  const model::ValueRange& range_;
  std::uint64_t draws_ = 1;        // per value
  std::uint64_t entry_bytes_ = 0;  // per entry
  model::DictValueMap entries_;
};

// One entry for every key of the space, the values drawn in key order.
DrawnValue draw_every_key(DrawContext& context, const ResolvedDtype& dtype,
                          const model::ValueRange& range, const KeySpace& keys) {
  auto count = keys.count(context);
  if (!count) return std::unexpected(std::move(count.error()));
  DictEntries entries(context, dtype, range, keys.key_components());
  if (auto failure = entries.make_room(*count)) return std::unexpected(std::move(*failure));
  if (auto failure =
          keys.for_each(context, [&](DictKey key) { return entries.add(std::move(key)); }))
    return std::unexpected(std::move(*failure));
  return std::move(entries).finish();
}

// How many of `available` candidate keys a sized partial dictionary gets: none, without a
// draw, when the type has no values and the size hint admits 0; else a drawn size, capped.
GenerationResult<std::uint64_t> partial_dict_size(DrawContext& context, bool no_values,
                                                  const model::SizeRange& size,
                                                  std::uint64_t available) {
  const std::optional<SizeLimits> limits = size_limits(size);
  if (no_values && limits && limits->lo == 0) return 0;
  auto drawn = sample_size_in_range(context.generator, size);
  if (!drawn) return std::unexpected(failed_with(empty_size_range_error(size)));
  return std::min(*drawn, available);
}

DrawnValue draw_partial_dict(DrawContext& context, const GenerationPlan::PartialDict& plan,
                             const GenerationOptions& options) {
  if (options.keys) {
    DictEntries entries(context, plan.dtype, options.value, 1);
    if (auto failure = entries.make_room(options.keys->size()))
      return std::unexpected(std::move(*failure));
    for (const std::string& key : *options.keys)
      if (auto failure = entries.add(DictKey::prim(model::DictKeyElement::string(key))))
        return std::unexpected(std::move(*failure));
    return std::move(entries).finish();
  }
  auto keys = key_space_for_spec(context, plan.keys);
  if (!keys) return std::unexpected(std::move(keys.error()));
  if (!options.size) return draw_every_key(context, plan.dtype, options.value, *keys);
  DictEntries entries(context, plan.dtype, options.value, keys->key_components());
  auto available = keys->count(context);
  if (!available) return std::unexpected(std::move(available.error()));
  auto count =
      partial_dict_size(context, model::dtype_is_empty(plan.dtype), *options.size, *available);
  if (!count) return std::unexpected(std::move(count.error()));
  // Only the chosen keys are made: a few entries over a product of large ranges stay cheap.
  std::vector<std::uint64_t> chosen;
  if (auto refused = allocate_or_refuse(context, *available, [&] {
        chosen = sample_indices(context.generator, *available, *count);
      }))
    return std::unexpected(std::move(*refused));
  if (auto failure = entries.make_room(chosen.size())) return std::unexpected(std::move(*failure));
  auto chosen_keys = keys->keys_at(context, chosen);
  if (!chosen_keys) return std::unexpected(std::move(chosen_keys.error()));
  for (DictKey& key : *chosen_keys)
    if (auto failure = entries.add(std::move(key))) return std::unexpected(std::move(*failure));
  return std::move(entries).finish();
}

DrawnValue draw_total_dict(DrawContext& context, const GenerationPlan::TotalDict& plan,
                           const GenerationOptions& options) {
  auto keys = key_space_for_spec(context, plan.keys);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return draw_every_key(context, plan.dtype, options.value, *keys);
}

}  // namespace

GenerationResult<PlaceholderValue> draw_placeholder_value(DrawContext& context,
                                                          const GenerationPlan& plan,
                                                          const GenerationOptions& options) {
  return std::visit(
      [&](const auto& p) -> DrawnValue {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, GenerationPlan::Scalar>)
          return draw_scalar(context, p, options);
        else if constexpr (std::is_same_v<P, GenerationPlan::Array>)
          return with_step(draw_array(context, p, options),
                           GenerationItem{GenerationItem::GenerateArray{}});
        else if constexpr (std::is_same_v<P, GenerationPlan::JaggedArray>)
          return with_step(draw_jagged(context, p, options),
                           GenerationItem{GenerationItem::GenerateJaggedArray{}});
        else if constexpr (std::is_same_v<P, GenerationPlan::PartialDict>)
          return draw_partial_dict(context, p, options);
        else
          return draw_total_dict(context, p, options);
      },
      plan.node);
}

}  // namespace bq::compiler
