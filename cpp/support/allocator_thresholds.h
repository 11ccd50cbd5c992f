// The allocator's thresholds for returning memory to the system, settled before the first
// compile instead of after it.
//
// glibc maps each block above its mmap threshold (128 KiB at first) on its own and unmaps it
// when freed; the first time such a block of up to 32 MiB is freed, it raises the threshold to
// that block's size and keeps freed memory at the top of its heap up to twice as much. A
// process's first compile of a large model is where that happens: its value forms and scratch
// (tens of megabytes at a million terms) come fresh from the system, a fault for every page
// written, and are unmapped again, while every later compile reuses them from the heap. Setting
// the thresholds glibc would settle on anyway makes the first compile reuse memory as the
// second does; the steady state of the process is the same as without it.
//
// Its fast bins, which take freed small blocks without merging them, are widened to the largest
// size glibc allows, which holds an expression node: a model of a million nodes frees in about
// half the time.
#pragma once

namespace bq::support {

// Once per process; does nothing where the allocator is not glibc's. A user's own choice stands:
// the thresholds (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_ or GLIBC_TUNABLES) and the
// fast bins' limit (glibc.malloc.mxfast in GLIBC_TUNABLES) each apart.
void settle_allocator_thresholds() noexcept;

// Gives the whole pages of the blocks every heap holds freed back to the system (glibc's
// malloc_trim), before a large result is made: blocks the helper threads freed in heaps of their
// own, and runs of small ones, which the result's room cannot reuse, would otherwise stay in the
// resident size beside it. It walks the heaps' free lists: a millisecond at a model of 10^5 rows,
// a few at 10^6. Does nothing where the allocator is not glibc's.
void give_back_freed_pages() noexcept;

// The same, leaving the main heap as long as it is: the pages of its free top are given back in
// place rather than the heap cut back to its last block in use. Before a large room is mapped
// from the system, so that the system hands it the pages the compile freed (in a process's first
// compile its others would be fresh memory, which a virtual machine backs slowly), while the heap
// keeps its length: frees after it (the model's, once dropped) then pass the trim threshold and
// are given back as they would have been, where a heap cut back would hold them. Polls for a
// stop (poll_interrupt) between two stretches of the main heap's freed blocks.
void give_back_freed_pages_in_place();

// The same, the pages of the main heap's freed blocks moved into [room, room + bytes) where they
// fit (the rest given back): a large room just mapped, none of its pages written yet (its
// contents are lost), then takes pages the process holds instead of fresh ones. In a process's
// first compile the pages the system hands a fresh room are memory a virtual machine backs
// slowly, where the heap's freed pages are backed already. A room inside the main heap takes
// none.
void give_back_freed_pages_into(void* room, std::size_t bytes);

}  // namespace bq::support
