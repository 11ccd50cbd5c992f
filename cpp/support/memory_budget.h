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

// Whether there is room to start a thread whose stack has `stack_bytes`, with some to spare: a
// thread's first use of the library's thread-local storage allocates it, and the loader ends
// the process when that fails, so no thread is started at the very edge of a limit.
bool room_for_a_thread(std::uint64_t stack_bytes);

// Run first on a thread the library starts, before its starter goes on: maps what the thread's
// first allocation maps (its allocator arena). A thread that came round to it only later, on a
// loaded machine, would take that room from the caller's next call, which may run under an
// address-space limit set in between, and fail it.
void map_thread_allocator();

// A ceiling on memory_budget_bytes for the whole process, for a host that enforces a limit of
// its own that the kernel does not know of (a fuzzer's cap on resident memory).
void cap_memory_budget(std::uint64_t bytes);

}  // namespace bq::support
