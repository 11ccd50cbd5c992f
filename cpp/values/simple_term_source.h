// Tensors whose elements are numbers or plain decision variables (data arrays, variable
// families without fixed values) are read a million times by large sums. Their producers also
// give an element's sum record directly, without making the element's value.
#pragma once

#include <memory>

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
  // Whether the `count` elements at the row-major offsets first, first + 1, ... are plain
  // variables of consecutive ids, the first of them `first_id`: a run of an array's variables
  // known without a record made each. False says nothing.
  virtual bool variable_id_run(std::size_t first, std::size_t count,
                               std::uint64_t& first_id) const {
    (void)first;
    (void)count;
    (void)first_id;
    return false;
  }
  // Whether every element is a plain variable, their ids consecutive in row-major order from
  // `first_id`, known without reading the elements: each element's record is then its id's.
  // False says nothing.
  virtual bool plain_variables(std::uint64_t& first_id) const {
    (void)first_id;
    return false;
  }
  // Whether several threads may read records at once: the reads keep no state of their own
  // (a record is worked out from the element's position and data that does not change).
  virtual bool reads_at_once() const { return false; }
  // For one of several threads reading at once, when this source's reads keep state: a copy
  // giving the same records with state of its own, whose reads are safe at once with this
  // source's and other copies'; null when it has none.
  virtual std::shared_ptr<const SimpleTermSource> copy_for_thread() const { return nullptr; }

 protected:
  SimpleTermSource() = default;
  SimpleTermSource(const SimpleTermSource&) = default;
  SimpleTermSource& operator=(const SimpleTermSource&) = default;
  ~SimpleTermSource() = default;
};

// The source itself, when it reads at once, else a copy of it for a thread (kept in `copy`);
// null when it has neither.
inline const SimpleTermSource* source_for_thread(const SimpleTermSource& source,
                                                 std::shared_ptr<const SimpleTermSource>& copy) {
  if (source.reads_at_once()) return &source;
  copy = source.copy_for_thread();
  return copy.get();
}

// The array's producer as a record source, when it is one.
inline const SimpleTermSource* simple_term_source(const containers::DelayedArray<Value>& array) {
  return dynamic_cast<const SimpleTermSource*>(array.producer().get());
}

}  // namespace bq::values
