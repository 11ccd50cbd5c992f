/*
 * Converts data read through a `ValueSource` into the value a schema declares, and lets a
 * converted value be read as a source again. `convert_placeholder_value` chooses the conversion;
 * arrays, jagged arrays and dicts each try their compact or whole-value readings first and fall
 * back to reading item by item, returning the first error met. Several reads of
 * `PlaceholderValueSource` move the data out, so a conversion must not read the same data again
 * after a read that succeeded. Compact numbers are expanded in place before those reads, except
 * when they are handed over as a number block.
 */
#include "model/instance_data/placeholder_value.h"

#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "containers/ndarray_utils.h"
#include "model/instance_data/category_label_data.h"
#include "model/instance_data/listed_label_sets.h"
#include "model/instance_data/jagged_levels.h"
#include "model/instance_data/key_checks.h"
#include "model/instance_data/number_block_conversion.h"
#include "support/debug_writer.h"
#include "support/huge_pages.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::model {
namespace {

using ast::ConversionError;
using ast::could_not_convert;
using ConvertedPlaceholder = std::expected<PlaceholderValue, ConversionError>;
using ShapeSpan = std::span<const std::optional<std::uint64_t>>;

// Also called with the tail of a shape: a mismatch met at axis k is worded with the declared
// entries from k on.
std::string declared_text(ShapeSpan shape) {
  return support::debug_string(DeclaredShape(shape.begin(), shape.end()));
}

[[noreturn]] void unreachable() {
  support::throw_internal_error("internal error: entered unreachable code");
}

// Wraps one element as a scalar value, so that parts of a converted value go through the same
// conversion as data from outside.
SourcePtr element_source(ElementValue element) {
  return std::make_unique<PlaceholderValueSource>(
      PlaceholderValue{PlaceholderValue::Scalar{std::move(element)}});
}

// Rows that are all compact arrays of one shape, stacked along a new first axis; nothing
// otherwise (the general stacking then decides, and words any failure).
std::optional<NumberArray> stack_number_rows(const std::vector<PlaceholderValue>& rows) {
  // Without a first row there is no row shape to put behind the new axis.
  if (rows.empty()) return std::nullopt;
  const NumberArray* first = nullptr;
  for (const PlaceholderValue& row : rows) {
    const auto* numbers = std::get_if<PlaceholderValue::Numbers>(&row.node);
    if (numbers == nullptr) return std::nullopt;
    // Whole shapes are compared, not sizes: rows of shapes (2, 3) and (3, 2) both hold six numbers
    // but do not stack.
    if (first == nullptr)
      first = &numbers->array;
    else if (numbers->array.shape() != first->shape())
      return std::nullopt;
  }
  // Two rows of shape (3) reserve 6 places and give the shape (2, 3). Rows may differ in kind,
  // since the builder switches to a kind per element when it has to.
  NumberArray::Builder builder(rows.size() * first->size());
  for (const PlaceholderValue& row : rows)
    std::get<PlaceholderValue::Numbers>(row.node).array.for_each(
        [&](numbers::Number n) { builder.push(n); });
  std::vector<std::size_t> shape{rows.size()};
  shape.insert(shape.end(), first->shape().begin(), first->shape().end());
  return std::move(builder).finish(std::move(shape));
}

// The numbers from row-major `offset` on as nested lists of the axes from `axis` on (one
// level per axis, so as deep as the array has axes).
containers::NestedVec<ElementValue> nested_numbers(const NumberArray& numbers, std::size_t axis,
                                                   std::size_t offset) {
  using Nested = containers::NestedVec<ElementValue>;
  if (axis == numbers.ndim())
    return Nested::element(ElementValue::number(numbers.at_offset(offset)));
  const std::size_t length = numbers.shape()[axis];
  // The stride is the product of the axes after this one. For shape (2, 3, 4), row 1 of axis 0
  // starts at offset 12, and within it row 2 of axis 1 starts 8 further on, at 20.
  std::size_t stride = 1;
  for (std::size_t k = axis + 1; k < numbers.ndim(); ++k) stride *= numbers.shape()[k];
  Nested::Rows rows;
  rows.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    rows.push_back(nested_numbers(numbers, axis + 1, offset + i * stride));
  return Nested::rows(std::move(rows));
}

// Converts the sources in the order given, which is row-major, so the error returned belongs to
// the first element that fails. The number of sources must be the product of `shape`; the check at
// the end enforces it.
std::expected<ElementArray, ConversionError> convert_elements(const ResolvedDtype& dtype,
                                                              std::vector<std::size_t> shape,
                                                              std::vector<SourcePtr>& sources) {
  std::vector<ElementValue> elements;
  elements.reserve(sources.size());
  for (SourcePtr& source : sources) {
    support::poll_interrupt();  // an element may be a tuple of many components
    auto element = convert_element_value(dtype, *source);
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  auto array = ElementArray::from_shape_vec(std::move(shape), std::move(elements));
  support::check_invariant(array.has_value(), "converted elements do not fit their shape");
  return std::move(*array);
}

// The array of a source without rows, of the declared rank. An axis that the source's own
// shape gives (a NumPy array's; axes past the rank hold tuple components) keeps its length,
// which must agree with the declared one; any other axis is as declared, and where nothing is
// declared it is open: length 0, agreeing with any length (the data cannot tell it).
ConvertedPlaceholder empty_array(ShapeSpan shape, std::optional<std::vector<std::size_t>> own) {
  std::vector<std::size_t> sizes{0};
  containers::OpenAxes open;
  for (std::size_t k = 1; k < shape.size(); ++k) {
    // Declared (open, open, 3) without a shape of the source's own gives the sizes (0, 0, 3) with
    // axis 1 open. An own shape with fewer axes than declared leaves the remaining ones to this
    // branch as well.
    if (!own || k >= own->size()) {
      if (!shape[k]) open.add(k);
      sizes.push_back(static_cast<std::size_t>(shape[k].value_or(0)));
      continue;
    }
    const std::size_t length = (*own)[k];
    // A source of shape (0, 5) declared as (open, 3) fails here although it holds no element: its
    // length 5 is known and disagrees with 3.
    if (shape[k] && *shape[k] != length)
      return std::unexpected(
          could_not_convert("list of length " + std::to_string(length),
                            "array of shape " + declared_text(shape.subspan(k))));
    sizes.push_back(length);
  }
  // Axis 0 has length 0, so the product of the sizes is 0 and no elements fit, whatever the other
  // axes are.
  auto array = ElementArray::from_shape_vec(std::move(sizes), {});
  support::check_invariant(array.has_value(), "an empty array does not fit its shape");
  return PlaceholderValue{PlaceholderValue::Array{std::move(*array), open}};
}

// The open axes of rows stacked along a new first axis: those open in every row (a compact row
// has none).
containers::OpenAxes stacked_open_axes(const std::vector<PlaceholderValue>& rows) {
  // Nothing here means that no row has been seen yet. Starting from an empty set of axes instead
  // would make the intersection empty for all rows.
  std::optional<containers::OpenAxes> open;
  for (const PlaceholderValue& row : rows) {
    const auto* array = std::get_if<PlaceholderValue::Array>(&row.node);
    const containers::OpenAxes own = array == nullptr ? containers::OpenAxes{} : array->open_axes;
    // An axis that is open in one row but has a known length in another is not open in the stack.
    open = open ? *open & own : own;
  }
  return open ? open->after_new_axes(1) : containers::OpenAxes{};
}

// Tries the readings from the most compact to the most general: a single element when no axis is
// declared, a number block, a whole array, then a sequence whose items are converted under the
// remaining axes. Each level of the recursion drops one axis and stops at one axis, so a row never
// comes back as a scalar.
ConvertedPlaceholder convert_array(const ResolvedDtype& dtype, ShapeSpan shape,
                                   ValueSource& source) {
  if (shape.empty()) {
    auto element = convert_element_value(dtype, source);
    if (!element) return std::unexpected(std::move(element.error()));
    return PlaceholderValue{PlaceholderValue::Scalar{std::move(*element)}};
  }
  if (auto block = convert_number_block(dtype, shape, "array", source)) {
    if (!*block) return std::unexpected(std::move(block->error()));
    return PlaceholderValue{PlaceholderValue::Numbers{std::move(**block)}};
  }
  // A source that is no array is not an error yet: this failure is dropped and the error of
  // `as_sequence` is the one reported. It relies on a failed read leaving the source readable.
  if (auto array = source.as_array()) {
    const DeclaredShape actual(array->shape.begin(), array->shape.end());
    if (!shape_matches_declared(shape, actual))
      return std::unexpected(
          could_not_convert("array of shape " + support::debug_string(array->shape),
                            "array of shape " + declared_text(shape)));
    auto converted = convert_elements(dtype, std::move(array->shape), array->elements);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return PlaceholderValue{PlaceholderValue::Array{std::move(*converted)}};
  }
  auto items = source.as_sequence();
  if (!items) return std::unexpected(std::move(items.error()));
  // Only the outermost axis is compared here; inner ones are met in the recursion. With (2, 3)
  // declared, the list [[1, 2, 3], [4, 5]] passes at this level and fails in its second row.
  if (shape[0] && items->size() != *shape[0])
    return std::unexpected(could_not_convert("list of length " + std::to_string(items->size()),
                                             "array of shape " + declared_text(shape)));
  // One axis needs no stacking. An empty list ends here too, as an array of length 0, so
  // `empty_array` is called with two or more axes.
  if (shape.size() == 1) {
    auto converted = convert_elements(dtype, {items->size()}, *items);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return PlaceholderValue{PlaceholderValue::Array{std::move(*converted)}};
  }
  if (items->empty()) return empty_array(shape, source.array_shape());
  // Each row is converted, then read again as a converted value under the same rule, and the
  // rows are stacked (rows of different shapes cannot be).
  const ShapeSpan rest = shape.subspan(1);
  std::vector<PlaceholderValue> rows;
  rows.reserve(items->size());
  for (const SourcePtr& item : *items) {
    support::poll_interrupt();
    auto first = convert_array(dtype, rest, *item);
    if (!first) return first;
    // A compact row would read again as itself (its numbers passed these checks already), and
    // so would a row without rows, which would lose the axes it cannot tell.
    if (std::holds_alternative<PlaceholderValue::Numbers>(first->node) ||
        (std::holds_alternative<PlaceholderValue::Array>(first->node) &&
         std::get<PlaceholderValue::Array>(first->node).open_axes.any())) {
      rows.push_back(std::move(*first));
      continue;
    }
    // A row read from a plain list comes back as an array of elements. Read again, it can offer
    // those as a number block, and for a numeric type it then turns compact. That is how [[1, 2],
    // [3, 4]] can reach `stack_number_rows` with two compact rows and become one compact array. A
    // converted row must therefore be acceptable to the same conversion a second time.
    PlaceholderValueSource again(std::move(*first));
    auto second = convert_array(dtype, rest, again);
    if (!second) return second;
    rows.push_back(std::move(*second));
  }
  if (auto numbers = stack_number_rows(rows))
    return PlaceholderValue{PlaceholderValue::Numbers{std::move(*numbers)}};
  // Reached when a row is not compact or when compact rows differ in shape. Compact rows are
  // expanded to elements so that the two forms can be stacked together.
  auto stacked = containers::stack_converted_arrays<ElementValue>(
      rows, [](const PlaceholderValue& row) -> std::expected<ElementArray, ConversionError> {
        if (const auto* numbers = std::get_if<PlaceholderValue::Numbers>(&row.node))
          return number_array_elements(numbers->array);
        const auto* elements = std::get_if<PlaceholderValue::Array>(&row.node);
        // The rows were converted with at least one axis left, which yields a compact array or an
        // array of elements, never another alternative.
        if (!elements) unreachable();
        return elements->array;
      });
  if (!stacked) return std::unexpected(std::move(stacked.error()));
  // The open axes are read from the rows after stacking, so the stacking callback copies a row's
  // array instead of moving it out.
  return PlaceholderValue{PlaceholderValue::Array{std::move(*stacked), stacked_open_axes(rows)}};
}

// Rebuilds the tree with the same lists and converted leaves, depth first and in order, stopping
// at the first leaf that fails. Empty lists stay as empty lists, so the lengths checked by the
// caller still hold.
std::expected<containers::NestedVec<ElementValue>, ConversionError> convert_leaves(
    const ResolvedDtype& dtype, containers::NestedVec<SourcePtr>& node) {
  if (node.is_element()) {
    auto element = convert_element_value(dtype, *node.element());
    if (!element) return std::unexpected(std::move(element.error()));
    return containers::NestedVec<ElementValue>::element(std::move(*element));
  }
  containers::NestedVec<ElementValue>::Rows rows;
  rows.reserve(node.children().size());
  for (auto& child : node.children()) {
    auto converted = convert_leaves(dtype, child);
    if (!converted) return converted;
    rows.push_back(std::move(*converted));
  }
  return containers::NestedVec<ElementValue>::rows(std::move(rows));
}

// Declared sizes are compared with every list of their level, whichever way the data came.
std::expected<JaggedValue, ConversionError> convert_jagged(const ResolvedDtype& dtype,
                                                           ShapeSpan shape, ValueSource& source) {
  // Failing to read as a tree only moves on to the next form. A converted array, for instance,
  // refuses here and is taken by one of the two readings below.
  if (auto node = source.as_jagged()) {
    const JaggedLevels levels = jagged_levels(node->data, node->dim);
    bool fits = node->dim == shape.size();
    // `fits` also guards the indexing: the levels are looked at only when the depth equals the
    // number of declared axes. A level without lists cannot disagree, so an empty outer list of
    // depth 2 fits (open, 3).
    for (std::size_t k = 0; fits && k < shape.size(); ++k)
      if (shape[k] && levels.has_lists[k] && levels.sizes[k] != shape[k]) fits = false;
    if (!fits)
      return std::unexpected(
          could_not_convert("jagged array of shape " + support::debug_string(levels.sizes),
                            "jagged array of shape " + declared_text(shape)));
    auto tree = convert_leaves(dtype, node->data);
    if (!tree) return std::unexpected(std::move(tree.error()));
    return JaggedValue{std::move(*tree), node->dim};
  }
  if (auto block = convert_number_block(dtype, shape, "jagged array", source)) {
    if (!*block) return std::unexpected(std::move(block->error()));
    // The block has as many axes as `shape` declares, so the nested lists have the declared depth.
    // A block of shape (2, 3) becomes two lists of three numbers.
    return JaggedValue{nested_numbers(**block, 0, 0), shape.size()};
  }
  if (auto array = source.as_array()) {
    // The rank is compared first, because the loop below indexes the array's shape by the declared
    // axes.
    if (array->shape.size() != shape.size())
      return std::unexpected(
          could_not_convert("tensor of dimension " + std::to_string(array->shape.size()),
                            "jagged array of dimension " + std::to_string(shape.size())));
    for (std::size_t k = 0; k < shape.size(); ++k)
      if (shape[k] && *shape[k] != array->shape[k])
        return std::unexpected(
            could_not_convert("tensor of shape " + support::debug_string(array->shape),
                              "jagged array of shape " + declared_text(shape)));
    auto converted = convert_elements(dtype, std::move(array->shape), array->elements);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return JaggedValue{containers::nested_vec_from_array(*converted), shape.size()};
  }
  // Reached by a single element that is neither a tree nor an array, such as a converted label or
  // tuple. It must come before the sequence reading, which would index `shape[0]`.
  if (shape.empty()) {
    auto element = convert_element_value(dtype, source);
    if (!element) return std::unexpected(std::move(element.error()));
    return JaggedValue{containers::NestedVec<ElementValue>::element(std::move(*element)), 0};
  }
  auto items = source.as_sequence();
  if (!items) return std::unexpected(std::move(items.error()));
  if (shape[0] && items->size() != *shape[0])
    return std::unexpected(could_not_convert("list of length " + std::to_string(items->size()),
                                             "jagged array of shape " + declared_text(shape)));
  const ShapeSpan rest = shape.subspan(1);
  containers::NestedVec<ElementValue>::Rows rows;
  std::vector<containers::NestedListPart> parts;
  rows.reserve(items->size());
  parts.reserve(items->size());
  for (SourcePtr& item : *items) {
    auto child = convert_jagged(dtype, rest, *item);
    if (!child) return child;
    // The length and depth are taken before the child's data is moved into `rows` below. A row [4,
    // 5] under one remaining axis is noted as length 2 and depth 1; a bare element as length 0
    // with no depth.
    if (child->data.is_element())
      parts.push_back({0, std::nullopt});
    else
      parts.push_back({child->data.children().size(), child->dim});
    rows.push_back(std::move(child->data));
  }
  auto depth = containers::check_nested_depth(parts);
  if (!depth) return std::unexpected(std::move(depth.error()));
  // The depth is the declared one, whatever the first row holds.
  return JaggedValue{containers::NestedVec<ElementValue>::rows(std::move(rows)), shape.size()};
}

// The values of the category label that plain keys of this kind name; none for other keys.
template <class Kind>
const SharedLabelValues* plain_label_keys(const KeysSpec<Kind>& keys,
                                          const CategoryLabelTable& labels) {
  // The three steps down require a set of kinds, a single kind and then a category label. A tuple
  // of kinds ends at the second step with null, and the keys are then checked one by one.
  const auto* kinds = std::get_if<KeyKinds<Kind>>(&keys.node);
  const Kind* kind = kinds != nullptr ? std::get_if<Kind>(&kinds->node) : nullptr;
  const auto* label =
      kind != nullptr ? std::get_if<DictKeyKind::CategoryLabel>(&kind->node) : nullptr;
  if (label == nullptr) return nullptr;
  const SharedLabelValues* values = labels.find(label->name);
  // A label may be listed in the table without values. That counts as no order, just like an
  // unknown name.
  return values != nullptr && *values ? values : nullptr;
}

// From this many texts listed as the plain keys of a dict (`dict_keys=[...]` in the model), a
// label set made of them costs less than a check of each key read.
constexpr std::size_t kListedKeysAsLabels = 64;

// The texts listed as plain keys of this kind, when there are that many; none for other keys.
template <class Kind>
const ast::Variants* listed_plain_keys(const KeysSpec<Kind>& keys) {
  const auto* kinds = std::get_if<KeyKinds<Kind>>(&keys.node);
  const Kind* kind = kinds != nullptr ? std::get_if<Kind>(&kinds->node) : nullptr;
  const auto* literal = kind != nullptr ? std::get_if<DictKeyKind::Literal>(&kind->node) : nullptr;
  // With 63 texts this returns null and the keys are checked one by one; with 64 the label set is
  // tried.
  if (literal == nullptr || literal->variants.size() < kListedKeysAsLabels) return nullptr;
  return &literal->variants;
}

// The same for a dict of plain numbers (read without a source per value), when the element
// type is numeric: the numbers kept beside the label set, no key copied. Nothing, the source
// unchanged, otherwise.
std::optional<ConvertedPlaceholder> convert_numbers_in_label_order(const SharedLabelValues& order,
                                                                   const ResolvedDtype& dtype,
                                                                   ValueSource& source) {
  // Nothing here sends the caller to another way of reading, while an error returned further down
  // ends the conversion.
  auto numbers = source.as_numbers_in_order(order->keys());
  if (!numbers) return std::nullopt;
  // A float takes every number as read; other types convert (and check) each.
  const auto* scalar = std::get_if<ResolvedDtype::Scalar>(&dtype.node);
  if (scalar == nullptr || scalar->kind != ast::ScalarKind::Float) {
    for (std::size_t k = 0; k < numbers->size(); ++k) {
      // Polls at positions 0, 1024, 2048 and so on, since converting one number is too little work
      // for a poll each time.
      if ((k & 1023) == 0) support::poll_interrupt();
      auto value = convert_number_element(dtype, (*numbers)[k]);
      if (!value) return std::nullopt;  // not a numeric type: the values are read the usual way
      if (!*value) return std::unexpected(std::move(value->error()));
      (*numbers)[k] = std::get<numbers::Number>((**value).node);
    }
  }
  // The number at position k belongs to label k; no key is stored beside it, so the order of the
  // two must never be changed separately.
  return PlaceholderValue{PlaceholderValue::LabelNumbers{
      order, std::make_shared<const std::vector<numbers::Number>>(std::move(*numbers))}};
}

// A dict whose keys are a category label's values in their order: every key is a label, so
// none is checked, and the label set's index is the map's (a plain key hashes as its label).
std::optional<ConvertedPlaceholder> convert_dict_in_label_order(const SharedLabelValues& order,
                                                                const ResolvedDtype& dtype,
                                                                ValueSource& source) {
  // Plain numbers are tried first because they need no source per value. When that gives nothing,
  // the entries are read in label order with a source for each value.
  if (auto in_order = convert_numbers_in_label_order(order, dtype, source)) return in_order;
  auto entries = source.as_dict_in_order(order->keys());
  if (!entries) return std::nullopt;
  std::vector<DictValueMap::Entry> converted;
  converted.reserve(entries->size());
  for (SourceEntry& entry : *entries) {
    support::poll_interrupt();
    auto value = convert_element_value(dtype, *entry.value);
    if (!value) return std::unexpected(std::move(value.error()));
    // Entries must be appended in the order read: the label set's index adopted below finds an
    // entry by its label's position.
    converted.emplace_back(std::move(entry.key), std::move(*value));
  }
  entries->clear();
  return make_dict_value(DictValueMap::adopt(std::move(converted), order->index()));
}

template <class Spec>
ConvertedPlaceholder convert_dict(const Spec& keys, const ResolvedDtype& dtype,
                                  const CategoryLabelTable& labels, ValueSource& source,
                                  const ListedLabelSets* listed) {
  // The readings go from the cheapest to the most general, and the first two return nothing when
  // the source does not give its entries in the expected order. The final reading checks keys
  // itself, so nothing is lost by falling through.
  if (const SharedLabelValues* order = plain_label_keys(keys, labels))
    if (auto in_order = convert_dict_in_label_order(*order, dtype, source))
      return std::move(*in_order);
  // Numbers over many listed texts, given in their order, are read as numbers over labels are
  // (over the set the compiler keeps for the texts, when it is given).
  if (const ast::Variants* texts = listed_plain_keys(keys)) {
    // With `listed`, dicts over the same texts share one set and can be matched by position.
    // Without it the set is made for this value alone.
    const SharedLabelValues set =
        listed != nullptr ? listed->of(texts->names()) : listed_label_set(texts->names());
    if (auto in_order = convert_numbers_in_label_order(set, dtype, source))
      return std::move(*in_order);
  }
  auto entries = source.as_dict();
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The index goes with the entries just read and finds them by position, so the loop below must
  // neither drop nor reorder one.
  std::optional<support::HashIndex> index = source.take_dict_index();
  std::vector<DictValueMap::Entry> converted;
  converted.reserve(entries->size());
  support::LookupHint hint;  // keys given in their label's order are checked by a comparison
  for (SourceEntry& entry : *entries) {
    support::poll_interrupt();
    // The key is checked before its value is converted, so an entry with both wrong reports the
    // key. The key is moved away only after both have passed.
    KeyCheck checked = check_dict_key_against_type(keys, labels, entry.key, &hint);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto value = convert_element_value(dtype, *entry.value);
    if (!value) return std::unexpected(std::move(value.error()));
    converted.emplace_back(std::move(entry.key), std::move(*value));
  }
  entries->clear();
  // The source's entries have distinct keys, so its index is the map's.
  if (index) return make_dict_value(DictValueMap::adopt(std::move(converted), std::move(*index)));
  // Without an index from the source, the map builds its own as the entries are inserted.
  DictValueMap map;
  map.reserve(converted.size());
  for (auto& [key, value] : converted) map.insert(std::move(key), std::move(value));
  return make_dict_value(std::move(map));
}

// ---- reading a converted value ----

ConversionError found(std::string_view from, std::string_view to) {
  return could_not_convert(std::string(from), std::string(to));
}

// "category label value" or "tuple" for an element that is no number.
std::string_view non_number_kind(const ElementValue& element) {
  return std::holds_alternative<DictKeyElement>(element.node) ? "category label value" : "tuple";
}

std::vector<ElementValue> take_elements(ElementArray& array) {
  // The storage may be moved out only if this array is its sole holder and covers all of it in
  // row-major order. A slice or a transposed view fails one of these tests, and moving would then
  // give wrong elements or the wrong order, so it is copied out. After a move the array must not
  // be read again.
  const auto& storage = array.storage();
  if (storage.use_count() == 1 && array.is_row_major() && array.offset() == 0 &&
      array.size() == storage->size())
    return std::move(*storage);
  return array.to_vec();
}

std::vector<SourcePtr> element_sources(std::vector<ElementValue> elements) {
  std::vector<SourcePtr> sources;
  sources.reserve(elements.size());
  for (ElementValue& element : elements) sources.push_back(element_source(std::move(element)));
  return sources;
}

// The last holder gives its value away; otherwise a copy is made, so that other placeholder values
// sharing it keep their data.
JaggedValue take_jagged(std::shared_ptr<JaggedValue>& shared) {
  if (shared.use_count() == 1) return std::move(*shared);
  return *shared;
}

// Moves the elements out of `node` into sources and keeps the nesting, including empty lists.
containers::NestedVec<SourcePtr> tree_of_sources(containers::NestedVec<ElementValue>&& node) {
  if (node.is_element())
    return containers::NestedVec<SourcePtr>::element(element_source(std::move(node.element())));
  containers::NestedVec<SourcePtr>::Rows rows;
  rows.reserve(node.children().size());
  for (auto& child : node.children()) rows.push_back(tree_of_sources(std::move(child)));
  return containers::NestedVec<SourcePtr>::rows(std::move(rows));
}

// The elements of a converted array handed over as numbers; the array's storage is shared.
class ElementArrayBlock final : public NumberBlock {
 public:
  // The base is initialised before the member, so the shape is read before `array` is moved from.
  explicit ElementArrayBlock(ElementArray array)
      : NumberBlock(array.shape()), array_(std::move(array)) {}

  std::optional<ConversionError> read(const Take& take) override {
    NumberChunks chunks(take);
    for (const ElementValue& element : array_) {
      const auto* n = std::get_if<numbers::Number>(&element.node);
      if (n == nullptr) {
        // Numbers gathered before the bad element are handed over first, so a number refused at
        // position 2 is reported rather than a tuple at position 5. When the taker refuses, it has
        // kept its own error, and the read returns none.
        if (!chunks.flush()) return std::nullopt;
        return found(non_number_kind(element), "scalar");
      }
      if (!chunks.push(*n)) return std::nullopt;
    }
    // Hands over the last, partly filled chunk. A refusal needs no handling, as nothing is left to
    // stop.
    chunks.flush();
    return std::nullopt;
  }

 private:
  ElementArray array_;
};

// The numbers of a compact array handed over in chunks; the buffer is shared.
class NumberArrayBlock final : public NumberBlock {
 public:
  explicit NumberArrayBlock(NumberArray array)
      : NumberBlock(array.shape()), array_(std::move(array)) {}

  // A compact array holds nothing but numbers, so this read has no error of its own; it ends early
  // only when the taker refuses a chunk.
  std::optional<ConversionError> read(const Take& take) override {
    NumberChunks chunks(take);
    const std::size_t n = array_.size();
    for (std::size_t i = 0; i < n; ++i)
      if (!chunks.push(array_.at_offset(i))) return std::nullopt;
    chunks.flush();
    return std::nullopt;
  }

 private:
  NumberArray array_;
};

}  // namespace

// Expands the payloads to one element per number under the same shape, for the readers that work
// on elements. The result shares nothing with the compact buffer.
ElementArray number_array_elements(const NumberArray& numbers) {
  std::vector<ElementValue> elements;
  elements.reserve(numbers.size());
  numbers.for_each([&](numbers::Number n) { elements.push_back(ElementValue::number(n)); });
  auto array = ElementArray::from_shape_vec(numbers.shape(), std::move(elements));
  support::check_invariant(array.has_value(), "numbers do not fill their shape");
  return std::move(*array);
}

// Replaces a compact value by its general form in place. Later calls find neither compact
// alternative and do nothing, so the reads below can call it freely and need not handle those
// forms. The new value is complete before the assignment destroys the one it was built from.
void PlaceholderValueSource::expand_numbers() {
  if (auto* numbers = std::get_if<PlaceholderValue::Numbers>(&value_.node))
    value_.node = PlaceholderValue::Array{number_array_elements(numbers->array)};
  else if (auto* dict = std::get_if<PlaceholderValue::LabelNumbers>(&value_.node))
    value_.node = make_dict_value(label_numbers_entries(*dict)).node;
}

DictValueMap label_numbers_entries(const PlaceholderValue::LabelNumbers& dict) {
  const std::span<const DictKeyElement> labels = dict.labels->keys();
  std::vector<DictValueMap::Entry> entries;
  entries.reserve(labels.size());
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if ((k & 1023) == 0) support::poll_interrupt();
    // Label k is paired with number k, so the entries stand in label order, as the label set's
    // index adopted below requires.
    entries.emplace_back(DictKey::prim(labels[k]), ElementValue::number((*dict.numbers)[k]));
  }
  return DictValueMap::adopt(std::move(entries), dict.labels->index());
}

