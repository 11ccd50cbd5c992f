// The hashes of the builder's keys (nodes, spans, occurrences, id lists), folded a word at a
// time. Each key of a tree of 10^6 nodes is hashed once or twice, and the index that holds the
// hashes scrambles each before placing it (`HashIndex::start`), so a fold spends no mixer on
// every word: a multiply and a shift spread each word over the bits. Equal hashes compare in
// full.
#pragma once

#include <cstdint>

namespace bq::compiler_ir {

class KeyHash {
 public:
  explicit constexpr KeyHash(std::uint64_t seed) : h_(seed) {}
  constexpr KeyHash& add(std::uint64_t word) {
    h_ = (h_ ^ word) * 0x9E3779B97F4A7C15u;
    h_ ^= h_ >> 29;
    return *this;
  }
  constexpr std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_;
};

}  // namespace bq::compiler_ir
