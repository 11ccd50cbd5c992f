// An append-only sequence whose elements never move, so that appending never invalidates what a
// reader holds, nor copies what it holds or takes twice its room while it grows: a log of
// millions of entries grows a chunk at a time. Chunks of a megabyte or more are mapped from
// the system (support/mapped_allocator.h) and given back as the log dies.
#pragma once

#include <cstddef>
#include <vector>

#include "support/mapped_allocator.h"

namespace bq::support {

template <class T, std::size_t ChunkBits = 12>
class ChunkedLog {
 public:
  static constexpr std::size_t kChunkBits = ChunkBits;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

  std::size_t size() const { return size_; }
  const T& operator[](std::size_t k) const {
    return chunks_[k >> kChunkBits][k & (kChunkSize - 1)];
  }
  void push_back(const T& value) {
    if ((size_ & (kChunkSize - 1)) == 0) chunks_.emplace_back().reserve(kChunkSize);
    chunks_.back().push_back(value);
    ++size_;
  }

 private:
  std::vector<std::vector<T, MappedAllocator<T>>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace bq::support
