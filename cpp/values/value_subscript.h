// Subscripts of tuples and dictionaries: t[0] takes one item, d[k] or d[k1, k2] looks a key
// up. A neutral operand makes the result a stuck subscript.
#pragma once

#include <vector>

#include "containers/subscript.h"
#include "values/value.h"

namespace bq::values {

// The item at the position the first subscript gives (further subscripts are ignored); no
// subscript gives the operand itself.
EvalResult<Value> subscript_tuple(Value operand, std::vector<Value> subscripts);

// The value at the key the subscripts form; a key the dictionary does not hold is reported
// with the subscripts that formed it.
EvalResult<Value> subscript_dict(Value operand, std::vector<Value> subscripts);

// The key the subscripts of a dictionary form: one tuple subscript gives a part per item, any
// other list a part per subscript; a part is a string's text or an integral number.
EvalResult<containers::Subscript> subscripts_to_key(const std::vector<Value>& subscripts);

}  // namespace bq::values
