// A neutral term seen as a flat list of its parts: operator codes, stuck sub-terms and
// evaluated operands, in field order. Equality and hashing walk these instead of spelling out
// each of the 23 kinds twice.
#pragma once

#include <cstdint>
#include <vector>

#include "values/value.h"

namespace bq::values {

struct NeutralParts {
  std::vector<std::uint64_t> codes;
  std::vector<const NeutralTerm*> terms;
  std::vector<const Value*> values;
};

NeutralParts neutral_parts(const NeutralTerm& term);

}  // namespace bq::values
