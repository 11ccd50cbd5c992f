// Equality of evaluated values: values of different kinds are unequal; numbers compare across
// integer and float; lambdas are compared through their results on a neutral probe standing
// for the bound variable of the current level (so parameter names do not matter); containers
// element by element; functions of decision variables structurally; two errors are equal.
#pragma once

#include <cstdint>
#include <span>

#include "values/value.h"

namespace bq::values {

bool values_equal(const Value& a, const Value& b, std::uint64_t level = 0);
bool value_slices_equal(std::span<const Value> a, std::span<const Value> b,
                        std::uint64_t level = 0);
bool lambda_values_equal(const Lam& a, const Lam& b, std::uint64_t level = 0);
// Both dictionaries materialised; entries compared by position (the same entries in another
// key order are unequal).
bool dict_values_equal(const containers::DelayedDict<Value>& a,
                       const containers::DelayedDict<Value>& b, std::uint64_t level = 0);
// Same form and equal parts; functions through the probe of the level.
bool stream_forms_equal(const StreamForm& a, const StreamForm& b, std::uint64_t level = 0);
bool neutral_terms_equal(const NeutralTerm& a, const NeutralTerm& b, std::uint64_t level = 0);

// The neutral value standing for the bound variable of a level.
Value neutral_probe(std::uint64_t level);

struct ValueEq {
  bool operator()(const Value& a, const Value& b) const { return values_equal(a, b); }
};

}  // namespace bq::values
