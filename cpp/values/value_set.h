// A hash set of values for the set forms of streams (intersection, difference, symmetric
// difference, unique): an integer and a float of the same numeric value are one element,
// tuples, options and slices compare by their parts, functions structurally, tensors and
// jagged arrays element by element. Lambdas, streams and neutral terms are equal only to
// copies of themselves.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "values/value.h"

namespace bq::values {

bool set_values_equal(const Value& a, const Value& b);
std::uint64_t set_value_hash(const Value& v);

class ValueSet {
 public:
  bool empty() const { return size_ == 0; }
  bool contains(const Value& v) const;
  // False when an equal value is already present.
  bool insert(const Value& v);

 private:
  std::unordered_map<std::uint64_t, std::vector<Value>> buckets_;
  std::size_t size_ = 0;
};

}  // namespace bq::values