PlaceholderValue make_dict_value(DictValueMap entries) {
  return PlaceholderValue{
      PlaceholderValue::Dict{std::make_shared<DictValueMap>(std::move(entries))}};
}

PlaceholderValue make_jagged_value(JaggedValue jagged) {
  return PlaceholderValue{
      PlaceholderValue::JaggedArray{std::make_shared<JaggedValue>(std::move(jagged))}};
}

ConvertedPlaceholder convert_placeholder_value(const PlaceholderSchema& schema,
                                               const CategoryLabelTable& labels,
                                               ValueSource& source, const ListedLabelSets* listed) {
  return std::visit(
      [&](const auto& s) -> ConvertedPlaceholder {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, PlaceholderSchema::Scalar>) {
          // A scalar is converted as an array without axes, which `convert_array` turns into a
          // single element.
          return convert_array(s.dtype, {}, source);
        } else if constexpr (std::is_same_v<S, PlaceholderSchema::Array>) {
          return convert_array(s.dtype, s.shape, source);
        } else if constexpr (std::is_same_v<S, PlaceholderSchema::JaggedArray>) {
          auto jagged = convert_jagged(s.dtype, s.shape, source);
          if (!jagged) return std::unexpected(std::move(jagged.error()));
          return make_jagged_value(std::move(*jagged));
        } else {
          // What remains are the schemas with keys; `labels` and `listed` matter to these alone.
          return convert_dict(s.keys, s.dtype, labels, source, listed);
        }
      },
      schema.node);
}

