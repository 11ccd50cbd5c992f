// The elements of a product of key sets (`dict_keys=(A, B)`) stepped through in flat-index
// order, as an encoder writes a keyed family: each position keeps its key's OMMX component and
// JSON text, and a step rewrites only the positions it changed (mostly the last one), where
// finding each element from its index divides it by every position's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/dvar/domain.h"

namespace bq::ommx::v1 {
class KeyColumn;
}

namespace bq::compiler {

// The key at position `at` of a product's key set as an element's message carries it: its JSON
// text (the prepared one of a category label's set when `prepared` holds it, else written into
// `own`) and its subscript component.
struct ElementKey {
  std::string_view text;
  std::int64_t component = 0;
};
ElementKey element_key(const KeySet& set, const LabelTexts* prepared, std::uint64_t at,
                       std::string& own);

// Every key of each position of the product, for an encoder that writes its elements from
// them; none when the positions hold more than `most` keys in all (more than are worth
// preparing for the elements written).
std::optional<std::vector<ommx::v1::KeyColumn>> product_key_columns(const DictKeyProduct& product,
                                                                    const DomainLabelTexts* texts,
                                                                    std::uint64_t most);

class ProductElements {
 public:
  // `texts` (one per position, or empty) are the prepared texts of category labels' positions.
  ProductElements(const DictKeyProduct& product, const DomainLabelTexts* texts);

  // Goes to element `index`; false past the last one (or for a product with an empty set).
  bool seek(std::uint64_t index);
  // Goes to the element after the current one, which is not the last.
  void advance();

  std::span<const std::int64_t> components() const { return components_; }
  // The bytes of the JSON text and of the packed varints of the current element's subscripts.
  std::size_t json_size() const { return json_size_; }
  std::size_t packed_size() const { return packed_size_; }
  // The JSON text of the current element's subscripts into `json` (its room reused).
  void write_json(std::string& json) const;

 private:
  struct Position {
    const KeySet* set = nullptr;
    const LabelTexts* prepared = nullptr;
    std::uint64_t size = 0;
    std::uint64_t at = 0;
    std::string own_text;  // the text when no prepared one holds it
    std::string_view text;
    std::size_t packed = 0;  // the varint's bytes
  };

  // Position p at its key `at`, the totals updated.
  void place(std::size_t p, std::uint64_t at);

  std::vector<Position> positions_;
  std::vector<std::int64_t> components_;
  std::size_t json_size_ = 0;
  std::size_t packed_size_ = 0;
};

}  // namespace bq::compiler
