// Generation hints written back as Python values: a range as {"start": bound, "end": bound}
// with each bound "Unbounded" or {"Included": v} / {"Excluded": v} (Python ints for sizes,
// floats for values), and the options of one parameter as {"size", "value", "keys"}. Each
// returns a new reference, or nothing with the Python error set. Call with the interpreter
// lock held.
#pragma once

#include <string>
#include <vector>

#include "binding/ref.h"
#include "model/generation/hints.h"

namespace bq::python {

binding::Ref size_range_to_python(const model::SizeRange& range);
binding::Ref value_range_to_python(const model::ValueRange& range);
// A new list of str: the "keys" of options, the labels of generated data.
binding::Ref text_list_to_python(const std::vector<std::string>& texts);
// "size" None or a range, "value" a range, "keys" None or a new list of str.
binding::Ref generation_options_to_py_dict(const model::GenerationOptions& options);
// Options by name as a dict from each name (in the map's byte order) to its options dict.
binding::Ref map_to_pydict_default(const model::GenerationOptionsMap& options);

}  // namespace bq::python
