// An append-only sequence whose elements never move, so that appending never invalidates what a
// reader holds, nor copies what it holds or takes twice its room while it grows: a log of
// millions of entries grows a chunk at a time. Its first chunks double from 16 entries up to the
// full chunk size, so that a short log (a small sum among many) takes room in proportion to its
// length. Chunks of a megabyte or more are mapped from the system (support/mapped_allocator.h)
// and given back as the log dies.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <span>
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

  // The first `count` entries as the stretches of the chunks that hold them, in order; `visit`
  // may append to this log (an entry never moves, and the stretch it is given ends before).
  template <class Visit>
  void for_each_stretch(std::size_t count, Visit&& visit) const {
    for (std::size_t c = 0; count > 0; ++c) {
      const T* data = chunks_[c].data();
      const std::size_t take = std::min(count, chunks_[c].size());
      count -= take;
      visit(std::span<const T>(data, take));
    }
  }

  // Appends `values` in order, as that many push_back calls would, a chunk's room at a time.
  // They may be entries of this log.
  void append(std::span<const T> values) {
    for (std::size_t k = 0; k < values.size();) {
      if (size_ == end_) {
        push_back(values[k++]);  // opens the next chunk
        continue;
      }
      const std::size_t take = std::min(values.size() - k, end_ - size_);
      // Within the room the chunk reserved, so that nothing it holds moves; entries of the chunk
      // itself are pushed one by one (an insert may not read from where it writes).
      auto& chunk = chunks_.back();
      const T* from = values.data() + k;
      const std::less<const T*> before;
      if (before(from, chunk.data()) || !before(from, chunk.data() + chunk.capacity()))
        chunk.insert(chunk.end(), from, from + take);
      else
        for (std::size_t i = 0; i < take; ++i) chunk.push_back(from[i]);
      size_ += take;
      k += take;
    }
  }

 private:
  std::vector<std::vector<T, MappedAllocator<T>>> chunks_;
  std::size_t size_ = 0;
  std::size_t end_ = 0;  // the entries the chunks have room for
};

}  // namespace bq::support
