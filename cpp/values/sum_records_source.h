// Arrays whose elements are sums of records (the sums along axes of an array of records, the
// elementwise `x + y` of arrays of records) give an element's records as its `Sum` would hold
// them, without making the function, or a run of elements' records at once: a comparison of a
// million row sums then reads a block of rows' records into one buffer. Differences (`x - y`,
// and sums of them) give records that convert to the element's function wherever the record
// difference takes them (term_array_producer.cpp says when), though the function is no sum of
// them: they are read only to convert the element.
#pragma once

#include <cstddef>
#include <vector>

#include "containers/delayed_array.h"
#include "values/function_repr.h"

namespace bq::values {

class Value;

class SumRecordsSource {
 public:
  // The records of the element at the row-major `offset` in `out` (replacing what it held);
  // false when the element is no sum of records (its value then tells what it is).
  virtual bool sum_records_at(std::size_t offset,
                              std::vector<FunctionRepr::SumTerm>& out) const = 0;
  // How many records each element's sum holds after its starting 0 (the reduced elements).
  virtual std::size_t records_per_element() const = 0;
  // The records of the `count` elements from the row-major `first` on, `records_per_element()`
  // for each one after the other, as their sums hold them after the starting 0 (that 0 left out)
  // in `out` (replacing what it held); false when some element is no such sum or its first
  // record is a constant (the fold adds that into the 0: `sum_records_at` then tells).
  virtual bool sum_records_run(std::size_t first, std::size_t count,
                               std::vector<FunctionRepr::SumTerm>& out) const = 0;
  // Whether `sum_records_run` may be called from several threads at once.
  virtual bool reads_at_once() const = 0;
  // Whether each element's function is the sum of its records itself (after its starting 0), so
  // that an Add chain holding the element holds its records in its place; false for
  // differences, whose records only convert as the element does.
  virtual bool records_are_chains() const = 0;

 protected:
  SumRecordsSource() = default;
  SumRecordsSource(const SumRecordsSource&) = default;
  SumRecordsSource& operator=(const SumRecordsSource&) = default;
  ~SumRecordsSource() = default;
};

// The array's producer as a source of sum records, when it is one.
inline const SumRecordsSource* sum_records_source(const containers::DelayedArray<Value>& array) {
  return dynamic_cast<const SumRecordsSource*>(array.producer().get());
}

}  // namespace bq::values
