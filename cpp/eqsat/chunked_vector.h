#pragma once
// A sequence that grows by chunks of a fixed number of elements: growing allocates one chunk
// and never moves what is held. A term DAG of millions of terms in one vector would copy
// hundreds of megabytes at each doubling, a pause of a third of a second with nothing polled
// for a stop request, and for that moment hold both copies.

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace eqsat {

template <class T, std::size_t kChunkBits = 12>
class ChunkedVector {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const T& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & kMask]; }
  T& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & kMask]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("ChunkedVector::at");
    return (*this)[i];
  }

  void push_back(T value) {
    if ((size_ >> kChunkBits) == chunks_.size()) chunks_.emplace_back();
    std::vector<T>& chunk = chunks_.back();
    // A chunk holds its full size from its first element on (a copied chunk holds only its
    // elements), so it is never reallocated with more than a chunk in it.
    if (chunk.size() == chunk.capacity()) chunk.reserve(kChunk);
    chunk.push_back(std::move(value));
    ++size_;
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kMask = kChunk - 1;
  std::vector<std::vector<T>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace eqsat