// Accepts a scalar and also an array or jagged array without axes, as long as the one element is a
// number. The value is left in place.
SourceRead<numbers::Number> PlaceholderValueSource::as_number() {
  expand_numbers();
  constexpr std::string_view to = "scalar";
  const ElementValue* element = nullptr;
  if (auto* s = std::get_if<PlaceholderValue::Scalar>(&value_.node)) {
    element = &s->element;
  } else if (auto* a = std::get_if<PlaceholderValue::Array>(&value_.node)) {
    if (a->array.ndim() != 0) return std::unexpected(found("array", to));
    // An array without axes holds exactly one element, so `begin()` can be dereferenced.
    element = &*a->array.begin();
  } else if (auto* j = std::get_if<PlaceholderValue::JaggedArray>(&value_.node)) {
    if (!j->jagged->data.is_element()) return std::unexpected(found("jagged array", to));
    element = &j->jagged->data.element();
  } else {
    return std::unexpected(found("dict", to));
  }
  if (const auto* n = std::get_if<numbers::Number>(&element->node)) return *n;
  return std::unexpected(found(non_number_kind(*element), to));
}

// Moves the label out of a scalar. Unlike `as_number`, it refuses an array or jagged array even
// when that has no axes.
SourceRead<DictKeyElement> PlaceholderValueSource::as_category_label() {
  expand_numbers();
  constexpr std::string_view to = "category label value";
  if (auto* s = std::get_if<PlaceholderValue::Scalar>(&value_.node)) {
    if (auto* label = std::get_if<DictKeyElement>(&s->element.node)) return std::move(*label);
    return std::unexpected(
        found(std::holds_alternative<numbers::Number>(s->element.node) ? "scalar" : "tuple", to));
  }
  if (std::holds_alternative<PlaceholderValue::Array>(value_.node))
    return std::unexpected(found("array", to));
  if (std::holds_alternative<PlaceholderValue::JaggedArray>(value_.node))
    return std::unexpected(found("jagged array", to));
  return std::unexpected(found("dict", to));
}

