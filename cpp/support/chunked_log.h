// An append-only sequence whose elements never move, so that appending never invalidates what a
// reader holds, nor copies what it holds or takes twice its room while it grows: a log of
// millions of entries grows a chunk at a time. Its first chunks double from 16 entries up to the
// full chunk size, so that a short log (a small sum among many) takes room in proportion to its
// length. Chunks of a megabyte or more are mapped from the system (support/mapped_allocator.h)
// and given back as the log dies.
#pragma once

#include <bit>
#include <cstddef>
#include <vector>

#include "support/mapped_allocator.h"

namespace bq::support {

template <class T, std::size_t ChunkBits = 12>
class ChunkedLog {
 public:
  static constexpr std::size_t kChunkBits = ChunkBits;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kFirstBits = 4;
  static_assert(kChunkBits >= kFirstBits);

  std::size_t size() const { return size_; }
  const T& operator[](std::size_t k) const {
    if (k < kChunkSize) {
      // Chunk j > 0 of the doubling ones holds [2^(j+3), 2^(j+4)); chunk 0 holds [0, 16).
      const auto j = static_cast<std::size_t>(std::bit_width(k >> kFirstBits));
      return chunks_[j][k - ((std::size_t{8} << j) & ~std::size_t{15})];
    }
    return chunks_[(k >> kChunkBits) + (kChunkBits - kFirstBits)][k & (kChunkSize - 1)];
  }
  void push_back(const T& value) {
    if (size_ == end_) {
      // Each doubling chunk as long as the entries before it.
      const std::size_t room = size_ == 0           ? std::size_t{1} << kFirstBits
                               : size_ < kChunkSize ? size_
                                                    : kChunkSize;
      chunks_.emplace_back().reserve(room);
      end_ += room;
    }
    chunks_.back().push_back(value);
    ++size_;
  }

 private:
  std::vector<std::vector<T, MappedAllocator<T>>> chunks_;
  std::size_t size_ = 0;
  std::size_t end_ = 0;  // the entries the chunks have room for
};

}  // namespace bq::support
