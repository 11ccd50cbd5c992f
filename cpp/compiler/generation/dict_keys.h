// The keys random generation gives a dictionary placeholder: per key position the naturals below
// a range's evaluated bound, or a category label's labels as drawn (repeats kept); tuple keys
// as the product of the positions, the first position varying slowest. Other key kinds have no
// generation and abort the call.
//
// The keys are enumerated, not stored: a partial dictionary of a few entries over a product of
// large ranges picks its keys by index without making the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/generation/draw_context.h"
#include "model/instance_data/dict_key.h"
#include "model/parameters/dict_keys.h"

namespace bq::compiler {

class KeySpace {
 public:
  // One key position: `naturals` integers from 0, or the labels of `labels` when it is set.
  struct Position {
    std::uint64_t naturals = 0;
    const std::vector<std::string>* labels = nullptr;
  };
  KeySpace(std::vector<Position> positions, bool tuple)
      : positions_(std::move(positions)), tuple_(tuple) {}

  // How many keys there are (0 when a position has none), or nothing when it overflows 64 bits.
  std::optional<std::uint64_t> size() const;
  // The key at `index`, below size(): the last position varies fastest.
  model::DictKey key_at(std::uint64_t index) const;

 private:
  std::vector<Position> positions_;
  bool tuple_;
};

// The keys of a partial dictionary's spec (an expression spec gives the keys of its kinds).
GenerationResult<KeySpace> key_space_for_spec(DrawContext& context,
                                              const model::DictKeysSpec& spec);
// The keys of a total dictionary's spec.
GenerationResult<KeySpace> key_space_for_spec(DrawContext& context,
                                              const model::TotalDictKeysSpec& spec);

}  // namespace bq::compiler
