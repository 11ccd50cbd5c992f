// How much memory random data may take, and what a request is expected to take of it. Drawn
// data is counted in the bytes that will be built for it: its own records and, for the caller
// that hands it on (a Python dataset), the objects made of it. A collection is refused before
// it is drawn when the bytes it is expected to take pass the budget, and jagged data, whose
// size is known only as it is drawn, also while it is drawn once the bytes made pass it.
#pragma once

#include <cstdint>

#include "model/generation/hints.h"
#include "model/instance_data/placeholder_value.h"
#include "support/memory_budget.h"

namespace bq::compiler {

// Random data is refused beyond what this process may still allocate, before anything is
// allocated for it.
using support::memory_budget_bytes;

// The bytes the caller builds from drawn data beside the data itself, per piece; all zero for
// a caller that reads the data as it is.
struct RepresentationCost {
  std::uint64_t number = 0;      // a number element (not one of a compact array of numbers)
  std::uint64_t label = 0;       // a label element or a text key
  std::uint64_t list = 0;        // a list: a jagged level's, a tuple element's or key's
  std::uint64_t slot = 0;        // one item of a list, of an array of elements, of a dictionary
  std::uint64_t dict_entry = 0;  // a dictionary's entry, its key and value aside
};

// What one list and one leaf of jagged data take (a leaf's element with its components), and
// the number of each its plan is expected to make: every level's declared length, or 0 for an
// element type without values, or the mean of the size range.
struct JaggedBytes {
  std::uint64_t list = 0;
  std::uint64_t leaf = 0;
};
struct JaggedCount {
  long double lists = 0;
  long double leaves = 0;
  long double bytes(const JaggedBytes& each) const {
    return lists * static_cast<long double>(each.list) +
           leaves * static_cast<long double>(each.leaf);
  }
};
JaggedBytes jagged_bytes(std::uint64_t element_bytes, const RepresentationCost& representation);
JaggedCount expected_jagged_count(const model::PlaceholderSchema::JaggedArray& plan,
                                  const model::GenerationOptions& options, bool no_values);

}  // namespace bq::compiler
