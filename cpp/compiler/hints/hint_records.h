// What a detected hint's records must say about the compiled constraints they name. Detection
// works on the symbolic model; the data can still make a hinted constraint something else (an
// empty sum, a variable fixed or named twice, a big-M coefficient of 0), so each record is
// read from, or checked against, the compiled constraints themselves: a one-hot set or the
// binaries of an SOS1 hint are their constraint's side (ommx/side_records.h), and big-M
// constraints are checked here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ommx/messages.h"

namespace bq::compiler {

// Strictly ascending ids (all a family's instances give) cannot repeat.
bool is_ascending(std::span<const std::uint64_t> ids);

// The compiled constraints, sorted by id, looked up mostly in ascending order of ids.
class CompiledConstraints {
 public:
  explicit CompiledConstraints(std::span<const ommx::v1::Constraint> sorted) : all_(sorted) {}
  const ommx::v1::Constraint* find(std::uint64_t id);

 private:
  std::span<const ommx::v1::Constraint> all_;
  std::size_t next_ = 0;  // where the last lookup ended
};

// Whether the big-M constraints make the variables an SOS1 set over the binaries (ascending,
// at most one of them 1): each constraint a·v − b·z ≤ 0 (a, b > 0) for a variable v of the set
// and a binary z, every variable tied, and no two variables tied to one binary alone.
bool big_m_ties_hold(CompiledConstraints& constraints, std::span<const std::uint64_t> binaries,
                     std::span<const std::uint64_t> variables,
                     std::span<const std::uint64_t> big_m_ids);

}  // namespace bq::compiler
