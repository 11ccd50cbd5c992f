// How much memory this process may still allocate: this machine's physical memory, or less
// when the process's address-space or data-segment limit leaves less room (what a 64-bit
// address space could ever hold when nothing is known). Work whose size is known before it is
// allocated is refused beyond it: an allocator may grant address space it cannot back, and
// under a sanitizer a request it cannot grant aborts the process.
#pragma once

#include <cstdint>

namespace bq::support {

// Reads the process's size and limits each call (a few system calls): for decisions about
// large allocations, not for every allocation.
std::uint64_t memory_budget_bytes();

}  // namespace bq::support
