// What a detected hint's records must say about the compiled constraints they name. Detection
// works on the symbolic model; the data can still make a hinted constraint something else (an
// empty sum, a variable fixed or named twice, a big-M coefficient of 0), so each record is
// read from, or checked against, the compiled constraints themselves: a one-hot set or the
// binaries of an SOS1 hint are their constraint's side (ommx/side_records.h), and big-M
// constraints are checked here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ommx/messages.h"

namespace bq::compiler {

// Strictly ascending ids (all a family's instances give) cannot repeat.
bool is_ascending(std::span<const std::uint64_t> ids);

// The compiled constraints, looked up mostly in ascending order of ids: messages sorted by id,
// and sources (each ascending), whose constraints are made messages (id, equality and function)
// when looked up; a constraint found in a source stays valid until the next lookup.
class CompiledConstraints {
 public:
  explicit CompiledConstraints(
      std::span<const ommx::v1::Constraint> sorted,
      std::span<const std::shared_ptr<const ommx::v1::ConstraintSource>> sources = {});
  const ommx::v1::Constraint* find(std::uint64_t id);
  // The equality, linear terms and constant of constraint `id`, read in place where its source
  // holds them (valid until the next lookup); none when there is no such constraint or its
  // function is not linear.
  std::optional<ommx::v1::LinearParts> linear(std::uint64_t id);
  // Whether there is constraint `id`, found as linear_term_count finds it.
  bool holds(std::uint64_t id);
  // The number of linear terms of constraint `id` (0 for another function), without making a
  // message of a source that holds its terms; none when there is no such constraint.
  std::optional<std::size_t> linear_term_count(std::uint64_t id);
  // The linear terms of constraints [first, end) when one source holds them all (a family's),
  // one after the other; none otherwise.
  std::optional<std::size_t> source_run_terms(std::uint64_t first, std::uint64_t end);
  // Whether one source holds every constraint [first, end), one after the other (each is then
  // one `holds` finds); false when not, whether or not each is held elsewhere.
  bool source_holds_run(std::uint64_t first, std::uint64_t end);
  // The source holding constraint `id` and its position there; none when no source holds it
  // (a listed constraint, or none).
  std::optional<std::pair<const ommx::v1::ConstraintSource*, std::size_t>> source_of(
      std::uint64_t id);

 private:
  // The source holding constraints [first, end), one after the other, and the first's position.
  std::optional<std::pair<const ommx::v1::ConstraintSource*, std::size_t>> source_of_run(
      std::uint64_t first, std::uint64_t end);
  const ommx::v1::Constraint* find_listed(std::uint64_t id);
  const ommx::v1::Constraint* find_in_sources(std::uint64_t id);
  // The source holding constraint `id` and its position there.
  std::optional<std::pair<std::size_t, std::size_t>> source_position(std::uint64_t id);
  // The position of `id` in a source, trying from where its last lookup ended first.
  std::optional<std::size_t> position_in(std::size_t source, std::uint64_t id);

  std::span<const ommx::v1::Constraint> all_;
  std::size_t next_ = 0;  // where the last lookup ended
  std::span<const std::shared_ptr<const ommx::v1::ConstraintSource>> sources_;
  // The sources with constraints by their first id: the first and last ids, the source, and the
  // largest last id up to it (sources of one compile do not interleave; others may).
  struct Range {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t source = 0;
    std::uint64_t last_so_far = 0;
  };
  std::vector<Range> ranges_;
  std::size_t range_ = 0;        // the range of the last lookup's source
  std::size_t source_ = 0;       // the source of the last lookup
  std::size_t source_next_ = 0;  // and where in it the lookup ended
  ommx::v1::Constraint made_;    // the last constraint found in a source
};

// The ids of a constraint's side set of `kind` as runs (ascending, distinct and all in
// `binaries`) when its function is such a sum, none otherwise: the set ommx::v1::side_set_ids
// gives, without a list of ids made where they follow one another.
std::optional<ommx::IdList> side_set_runs(ommx::v1::SideSetKind kind,
                                          const ommx::v1::LinearParts& constraint,
                                          const ommx::v1::IdRuns& binaries);

// Whether the big-M constraints make the variables an SOS1 set over the binaries (ascending,
// at most one of them 1): each constraint a·v − b·z ≤ 0 (a, b > 0) for a variable v of the set
// and a binary z, every variable tied, and no two variables tied to one binary alone.
bool big_m_ties_hold(CompiledConstraints& constraints, const ommx::IdList& binaries,
                     const ommx::IdList& variables, const ommx::IdList& big_m_ids);

}  // namespace bq::compiler
