// Which element types may index a constraint family: naturals and ranges, labels and literal
// strings, static scalars and truth values, tuples and arrays of those. Streams, functions,
// comparisons, slices, dictionaries and anything holding decision variables may not.
#pragma once

#include "typing/type_terms.h"

namespace bq::model {

bool is_subscript_element_type(const typing::Type& type);

}  // namespace bq::model
