// The numbers of the elements a comparison's difference of sides names (side_constant_term.h):
// each element, a variable and its natural indices, numbered once, whatever its spelling. A
// table of its own, keyed by the words themselves, since a long sum written term by term names
// thousands of elements and a text key of each (a variable and two indices: past a short
// string's room) cost an allocation and a hash of its bytes an element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace bq::constraint_detection {

class ElementNumbers {
 public:
  // The number of the element `variable` at `indices`: the one it was given, or `next` when it
  // is new (then true beside it).
  std::pair<std::uint32_t, bool> number(std::uint32_t variable,
                                        std::span<const std::int64_t> indices, std::uint32_t next);
  // Empty again, its room kept unless it is large (which would cost its size to clear before
  // every short comparison).
  void clear();
  std::size_t size() const { return held_; }

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::uint32_t from = 0;   // its indices in keys_
    std::uint32_t count = 0;  // its indices
    std::uint32_t variable = 0;
    std::uint32_t id = 0;
    bool used = false;
  };
  std::size_t place_of(std::uint64_t hash, std::uint32_t variable,
                       std::span<const std::int64_t> indices) const;
  void grow();

  std::vector<std::int64_t> keys_;  // every element's indices, one after another
  std::vector<Entry> table_;        // open addressing, at least twice as many places as held
  std::size_t held_ = 0;
};

}  // namespace bq::constraint_detection
