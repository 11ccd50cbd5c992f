// An append-only sequence whose elements never move, so that appending never invalidates what a
// reader holds, nor copies what it holds or takes twice its room while it grows: a log of
// millions of entries grows a chunk at a time. Its first chunks double from 16 entries up to the
// full chunk size, so that a short log (a small sum among many) takes room in proportion to its
// length. Chunks of a megabyte or more are mapped from the system (support/mapped_allocator.h)
// and given back as the log dies.
#pragma once

#include <algorithm>
#include <array>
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
      const std::size_t room = chunk_room(chunks_.size());
      // Room for the first two chunks at once: a log past its first 16 entries (a small tree's
      // steps) does not move its list of chunks to grow it.
      if (chunks_.empty()) chunks_.reserve(2);
      chunks_.emplace_back().reserve(room);
      end_ += room;
    }
    chunks_.back().push_back(value);
    ++size_;
  }

  // Empty again, the room of its first chunk kept (a short log's whole room).
  void clear() {
    if (chunks_.size() > 1) chunks_.resize(1);
    if (!chunks_.empty()) chunks_.front().clear();
    size_ = 0;
    end_ = chunks_.empty() ? 0 : std::size_t{1} << kFirstBits;
  }

  // The first `count` entries alone (count <= size()): the chunks past them given back, the
  // entries kept where they are.
  void truncate(std::size_t count) {
    while (!chunks_.empty() && size_ - chunks_.back().size() >= count) {
      size_ -= chunks_.back().size();
      end_ -= chunk_room(chunks_.size() - 1);
      chunks_.pop_back();
    }
    if (chunks_.empty()) return;
    auto& last = chunks_.back();
    last.erase(last.end() - static_cast<std::ptrdiff_t>(size_ - count), last.end());
    size_ = count;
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

  // The `count` entries from `first` on, as for_each_stretch gives a prefix.
  template <class Visit>
  void for_each_stretch_from(std::size_t first, std::size_t count, Visit&& visit) const {
    for (std::size_t c = 0; count > 0; ++c) {
      const std::size_t held = chunks_[c].size();
      if (first >= held) {
        first -= held;
        continue;
      }
      const std::size_t take = std::min(count, held - first);
      visit(std::span<const T>(chunks_[c].data() + first, take));
      count -= take;
      first = 0;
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
  // The room of chunk `c`: each doubling chunk as long as the entries before it.
  static std::size_t chunk_room(std::size_t c) {
    if (c == 0) return std::size_t{1} << kFirstBits;
    return c > kChunkBits - kFirstBits ? kChunkSize : std::size_t{8} << c;
  }

  std::vector<std::vector<T, MappedAllocator<T>>> chunks_;
  std::size_t size_ = 0;
  std::size_t end_ = 0;  // the entries the chunks have room for
};

// A sequence that grows at both ends, its entries numbered from begin() (at or below 0) to end()
// and never moving: two logs, the one of the entries below 0 kept from 0 downwards. A window of it
// stays where it is whichever end grows.
template <class T, std::size_t ChunkBits = 12>
class TwoEndedLog {
 public:
  std::ptrdiff_t begin() const { return -static_cast<std::ptrdiff_t>(front_.size()); }
  std::ptrdiff_t end() const { return static_cast<std::ptrdiff_t>(back_.size()); }
  const T& operator[](std::ptrdiff_t k) const {
    return k >= 0 ? back_[static_cast<std::size_t>(k)] : front_[static_cast<std::size_t>(-k - 1)];
  }
  void push_back(const T& value) { back_.push_back(value); }
  void push_front(const T& value) { front_.push_back(value); }
  // Appends `values` in order at the end; they may be entries of this log.
  void append(std::span<const T> values) { back_.append(values); }
  // Drops the entries outside [first, last) that can go without moving any (those below `first`,
  // those from `last` on and at or above 0); whether the window is the whole log now (it is
  // unless first > 0 or last < 0). Precondition: begin() <= first <= last <= end().
  bool keep_only(std::ptrdiff_t first, std::ptrdiff_t last) {
    front_.truncate(static_cast<std::size_t>(std::max<std::ptrdiff_t>(-first, 0)));
    back_.truncate(static_cast<std::size_t>(std::max<std::ptrdiff_t>(last, 0)));
    return first <= 0 && last >= 0;
  }

  // The `count` entries from `first` on as stretches in order, those below 0 through a small
  // buffer (they are kept in the other order); `visit` may grow this log at either end.
  template <class Visit>
  void for_each_stretch(std::ptrdiff_t first, std::size_t count, Visit&& visit) const {
    if (first < 0) {
      constexpr std::size_t kBatch = 256;
      std::array<T, kBatch> batch;
      while (count > 0 && first < 0) {
        const std::size_t take = std::min({count, kBatch, static_cast<std::size_t>(-first)});
        for (std::size_t k = 0; k < take; ++k)
          batch[k] = front_[static_cast<std::size_t>(-first - 1) - k];
        visit(std::span<const T>(batch.data(), take));
        first += static_cast<std::ptrdiff_t>(take);
        count -= take;
      }
    }
    if (count > 0) back_.for_each_stretch_from(static_cast<std::size_t>(first), count, visit);
  }

 private:
  ChunkedLog<T, ChunkBits> back_;
  ChunkedLog<T, ChunkBits> front_;  // entry -1 - k at k
};

}  // namespace bq::support
