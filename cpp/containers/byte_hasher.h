// A streaming hasher fed bytes and native 8-byte integers, for the whole-value hashes of the
// containers: equal values feed equal bytes, so they hash alike whatever their producers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/hash.h"

namespace bq::containers {

class ByteHasher {
 public:
  explicit ByteHasher(std::uint64_t key = 0x243F6A8885A308D3u) : state_(key) {}

  void write(std::string_view bytes) {
    for (char c : bytes) write_u8(static_cast<std::uint8_t>(c));
  }
  void write_u8(std::uint8_t byte) {
    pending_ |= static_cast<std::uint64_t>(byte) << (8 * fill_);
    ++total_;
    if (++fill_ == 8) flush();
  }
  void write_u64(std::uint64_t word) {
    if (fill_ == 0) {
      pending_ = word;
      total_ += 8;
      flush();
      return;
    }
    unsigned char bytes[8];
    std::memcpy(bytes, &word, 8);
    for (unsigned char b : bytes) write_u8(b);
  }
  std::uint64_t finish() const { return support::mix64(state_ ^ pending_ ^ (total_ << 56)); }

 private:
  void flush() {
    state_ = support::mix64(state_ ^ pending_) + 0x9E3779B97F4A7C15u;
    pending_ = 0;
    fill_ = 0;
  }
  std::uint64_t state_;
  std::uint64_t pending_ = 0;
  unsigned fill_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace bq::containers
