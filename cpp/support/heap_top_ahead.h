// The main heap's top faulted in ahead of the small blocks a long build keeps taking from it (the
// node cells' runs of a model written term by term: gigabytes at a million terms). Each fresh
// page the heap's next block reaches is a trap into the kernel; asking for a stretch of them at
// once with MADV_POPULATE_WRITE takes a fifth less time a page (8 MB fresh here: 1.0 against 1.2
// us a page, in fresh processes and in one alike).
#pragma once

namespace bq::support {

// Faults in the pages of the main heap's top chunk within a short stretch past `block_end`, the
// end of a block just taken from the top by the main thread. Nothing else changes: contents
// are kept, memory the heap reused or a thread's own heap is left as it is, and the stretch is
// the heap's next blocks (64 KiB: at most that is made resident and not written where the build
// stops there). Only a hint: a refusal (no support, memory short) leaves the pages to fault.
void populate_heap_top_ahead(const void* block_end) noexcept;

// For the heap's free pages given back in place (its top's included): the stretches faulted in
// before are no longer resident, and are faulted in again as blocks reach them.
void forget_heap_top_populated() noexcept;

}  // namespace bq::support
