#include "compiler/dvar/product_elements.h"

#include <variant>

#include "compiler/state/label_texts.h"
#include "containers/json_text.h"
#include "ommx/wire_writer.h"

namespace bq::compiler {

ProductElements::ProductElements(const DictKeyProduct& product, const DomainLabelTexts* texts)
    : positions_(product.positions.size()), components_(product.positions.size(), 0) {
  for (std::size_t p = 0; p < positions_.size(); ++p) {
    positions_[p].set = &product.positions[p];
    positions_[p].size = product.positions[p].size();
    if (texts != nullptr && p < texts->size()) positions_[p].prepared = (*texts)[p].get();
  }
  if (positions_.empty()) json_size_ = 2;  // "[]"
}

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
  const bool placed = !position.text.empty();
  if (placed) {
    json_size_ -= position.text.size();
    packed_size_ -= position.packed;
  } else {
    // The brackets with the first position, a comma before each other one.
    json_size_ += p == 0 ? 2 : 1;
  }
  position.at = at;
  std::int64_t component = static_cast<std::int64_t>(at);
  if (std::holds_alternative<KeySet::Range>(position.set->node)) {
    position.own_text.clear();
    containers::write_json_integer(position.own_text, component);
    position.text = position.own_text;
  } else if (const auto* labels = std::get_if<KeySet::Labels>(&position.set->node)) {
    position.own_text.clear();
    containers::json_escape_str(position.own_text, labels->strings[at].text());
    position.text = position.own_text;
  } else {
    const SubscriptKey& label = (*std::get<KeySet::Values>(position.set->node).labels)[at];
    if (label.is_integer()) component = label.as_integer();
    if (position.prepared != nullptr) {
      position.text = position.prepared->text(at);
    } else {
      position.own_text.clear();
      if (label.is_integer())
        containers::write_json_integer(position.own_text, label.as_integer());
      else
        containers::json_escape_str(position.own_text, label.as_string());
      position.text = position.own_text;
    }
  }
  components_[p] = component;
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
