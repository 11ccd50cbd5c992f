// Room for a count of elements that a model can make as large as it likes without holding them
// (a shape, a slice, the length of a lazy row). A count beyond what the container can ever hold
// fails as an allocation no memory holds (std::bad_alloc, a MemoryError at the boundary), as a
// count within it that memory cannot hold does; the standard library's std::length_error would
// reach Python as the panic exception instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace bq::support {

template <class Container>
void reserve_count(Container& out, std::uint64_t count) {
  if (count > out.max_size()) throw std::bad_alloc();
  out.reserve(static_cast<typename Container::size_type>(count));
}

// Room for `more` elements past those there are, growing as push_back would (at least twice the
// capacity): a reserve to the exact size, asked for again and again as a container fills, would
// copy it each time.
template <class Container>
void reserve_more(Container& out, std::size_t more) {
  const std::size_t needed = out.size() + more;
  if (needed <= out.capacity()) return;
  reserve_count(out, std::max<std::uint64_t>(needed, 2 * std::uint64_t{out.capacity()}));
}

}  // namespace bq::support
