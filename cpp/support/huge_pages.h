// Large buffers written once from start to end (an encoded instance, a sum of a million terms)
// are faulted in a 4 KiB page at a time; on a virtual machine each fault costs microseconds,
// which at these sizes is a sizeable share of the work. Asking for transparent huge pages
// cuts the faults by 512. Only a hint: nothing changes where the system does not support it.
#pragma once

#include <cstddef>

namespace bq::support {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes), when the range is
// large enough to hold some and not yet touched.
void advise_huge_pages(void* data, std::size_t bytes);

// Faults in the whole pages inside [data, data + bytes) with one call, ahead of writes that
// would fault them one at a time (each fault a trap into the kernel); their contents are kept.
// Only a hint: nothing changes where the system does not support it.
void populate_pages(void* data, std::size_t bytes);

}  // namespace bq::support
