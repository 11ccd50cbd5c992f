// The identifiers of the IR: dense unsigned 32-bit indices into the module's tables, handed
// out in order of first insertion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/internal_error.h"

namespace bq::compiler_ir {

using NodeId = std::uint32_t;
using OccurrenceId = std::uint32_t;
using SpanId = std::uint32_t;
using TableId = std::uint32_t;  // an entry of a side table

// Marks an absent optional child (a slice bound left out). Node ids stop below it, so the
// marker never names a node.
inline constexpr NodeId kAbsentNode = 0xFFFFFFFFu;

// A slice (offset, length) of a pool of ids; the empty list is (0, 0).
struct ChildRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  friend bool operator==(const ChildRange&, const ChildRange&) = default;
};

// A count or index that must fit in 32 bits, else the call aborts with `overflow_message`.
[[gnu::always_inline]] inline std::uint32_t checked_u32(std::uint64_t value,
                                                        const char* overflow_message) {
  support::check_invariant(value <= 0xFFFFFFFFu, overflow_message);
  return static_cast<std::uint32_t>(value);
}

}  // namespace bq::compiler_ir
