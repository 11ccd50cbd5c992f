// The subscripts under which the compiler registered the instances of a constraint source, one
// list per instance, made lazily from the source's domain: a single list for a source that
// names one instance; for a family, one list per element of its domain stream, either the
// element's tuple items or the element itself. Each list comes with the element it names, so
// the element's own value (not its subscript's) can be bound to the family's pattern.
//
// Items are optional results: the end is no item, a failure is an error item, and a sequence
// goes on after an error item. skip(n) does the work of n calls of next() and returns how many
// of the n were left unskipped because the sequence ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "containers/element_stream.h"
#include "values/value.h"

namespace bq::compiler {

struct SubscriptedElement {
  ConstraintSubscript subscript;
  // The domain element the subscript names; none for a source that names one instance.
  std::optional<values::Value> element;
};

using SubscriptSequenceItem = std::optional<values::EvalResult<SubscriptedElement>>;

class SubscriptSequence {
 public:
  virtual ~SubscriptSequence() = default;
  virtual SubscriptSequenceItem next() = 0;
  virtual containers::SizeHint size_hint() const = 0;
  std::uint64_t skip(std::uint64_t n);
};

using SubscriptSequenceBox = std::unique_ptr<SubscriptSequence>;

// The one list of a source that names one instance.
SubscriptSequenceBox single_subscript_sequence(ConstraintSubscript subscript);

// One single-item list per element: the element as a subscript item or, for an element that is
// no subscript value (a function of decision variables), its position, as stream comparisons
// number their instances. Never fails.
SubscriptSequenceBox positional_subscript_sequence(values::ValueStreamBox elements);
// One single-item list per element: its position, whatever the element (the instances of a
// stream compared with a scalar, whose elements are values, some of them constants).
SubscriptSequenceBox position_subscript_sequence(values::ValueStreamBox elements);

// One list per tuple element, of its items in order; an element that is no tuple, or an item
// that is no subscript value, is an error item.
SubscriptSequenceBox tuple_subscript_sequence(values::ValueStreamBox elements);

}  // namespace bq::compiler
