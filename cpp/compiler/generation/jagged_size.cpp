#include "compiler/generation/jagged_size.h"

#include <unistd.h>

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

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 48;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::size_t jagged_node_bytes() { return sizeof(containers::NestedVec<model::ElementValue>); }

long double expected_jagged_nodes(const model::PlaceholderSchema::JaggedArray& plan,
                                  const model::GenerationOptions& options, bool no_values) {
  long double lists = 1;  // the lists of the level being counted
  long double nodes = 0;
  for (const std::optional<std::uint64_t>& declared : plan.shape) {
    nodes += lists;
    const long double length = declared    ? static_cast<long double>(*declared)
                               : no_values ? 0
                                           : mean_length(options.size);
    lists *= length;
  }
  return nodes + lists;  // the leaves
}

}  // namespace bq::compiler
