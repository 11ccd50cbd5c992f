// A hash set of values for the set forms of streams (intersection, difference, symmetric
// difference, unique), under value equality: an integer and a float of the same numeric
// value are one element.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "values/value.h"

namespace bq::values {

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