// A tuple, a one-axis array and a jagged array of depth 1 can be read as a sequence. Deeper values
// are refused with their shape or depth in the message; `as_array` and `as_jagged` hand those over
// whole.
SourceRead<std::vector<SourcePtr>> PlaceholderValueSource::as_sequence() {
  expand_numbers();
  constexpr std::string_view to = "vector";
  if (auto* s = std::get_if<PlaceholderValue::Scalar>(&value_.node)) {
    if (auto* tuple = std::get_if<ElementValue::Tuple>(&s->element.node))
      return element_sources(std::move(tuple->items));
    return std::unexpected(found(std::holds_alternative<numbers::Number>(s->element.node)
                                     ? "scalar"
                                     : "category label value",
                                 to));
  }
  if (auto* a = std::get_if<PlaceholderValue::Array>(&value_.node)) {
    if (a->array.ndim() != 1)
      return std::unexpected(
          found("array of shape " + support::debug_string(a->array.shape()), to));
    return element_sources(take_elements(a->array));
  }
  if (auto* j = std::get_if<PlaceholderValue::JaggedArray>(&value_.node)) {
    if (j->jagged->dim != 1)
      return std::unexpected(
          found("jagged array of dimension " + std::to_string(j->jagged->dim), to));
    JaggedValue jagged = take_jagged(j->jagged);
    std::vector<SourcePtr> leaves;
    leaves.reserve(jagged.data.children().size());
    for (auto& child : jagged.data.children()) {
      // At depth 1 the children are elements; a list among them would contradict the stored depth.
      if (!child.is_element()) unreachable();
      leaves.push_back(element_source(std::move(child.element())));
    }
    return leaves;
  }
  return std::unexpected(found("dict", to));
}

