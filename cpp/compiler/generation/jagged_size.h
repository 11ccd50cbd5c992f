// How large random jagged data may grow. A jagged placeholder is drawn list by list, each
// list's length drawn when it is entered, so its size is known only once it is drawn: a few
// levels with free lengths multiply into more lists and leaves than any memory holds. It is
// refused at once when the lists and leaves its lengths are expected to make (the mean of each
// level's size range, multiplied level by level) are beyond what this machine's memory holds,
// and while drawing once the lists and leaves actually made pass that.
#pragma once

#include <cstdint>
#include <optional>

#include "model/generation/hints.h"
#include "model/instance_data/placeholder_value.h"

namespace bq::compiler {

// This machine's physical memory in bytes (what a 64-bit address space could ever hold when
// unknown). Random data is refused beyond it before anything is allocated for it: an allocator
// may grant address space it cannot back, and under a sanitizer a request it cannot grant
// aborts the process.
std::uint64_t physical_memory_bytes();

// What one list or leaf of jagged data takes: `memory_bytes` of them is what a budget holds.
std::size_t jagged_node_bytes();

// The expected number of lists and leaves of a jagged plan drawn with `options`: every level's
// declared length, or 0 for an element type without values, or the mean of the size range.
long double expected_jagged_nodes(const model::PlaceholderSchema::JaggedArray& plan,
                                  const model::GenerationOptions& options, bool no_values);

}  // namespace bq::compiler
