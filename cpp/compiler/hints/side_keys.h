// The constraints that have a side record of a kind, one bit for each constraint id and kind: a
// hint per row of a Python loop adds 10^5 of them one by one, which a hash set paid a node and a
// probe for. Compiled constraint ids are dense from 0, so the bits grow to the largest id met.
#pragma once

#include <cstdint>
#include <vector>

namespace bq::compiler {

class SideKeys {
 public:
  // `kind`: 0 or 1. False when it was held already.
  bool insert(std::uint64_t id, unsigned kind);
  bool contains(std::uint64_t id, unsigned kind) const;
  // Whether the kind is held for an id in [first, end).
  bool any(unsigned kind, std::uint64_t first, std::uint64_t end) const;
  bool empty() const { return held_ == 0; }

 private:
  std::vector<std::uint64_t> words_;  // bit 2 * id + kind
  std::uint64_t held_ = 0;
};

}  // namespace bq::compiler