SourceRead<SourceArray> PlaceholderValueSource::as_array() {
  expand_numbers();
  constexpr std::string_view to = "array";
  if (auto* a = std::get_if<PlaceholderValue::Array>(&value_.node)) {
    std::vector<std::size_t> shape = a->array.shape();
    return SourceArray{std::move(shape), element_sources(take_elements(a->array))};
  }
  if (auto* s = std::get_if<PlaceholderValue::Scalar>(&value_.node)) {
    // A label or tuple is refused without being moved, so the conversions can still read it as an
    // element or, for a tuple, as a sequence.
    if (!std::holds_alternative<numbers::Number>(s->element.node))
      return std::unexpected(found(non_number_kind(s->element), to));
    std::vector<SourcePtr> one;
    one.push_back(element_source(std::move(s->element)));
    // A number counts as an array with no axes and one element, matching an empty declared shape.
    return SourceArray{{}, std::move(one)};
  }
  if (auto* j = std::get_if<PlaceholderValue::JaggedArray>(&value_.node)) {
    JaggedLevels levels = jagged_levels(j->jagged->data, j->jagged->dim);
    // Whether the lists are rectangular is settled before `take_jagged` may empty the value, so a
    // ragged one is still whole for the next reading. [[1, 2], [3, 4]] passes with shape (2, 2),
    // while [[1, 2], [3]] is refused.
    if (!levels.rectangular) return std::unexpected(found("jagged array", to));
    JaggedValue jagged = take_jagged(j->jagged);
    // These pointers lead into the local `jagged`, which therefore has to stay in place until the
    // leaves are moved out.
    std::vector<ElementValue*> leaves;
    collect_leaves(jagged.data, leaves);
    std::vector<SourcePtr> elements;
    elements.reserve(leaves.size());
    for (ElementValue* leaf : leaves) elements.push_back(element_source(std::move(*leaf)));
    return SourceArray{std::move(levels.shape), std::move(elements)};
  }
  return std::unexpected(found("dict", to));
}

