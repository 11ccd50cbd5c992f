#include "compiler/generation/memory_budget.h"

#include <algorithm>

#include "compiler/generation/sampling.h"
#include "containers/nested_vec.h"

namespace bq::compiler {
namespace {

// The mean length a size range draws (1 to 5 without one); 0 for an empty range, whose first
// draw fails anyway.
long double mean_length(const std::optional<model::SizeRange>& size) {
  if (!size) return 3;
  const std::optional<SizeLimits> limits = size_limits(*size);
  if (!limits) return 0;
  return (static_cast<long double>(limits->lo) + static_cast<long double>(limits->hi)) / 2;
}

}  // namespace

JaggedBytes jagged_bytes(std::uint64_t element_bytes, const RepresentationCost& representation) {
  using Node = containers::NestedVec<model::ElementValue>;
  // A node sits in its parent's row vector; a list's own rows are one more heap block, with the
  // allocator's header.
  constexpr std::uint64_t kBlockHeader = 16;
  const std::uint64_t in_parent = sizeof(Node) + representation.slot;
  return JaggedBytes{
      .list = in_parent + kBlockHeader + representation.list,
      .leaf = in_parent - sizeof(model::ElementValue) + element_bytes,
  };
}

JaggedCount expected_jagged_count(const model::PlaceholderSchema::JaggedArray& plan,
                                  const model::GenerationOptions& options, bool no_values) {
  JaggedCount count;
  long double level = 1;  // the lists of the level being counted
  for (const std::optional<std::uint64_t>& declared : plan.shape) {
    count.lists += level;
    const long double length = declared    ? static_cast<long double>(*declared)
                               : no_values ? 0
                                           : mean_length(options.size);
    level *= length;
  }
  count.leaves = level;
  return count;
}

}  // namespace bq::compiler
