// The keys random generation gives a dictionary placeholder: per key position the naturals below
// a range's evaluated bound, or a category label's labels as drawn (repeats kept); tuple keys
// as the product of the positions, the first position varying slowest. Other key kinds have no
// generation and abort the call.
#pragma once

#include <vector>

#include "compiler/generation/draw_context.h"
#include "model/instance_data/dict_key.h"
#include "model/parameters/dict_keys.h"

namespace bq::compiler {

using GeneratedKeys = std::vector<model::DictKey>;

// The keys of a partial dictionary's spec (an expression spec gives the keys of its kinds).
GenerationResult<GeneratedKeys> dict_keys_for_spec(DrawContext& context,
                                                   const model::DictKeysSpec& spec);
// The keys of a total dictionary's spec.
GenerationResult<GeneratedKeys> dict_keys_for_spec(DrawContext& context,
                                                   const model::TotalDictKeysSpec& spec);

}  // namespace bq::compiler