SourceRead<SourceNode> PlaceholderValueSource::as_jagged() {
  expand_numbers();
  constexpr std::string_view to = "jagged array";
  if (auto* j = std::get_if<PlaceholderValue::JaggedArray>(&value_.node)) {
    JaggedValue jagged = take_jagged(j->jagged);
    return SourceNode{tree_of_sources(std::move(jagged.data)), jagged.dim};
  }
  if (auto* s = std::get_if<PlaceholderValue::Scalar>(&value_.node)) {
    if (!std::holds_alternative<numbers::Number>(s->element.node))
      return std::unexpected(found(non_number_kind(s->element), to));
    return SourceNode{
        containers::NestedVec<SourcePtr>::element(element_source(std::move(s->element))), 0};
  }
  // Arrays are not turned into nested lists here; `convert_jagged` goes on to ask for a number
  // block or an array.
  if (std::holds_alternative<PlaceholderValue::Array>(value_.node))
    return std::unexpected(found("array", to));
  return std::unexpected(found("dict", to));
}

// Works on the compact form directly, without expanding it, and leaves the value unchanged. An
// empty array or one whose shape differs from the declared one gives null, so the caller goes on
// to `as_array` and a mismatch is worded there.
NumberBlockPtr PlaceholderValueSource::as_number_block(ShapeSpan declared) {
  if (const auto* numbers = std::get_if<PlaceholderValue::Numbers>(&value_.node)) {
    const std::vector<std::size_t>& shape = numbers->array.shape();
    if (numbers->array.size() == 0 ||
        !shape_matches_declared(declared, DeclaredShape(shape.begin(), shape.end())))
      return nullptr;
    return std::make_unique<NumberArrayBlock>(numbers->array);
  }
  const auto* a = std::get_if<PlaceholderValue::Array>(&value_.node);
  if (a == nullptr || a->array.size() == 0) return nullptr;
  const std::vector<std::size_t>& shape = a->array.shape();
  if (!shape_matches_declared(declared, DeclaredShape(shape.begin(), shape.end()))) return nullptr;
  // The elements may still include labels or tuples: their kind is not looked at here but found by
  // the block's `read`.
  return std::make_unique<ElementArrayBlock>(a->array);
}

SourceRead<std::vector<SourceEntry>> PlaceholderValueSource::as_dict() {
  expand_numbers();
  constexpr std::string_view to = "dict";
  if (auto* d = std::get_if<PlaceholderValue::Dict>(&value_.node)) {
    std::vector<SourceEntry> entries;
    entries.reserve(d->entries->size());
    // Keys and values are copied, because the entries sit behind a shared pointer and other values
    // may hold them. The source can still be read afterwards.
    for (const auto& [key, value] : *d->entries) entries.push_back({key, element_source(value)});
    return entries;
  }
  if (std::holds_alternative<PlaceholderValue::Scalar>(value_.node))
    return std::unexpected(found("primitive value", to));
  if (std::holds_alternative<PlaceholderValue::Array>(value_.node))
    return std::unexpected(found("array", to));
  // Compact forms were expanded above, so a jagged array is the one alternative left.
  return std::unexpected(found("jagged array", to));
}

}  // namespace bq::model
