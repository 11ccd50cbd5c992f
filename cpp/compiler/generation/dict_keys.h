// The keys random generation gives a dictionary placeholder. Declared key kinds give, per key
// position, the naturals below a range's evaluated bound (two for binary keys), a list of
// strings' strings, or a category label's labels as drawn (repeats kept); tuple keys are the
// product of the positions, the first position varying slowest. A key set written as an
// expression gives the elements the expression evaluates to, in its order, against the data
// drawn so far. Strings, integers and naturals have no end: a key set of them is refused with
// a generation error naming the placeholder.
//
// The keys are enumerated, not stored: a partial dictionary of a few entries over a product of
// large ranges picks its keys by index without making the others, and an expression's
// elements are streamed (once to count them, once to take the chosen ones).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/generation/draw_context.h"
#include "model/instance_data/dict_key.h"
#include "model/parameters/dict_keys.h"

namespace bq::compiler {

class KeySpace {
 public:
  // One key position: `naturals` integers from 0, or the strings of `texts` when it is set.
  struct Position {
    std::uint64_t naturals = 0;
    std::shared_ptr<const std::vector<std::string>> texts{};
  };
  // Takes a key and answers a failure that ends the walk, or nothing to go on.
  using KeyVisitor = std::function<std::optional<GenerationFailure>(model::DictKey)>;

  static KeySpace product(std::vector<Position> positions, bool tuple);
  // The elements of `keys` (which outlives the space) as keys; tuple elements make tuple keys
  // when the key set declares tuple keys.
  static KeySpace elements_of(const model::DictKeyExpression& keys);

  // How many keys there are: a product refused when it overflows 64 bits; an expression's
  // elements counted.
  GenerationResult<std::uint64_t> count(DrawContext& context) const;
  // Every key in order, until `visit` answers a failure (which is returned).
  std::optional<GenerationFailure> for_each(DrawContext& context, const KeyVisitor& visit) const;
  // The elements of a key: a product's positions when its keys are tuples, else 1 (an
  // expression's elements, whose lengths are known only as they come, count as plain keys).
  std::size_t key_components() const {
    return tuple_ && expression_ == nullptr ? positions_.size() : 1;
  }
  // The keys at `indices` (each below count()), in the order of `indices`.
  GenerationResult<std::vector<model::DictKey>> keys_at(
      DrawContext& context, const std::vector<std::uint64_t>& indices) const;

 private:
  KeySpace() = default;
  model::DictKey product_key(std::uint64_t index) const;

  std::vector<Position> positions_;
  bool tuple_ = false;
  const model::DictKeyExpression* expression_ = nullptr;  // set for an expression's elements
};

// The keys of a partial dictionary's spec (an expression spec gives its elements).
GenerationResult<KeySpace> key_space_for_spec(DrawContext& context,
                                              const model::DictKeysSpec& spec);
// The keys of a total dictionary's spec.
GenerationResult<KeySpace> key_space_for_spec(DrawContext& context,
                                              const model::TotalDictKeysSpec& spec);

}  // namespace bq::compiler
