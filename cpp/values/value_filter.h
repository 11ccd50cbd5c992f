// filter and flat_map of a function over a collection read as a stream. Nothing is computed:
// the function runs when the stream is iterated. A neutral operand gives a neutral result.
#pragma once

#include "typing/evidence/stream_dicts.h"
#include "values/value.h"

namespace bq::values {

// filter and flat_map: the collection read as a stream.
EvalResult<Value> combine_values_b(Value function, Value collection,
                                   const typing::FilterDict& dict);
EvalResult<Value> combine_values_c(Value function, Value collection,
                                   const typing::FlatMapDict& dict);

}  // namespace bq::values
