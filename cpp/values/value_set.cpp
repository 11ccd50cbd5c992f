/*
 * Finds values by hash first and by equality second, so unequal values whose hashes collide share
 * a bucket and stay separate elements.
 */
#include "values/value_set.h"

#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::values {

bool ValueSet::contains(const Value& v) const {
  // Equal values must hash alike, or they would miss each other's bucket.
  auto it = buckets_.find(hash_value(v));
  if (it == buckets_.end()) return false;
  for (const Value& candidate : it->second)
    if (values_equal(candidate, v)) return true;
  return false;
}

bool ValueSet::insert(const Value& v) {
  auto& bucket = buckets_[hash_value(v)];
  for (const Value& candidate : bucket)
    if (values_equal(candidate, v)) return false;
  bucket.push_back(v);
  ++size_;
  return true;
}

}  // namespace bq::values
