// Large buffers written once from start to end (an encoded instance, a sum of a million terms)
// are faulted in a 4 KiB page at a time; on a virtual machine each fault costs microseconds,
// which at these sizes is a sizeable share of the work. Asking for transparent huge pages
// cuts the faults by 512. Only a hint: nothing changes where the system does not support it.
//
// Only such buffers are advised, not the heaps the small blocks come from. A process's first
// compile faults its heap in fresh (a written model of 10^5 rows: 1 200 to 9 000 more faults
// than its second), but advising a helper thread's whole arena heap turned a tenth of those
// faults into huge ones for no shorter compile, and kept 2 to 3 MiB more resident after it
// (blocks reserved for more than they hold are resident in whole huge pages); faulting the heap
// in ahead with MADV_POPULATE_WRITE cost as much a page as the faults it saved (1.5 us each on a
// virtual machine, whose host backs fresh memory slowly).
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace bq::support {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes), when the range is
// large enough to hold some and not yet touched, and the kernel has that many free (where it
// would have to compact memory to find them, the faults cost more than small pages' do), and
// it is not the main heap's (whose fresh huge pages a virtual machine backs slowly, and whose
// blocks keep their pages for the next compile whatever their size).
void advise_huge_pages(void* data, std::size_t bytes);

// Whether `data` lies in the main heap (the program break's segment); false where that is not
// known.
bool in_main_heap(const void* data);

// The free 2 MiB pages (4 KiB small pages) that a text in /proc/buddyinfo's form lists.
std::size_t free_huge_pages_listed(std::string_view buddyinfo);

// Faults in the whole pages inside [data, data + bytes) that are not resident, each stretch of
// them with one call, ahead of writes that would fault them one at a time (each fault a trap
// into the kernel); their contents are kept. Resident pages (memory the heap reuses) are left
// as they are, at the cost of asking which they are. Only a hint: nothing changes where the
// system does not support it. Polls for a stop (poll_interrupt) between two stretches of 2 MiB,
// so a longer range may throw Interrupted: call it where the work can stop.
void populate_pages(void* data, std::size_t bytes);

// Gives back to the system the whole 2 MiB pages inside [data, data + bytes) of a buffer read
// front to back that is dropped once read: a long list's read part, whose pages the writes of
// what it is read into then reuse, instead of fresh ones beside it. Whole huge pages alone, so
// that none is split. The range then reads as zeros; the buffer is still freed as before.
void give_back_read_pages(const void* data, std::size_t bytes);

// The same, the whole 2 MiB pages inside [data, data + bytes) moved into the start of `room`
// (the unwritten room of what the buffer is read into, mapped apart from the heap) where none
// of the room's pages there is resident yet, so that its writes take the pages the buffer
// gives up instead of fresh ones; given back where they cannot be moved. Returns the bytes of
// the room taken, from its first whole page.
std::size_t give_read_pages_to(const void* data, std::size_t bytes, void* room,
                               std::size_t room_bytes);

// Room for `count` elements in a vector, the fresh room advised as huge pages: for a buffer whose
// size is known before it is filled, so that it is neither grown by doubling (each step a fresh
// block, copied and faulted in again) nor faulted a small page at a time.
template <class Vector>
void reserve_in_huge_pages(Vector& out, std::size_t count) {
  if (count <= out.capacity()) return;
  const auto advise = [](Vector& v) {
    advise_huge_pages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(*v.data()));
  };
  if (out.empty()) {
    out.reserve(count);
    advise(out);
    return;
  }
  // The new block is advised before the elements there are moved into it, which would fault it
  // in small pages first.
  Vector grown;
  grown.reserve(count);
  advise(grown);
  grown.insert(grown.end(), std::make_move_iterator(out.begin()),
               std::make_move_iterator(out.end()));
  out.swap(grown);
}

// Room for one more element, grown as push_back grows it (twice the capacity), the fresh room
// advised as huge pages; for a vector whose final size is not known ahead.
template <class Vector>
void grow_in_huge_pages(Vector& out) {
  if (out.size() < out.capacity()) return;
  reserve_in_huge_pages(out, out.capacity() == 0 ? 1 : 2 * out.capacity());
}

}  // namespace bq::support
