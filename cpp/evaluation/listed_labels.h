// A family or a sum over labels written into the model as a Python list of strings: the
// elements are known distinct when the list's type names each once, in the list's order, and
// are a kept label set's labels when the same texts are listed as keys.
#pragma once

#include <memory>
#include <vector>

#include "compiler_ir/side_tables.h"
#include "evaluation/entry_points.h"
#include "evaluation/name_resolver.h"
#include "values/value.h"

namespace bq::evaluation {

// Marks `form` (the stream of `domain`'s elements) distinct when the domain is a list of string
// literals no two of which are equal, as a category label's labels are: a family over them then
// goes by labels, without looking for repeated instances. Any other domain or form is left as it
// is.
// When the list's texts are those of a label set `resolver` keeps (texts listed as a variable's
// or a placeholder's keys), in its order, the form also names that set as its label order.
void mark_listed_labels_distinct(const NameResolver& resolver, const CheckedExpr& domain,
                                 values::StreamForm& form);

// Names the label set `resolver` keeps for the texts of a list of literals kept whole (string
// literals), in their order, as the label order of `form` (the stream of the list); leaves any
// other form as it is. The resolver's answer for the list is remembered.
void mark_listed_label_order(const NameResolver& resolver, const compiler_ir::LiteralListKey& list,
                             values::StreamForm& form);

}  // namespace bq::evaluation
