// map, filter and flat_map of a function over a collection. Nothing is computed: a mapped
// tensor, jagged array or dictionary applies the function when an element is read, a mapped,
// filtered or flattened stream when it is iterated. A neutral operand gives a neutral result.
#pragma once

#include "typing/evidence/stream_dicts.h"
#include "values/value.h"

namespace bq::values {

// map: the function first (a lambda), then the collection as the evidence says (a stream
// read through its set evidence, a tensor, a jagged array or a dictionary).
EvalResult<Value> eval_binary_dispatch_b(const typing::FunctorDict& dict, Value function,
                                         Value collection);
// filter and flat_map: the collection read as a stream.
EvalResult<Value> combine_values_b(Value function, Value collection,
                                   const typing::FilterDict& dict);
EvalResult<Value> combine_values_c(Value function, Value collection,
                                   const typing::FlatMapDict& dict);

}  // namespace bq::values
