/*
 * Turns the positions of a key product into the JSON text and integer component of each subscript,
 * either as whole columns of keys or one element at a time. Both ways get each key from the same
 * helper, so they agree on its text and component. The stepping way starts with a seek, which
 * places every position; after that, an advance replaces only the positions that change and
 * adjusts the running byte totals by the difference.
 */
#include "compiler/dvar/product_elements.h"

#include <variant>

#include "compiler/state/label_texts.h"
#include "containers/json_text.h"
#include "ommx/key_column.h"
#include "ommx/wire_writer.h"
#include "support/interrupt.h"

namespace bq::compiler {

// The returned text may be a view into `own`, so the next call with the same string overwrites it.
// Prepared texts are consulted only for sets held as values.
ElementKey element_key(const KeySet& set, const LabelTexts* prepared, std::uint64_t at,
                       std::string& own) {
  const auto position = static_cast<std::int64_t>(at);
  if (std::holds_alternative<KeySet::Range>(set.node)) {
    own.clear();
    containers::write_json_integer(own, position);
    return {own, position};
  }
  if (const auto* labels = std::get_if<KeySet::Labels>(&set.node)) {
    own.clear();
    containers::json_escape_str(own, labels->strings[at].text());
    return {own, position};
  }
  const SubscriptKey& label = (*std::get<KeySet::Values>(set.node).labels)[at];
  // An integer label keeps its value; a text is its position in the set.
  const std::int64_t component = label.is_integer() ? label.as_integer() : position;
  if (prepared != nullptr) return {prepared->text(at), component};
  own.clear();
  if (label.is_integer())
    containers::write_json_integer(own, label.as_integer());
  else
    containers::json_escape_str(own, label.as_string());
  return {own, component};
}

std::optional<std::vector<ommx::v1::KeyColumn>> product_key_columns(const DictKeyProduct& product,
                                                                    const DomainLabelTexts* texts,
                                                                    std::uint64_t most) {
  // The limit applies to the sum of the set sizes, not their product: sets of 3 and 4 keys count
  // as 7, though they make 12 elements. A sum that overflows counts as over the limit.
  std::uint64_t keys = 0;
  for (const KeySet& set : product.positions) {
    if (__builtin_add_overflow(keys, set.size(), &keys) || keys > most) return std::nullopt;
  }
  std::vector<ommx::v1::KeyColumn> columns(product.positions.size());
  std::string own;
  for (std::size_t p = 0; p < columns.size(); ++p) {
    const KeySet& set = product.positions[p];
    const LabelTexts* prepared =
        texts != nullptr && p < texts->size() ? (*texts)[p].get() : nullptr;
    const std::uint64_t size = set.size();
    columns[p].reserve(size, prepared != nullptr ? prepared->starts().back() : size * 8);
    for (std::uint64_t at = 0; at < size; ++at) {
      if ((at & 0xfff) == 0) support::poll_interrupt();
      const ElementKey key = element_key(set, prepared, at, own);
      columns[p].add(key.text, key.component);
    }
  }
  return columns;
}

ProductElements::ProductElements(const DictKeyProduct& product, const DomainLabelTexts* texts)
    : positions_(product.positions.size()), components_(product.positions.size(), 0) {
  for (std::size_t p = 0; p < positions_.size(); ++p) {
    positions_[p].set = &product.positions[p];
    positions_[p].size = product.positions[p].size();
    if (texts != nullptr && p < texts->size()) positions_[p].prepared = (*texts)[p].get();
  }
  // With no positions, place() never runs to count the brackets.
  if (positions_.empty()) json_size_ = 2;  // "[]"
}

// For sizes 3 and 4, index 7 gives 7 % 4 = 3, then 1 % 3 = 1, so the keys (1, 3). Index 12 leaves
// 1 after both divisions and is refused. All digits are found before any is placed, so a refused
// index leaves the current element as it was.
bool ProductElements::seek(std::uint64_t index) {
  // The same digits as the flat index's division, the last position fastest.
  std::vector<std::uint64_t> digits(positions_.size());
  for (std::size_t p = positions_.size(); p-- > 0;) {
    if (positions_[p].size == 0) return false;
    digits[p] = index % positions_[p].size;
    index /= positions_[p].size;
  }
  if (index != 0) return false;
  for (std::size_t p = 0; p < positions_.size(); ++p) place(p, digits[p]);
  return true;
}

// With sizes 3 and 4, (1, 3) resets the last position to 0 and moves the first to 2.
void ProductElements::advance() {
  std::size_t p = positions_.size();
  while (p-- > 0) {
    if (positions_[p].at + 1 < positions_[p].size) {
      place(p, positions_[p].at + 1);
      return;
    }
    place(p, 0);  // carried into the position before
  }
}

void ProductElements::place(std::size_t p, std::uint64_t at) {
  Position& position = positions_[p];
  // An empty text marks a position not placed yet, whose punctuation is still uncounted.
  const bool placed = !position.text.empty();
  if (placed) {
    json_size_ -= position.text.size();
    packed_size_ -= position.packed;
  } else {
    // The brackets with the first position, a comma before each other one.
    json_size_ += p == 0 ? 2 : 1;
  }
  position.at = at;
  const ElementKey key = element_key(*position.set, position.prepared, at, position.own_text);
  position.text = key.text;
  const std::int64_t component = key.component;
  components_[p] = component;
  // The cast makes a negative component a large unsigned value, whose varint takes ten bytes.
  position.packed = ommx::WireWriter::varint_size(static_cast<std::uint64_t>(component));
  json_size_ += position.text.size();
  packed_size_ += position.packed;
}

void ProductElements::write_json(std::string& json) const {
  json.clear();
  json += '[';
  for (std::size_t p = 0; p < positions_.size(); ++p) {
    if (p > 0) json += ',';
    json += positions_[p].text;
  }
  json += ']';
}

}  // namespace bq::compiler
