// A family over labels written into the model as a Python list of strings: the elements are
// known distinct when the list's type names each once, in the list's order.
#pragma once

#include "evaluation/entry_points.h"
#include "values/value.h"

namespace bq::evaluation {

// Marks `form` (the stream of `domain`'s elements) distinct when the domain is a list of string
// literals no two of which are equal, as a category label's labels are: a family over them then
// goes by labels, without looking for repeated instances. Any other domain or form is left as it
// is.
void mark_listed_labels_distinct(const CheckedExpr& domain, values::StreamForm& form);

}  // namespace bq::evaluation
