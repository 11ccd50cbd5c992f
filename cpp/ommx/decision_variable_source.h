// Decision variables an instance writes from their owner while it is encoded, instead of
// holding one message each: a compiled instance may have millions of variables that differ only
// in their ids and subscripts, and building all their messages up front costs more time and
// memory than encoding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bq::ommx {
class WireWriter;
}

namespace bq::ommx::v1 {

struct DecisionVariable;

class DecisionVariableSource {
 public:
  virtual ~DecisionVariableSource() = default;

  // How many variables there are.
  virtual std::size_t size() const = 0;
  // Whether `id` is the id of one of them.
  virtual bool contains(std::uint64_t id) const = 0;
  // Whether every id from `first` to `last` (inclusive) is one of theirs; answered at once by
  // sources whose ids are one consecutive run, so a function's ids are checked by their ends.
  virtual bool contains_all(std::uint64_t first, std::uint64_t last) const {
    if (first > last) return true;
    for (std::uint64_t id = first;; ++id) {
      if (!contains(id)) return false;
      if (id == last) return true;
    }
  }
  // Makes `out` the variable at `position` (0 ≤ position < size()) of the ascending id order.
  // Every field is set: `out` is meant to be reused from one variable to the next, so its
  // strings and lists keep their room.
  virtual void fill(std::size_t position, DecisionVariable& out) const = 0;
  // Writes the variables from `position` on, as fields `field` of the message `out` is
  // writing, for as long as it can do so faster than by filling messages; returns how many it
  // wrote (none by default). The bytes are those of the filled messages, which the encoder
  // writes instead under the general-road switch (support/fast_roads.h).
  virtual std::size_t write_run(WireWriter& out, std::uint32_t field, std::size_t position) const {
    (void)out;
    (void)field;
    (void)position;
    return 0;
  }
};

// The source's variables as messages, in id order (for readers that want them all at once).
std::vector<DecisionVariable> materialize(const DecisionVariableSource& source);

}  // namespace bq::ommx::v1
