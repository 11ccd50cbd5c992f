#include "support/chunked_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "support/mapped_allocator.h"

namespace bq::support {

namespace {

constexpr std::size_t kFirstChunk = 1024;
// A chunk of this size or more is given back to the system a piece of this size at a time as it
// is moved out (see move_to).
constexpr std::size_t kGivenBackPiece = std::size_t{64} << 10;

char* allocate_chunk(std::size_t capacity) { return MappedAllocator<char>().allocate(capacity); }

void free_chunk(char* data, std::size_t capacity) noexcept {
  MappedAllocator<char>().deallocate(data, capacity);
}

// The part [begin, end) of a chunk, already copied, given back to the system while the chunk is
// still held: a mapped chunk's unmapped (whole pieces, at its pages), a heap chunk's dropped.
void give_back_pages(char* chunk, std::size_t capacity, std::size_t begin, std::size_t end) {
  if (capacity >= kMappedBlockBytes) {
    unmap_block(chunk + begin, end - begin);
    return;
  }
  drop_pages(chunk, begin, end);
}

// Copies `size` bytes a piece at a time, `copy(at, length)` each piece, calling
// `give_back(begin, end)` after each whole piece with the part copied since the last call (the
// copy and the text then hold no more than a piece twice); returns where the given back part ends.
template <class Copy, class GiveBack>
std::size_t copy_giving_back(std::size_t size, Copy copy, GiveBack give_back) {
  std::size_t given_back = 0;
  for (std::size_t done = 0; done < size;) {
    const std::size_t part = std::min(kGivenBackPiece, size - done);
    copy(done, part);
    done += part;
    if (part == kGivenBackPiece) {
      give_back(given_back, done);
      given_back = done;
    }
  }
  return given_back;
}

}  // namespace

ChunkedText::ChunkedText(ChunkedText&& other) noexcept
    : chunks_(std::exchange(other.chunks_, {})),
      end_(std::exchange(other.end_, nullptr)),
      room_(std::exchange(other.room_, 0)),
      size_(std::exchange(other.size_, 0)) {}

ChunkedText& ChunkedText::operator=(ChunkedText&& other) noexcept {
  if (this != &other) {
    release();
    chunks_ = std::exchange(other.chunks_, {});
    end_ = std::exchange(other.end_, nullptr);
    room_ = std::exchange(other.room_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ChunkedText::~ChunkedText() { release(); }

void ChunkedText::release() noexcept {
  for (const Chunk& chunk : chunks_) free_chunk(chunk.data, chunk.capacity);
  chunks_.clear();
  end_ = nullptr;
  room_ = 0;
  size_ = 0;
}

void ChunkedText::close_chunk() {
  if (!chunks_.empty()) chunks_.back().size = chunks_.back().capacity - room_;
}

void ChunkedText::append_in_chunks(std::string_view text) {
  while (!text.empty()) {
    if (room_ == 0) {
      close_chunk();
      const std::size_t capacity = std::clamp(size_, kFirstChunk, kMappedBlockBytes);
      chunks_.reserve(chunks_.size() + 1);  // before the allocation, which must not leak
      char* data = allocate_chunk(capacity);
      chunks_.push_back({data, capacity, 0});
      end_ = data;
      room_ = capacity;
    }
    const std::size_t part = std::min(room_, text.size());
    std::memcpy(end_, text.data(), part);
    end_ += part;
    room_ -= part;
    size_ += part;
    text.remove_prefix(part);
  }
}

void ChunkedText::append_moving(std::string& text) {
  char* const data = text.data();
  if (text.size() < kMappedBlockBytes) {
    // Its pages kept for the next text, which would fault them in again.
    append(text);
    text.clear();
    return;
  }
  copy_giving_back(
      text.size(),
      [&](std::size_t at, std::size_t part) {
        append({data + at, part});
      },
      [&](std::size_t begin, std::size_t end) { drop_pages(data, begin, end); });
  text.clear();
}

void ChunkedText::append_giving_back(std::string& text) {
  char* const data = text.data();
  copy_giving_back(
      text.size(),
      [&](std::size_t at, std::size_t part) {
        append({data + at, part});
      },
      [&](std::size_t begin, std::size_t end) { drop_pages(data, begin, end); });
  std::string().swap(text);
}

void ChunkedText::append_chunks(ChunkedText&& other) {
  if (other.size_ == 0) return;
  if (size_ == 0) {
    *this = std::move(other);
    return;
  }
  chunks_.reserve(chunks_.size() + other.chunks_.size());  // before anything is moved
  close_chunk();
  other.close_chunk();
  chunks_.insert(chunks_.end(), other.chunks_.begin(), other.chunks_.end());
  end_ = std::exchange(other.end_, nullptr);
  room_ = std::exchange(other.room_, 0);
  size_ += std::exchange(other.size_, 0);
  other.chunks_.clear();
}

bool ChunkedText::ascii() const {
  for (std::size_t k = 0; k < chunks_.size(); ++k) {
    const Chunk& chunk = chunks_[k];
    const std::size_t used = k + 1 == chunks_.size() ? chunk.capacity - room_ : chunk.size;
    unsigned char any = 0;
    for (std::size_t i = 0; i < used; ++i) any |= static_cast<unsigned char>(chunk.data[i]);
    if (any >= 0x80) return false;
  }
  return true;
}

void ChunkedText::move_to(char* out) {
  close_chunk();
  for (Chunk& chunk : chunks_) {
    char* const data = std::exchange(chunk.data, nullptr);
    const std::size_t capacity = std::exchange(chunk.capacity, 0);
    // A large chunk is given back a piece at a time as it is copied (its resident pages, whether
    // mapped or from the heap, would otherwise stay beside their copy until the whole chunk is
    // copied).
    std::size_t given_back = 0;
    if (capacity >= kGivenBackPiece) {
      given_back = copy_giving_back(
          chunk.size,
          [&](std::size_t at, std::size_t part) { std::memcpy(out + at, data + at, part); },
          [&](std::size_t begin, std::size_t end) { give_back_pages(data, capacity, begin, end); });
    } else {
      std::memcpy(out, data, chunk.size);
    }
    out += chunk.size;
    if (capacity >= kMappedBlockBytes) {
      if (given_back < capacity) unmap_block(data + given_back, capacity - given_back);
    } else {
      free_chunk(data, capacity);
    }
  }
  chunks_.clear();
  end_ = nullptr;
  room_ = 0;
  size_ = 0;
}

std::string ChunkedText::take() {
  std::string out;
  const std::size_t size = size_;
  // The operation's own count may be the capacity made (libstdc++ 12): the size is ours.
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    move_to(data);
    return size;
  });
  return out;
}

void move_string_to(std::string& text, char* out) {
  char* const data = text.data();
  copy_giving_back(
      text.size(),
      [&](std::size_t at, std::size_t part) { std::memcpy(out + at, data + at, part); },
      [&](std::size_t begin, std::size_t end) { drop_pages(data, begin, end); });
  std::string().swap(text);
}

}  // namespace bq::support
