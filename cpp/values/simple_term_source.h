// Tensors whose elements are numbers or plain decision variables (data arrays, variable
// families without fixed values) are read a million times by large sums. Their producers also
// give an element's sum record directly, without making the element's value.
#pragma once

#include "containers/delayed_array.h"
#include "values/function_repr.h"

namespace bq::values {

class Value;

class SimpleTermSource {
 public:
  // The in-bounds element's record in `out`; false when the element is of another kind (its
  // value then tells what it is).
  virtual bool simple_term_at(containers::Index index, FunctionRepr::SumTerm& out) const = 0;
  // The records of `count` elements in `out`, at the row-major offsets first, first + stride,
  // ... (a run along an axis, or a diagonal), all within the array; false when some element
  // is of another kind, with `out` then partly written.
  virtual bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                               FunctionRepr::SumTerm* out) const = 0;
  // Whether several threads may read records at once: the reads keep no state of their own
  // (a record is worked out from the element's position and data that does not change).
  virtual bool reads_at_once() const { return false; }

 protected:
  SimpleTermSource() = default;
  SimpleTermSource(const SimpleTermSource&) = default;
  SimpleTermSource& operator=(const SimpleTermSource&) = default;
  ~SimpleTermSource() = default;
};

// The array's producer as a record source, when it is one.
inline const SimpleTermSource* simple_term_source(const containers::DelayedArray<Value>& array) {
  return dynamic_cast<const SimpleTermSource*>(array.producer().get());
}

}  // namespace bq::values
