// One constraint-detection run over a problem: an engine instance of the detection vocabulary
// with the expression-level rule programs, the problem's items and constraint definitions
// loaded, the predicate and hint rules of the requested kinds, one fixed schedule, and the
// rows of `hint_detected` read back as hints. The instance lives for the call only; the run is
// bounded by run limits, and reaching one ends the schedule as `max_iter` would: the hints
// derived so far are read back (every derived hint holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "constraint_detection/compact_sides.h"
#include "constraint_detection/detection_config.h"
#include "constraint_detection/detection_error.h"
#include "constraint_detection/detection_records.h"
#include "egraph/tree/listed_labels.h"
#include "eqsat/egraph.h"
#include "eqsat/output.h"

namespace bq::model {
struct Problem;
class SharedRepeatedFlags;
}  // namespace bq::model

namespace bq::constraint_detection {

struct DetectionOptions {
  std::optional<std::uint64_t> max_hints;  // rows of `hint_detected` read; none: all
  std::optional<std::uint64_t> max_iter;   // main-loop repetitions; none: until nothing changes
  ConstraintHintNameSet constraint_hints;
  std::uint64_t match_limit = kDefaultMatchLimit;
  std::uint64_t ban_length = kDefaultBanLength;
  // Whether the compile fixes some decision variable, which it substitutes into the compiled
  // constraints that the hints' records are read from (side_constant_term.h).
  bool variables_fixed = false;
  bool operator==(const DetectionOptions&) const = default;
};

// The list of kinds read as a set (duplicates collapse); the other fields copied.
DetectionOptions detection_options_from_config(const ConstraintDetectionConfig& config);

// The limits of a detection instance: far above what the rule programs need for models of
// any size (detection works on the symbolic model, not on the data), low enough that a run
// ends within seconds.
eqsat::RunLimits detection_run_limits();

// The main schedule's rewriting grows the e-graph faster than any budget (the algebraic rules
// add to both sides of every comparison), so it ends at its row budget rather than by itself.
// The budget follows the constraint definitions, whose rewriting is the work: a model's
// detection costs the same for any data, and a small model does not pay for a large one.
// (Every hint of the detection tests and benchmarks is found well within it.)
inline constexpr std::uint64_t kScheduleRowsPerDefinition = 25'000;
eqsat::RunLimits schedule_run_limits(std::uint64_t definitions);

// The hints of a run's rows, decoded once (`DetectedRows::decoded`).
struct DecodedHints {
  // A mutex and a flag rather than a once flag: a decoding stopped by Ctrl-C throws, and a once
  // flag left by an exception is not reliably free for the next call on every runtime.
  std::mutex mutex;
  bool done = false;  // under mutex
  std::vector<ConstraintHint> hints;
  std::vector<std::pair<std::size_t, std::size_t>> rows;  // of each hint: output and row
  // A hint that named the listed labels' stand-in otherwise than by its labels was met.
  bool unrestored = false;
  // The hints are no rows' own (they were mapped after decoding): kept as values only.
  bool kept = false;
};

// What a run read back: the rows of `hint_detected` as terms (their text not written) and the
// sides they may name.
struct DetectedRows {
  eqsat::Outputs outputs;
  CompactSides compact_sides;
  std::unique_ptr<DecodedHints> decoded_hints = std::make_unique<DecodedHints>();
  // The labels the run took as a category (listed_labels_road.h), restored in every hint read.
  std::shared_ptr<const egraph::ListedLabels> listed_labels = nullptr;

  // The hints a HintSequence over the rows gives, decoded when first asked for (by any
  // thread): a problem compiled again reads them instead of decoding its rows again.
  std::span<const ConstraintHint> decoded() const;
  // Hint k of decoded() once more as a value of its own, decoded again from its row: a copy
  // would recurse through its unions.
  ConstraintHint decoded_again(std::size_t k) const;
};

// The hints of one run, decoded one at a time as they are taken; a row that does not decode
// is skipped, and so is a hint that mentions a variable bound nowhere in it (hint_scope.h).
// The engine instance is gone.
class HintSequence {
 public:
  explicit HintSequence(std::shared_ptr<const DetectedRows> rows) : rows_(std::move(rows)) {}
  std::optional<ConstraintHint> next();
  // The work of n calls of next(), the hints dropped; how many of the n were left unskipped
  // because the sequence ended.
  std::uint64_t skip(std::uint64_t n);
  // The hint after n skipped ones; none when fewer than n + 1 are left.
  std::optional<ConstraintHint> nth(std::uint64_t n);
  // The sides the hints' variable sets may name by a leaf of their own.
  const CompactSides& compact_sides() const { return rows_->compact_sides; }
  const std::shared_ptr<const DetectedRows>& rows() const { return rows_; }

 private:
  std::shared_ptr<const DetectedRows> rows_;
  std::size_t output_ = 0;
  std::size_t row_ = 0;
};

// The rows a run found in a problem, with the options it ran with. They follow from the
// symbolic model and the options alone, so the same problem compiled again with other data
// reads them back instead of running detection again. Whoever keeps one with a problem
// drops it whenever the problem may change.
struct DetectionMemo {
  DetectionOptions options;
  std::shared_ptr<const DetectedRows> rows;  // none: nothing kept
};

// A compile runs it beside its own work and reads a memo first (background_detection.h), and
// shares with it which definitions repeat an earlier one (`repeats`, may be null).
DetectionResult<HintSequence> detect_constraint_hints(
    const model::Problem& problem, const DetectionOptions& options,
    model::SharedRepeatedFlags* repeats = nullptr);

// The hint of one printed row: a call of `hint_detected` with one argument that decodes; none
// for anything else.
std::optional<ConstraintHint> hint_of_row(const eqsat::TermDag& dag, eqsat::TermId row);

// The instance a run starts from, with the vocabulary, the expression-level programs, the
// detection tables, the predicates and the rules of `kinds` (all that needs no problem): a
// copy of one prepared per process and set of kinds.
DetectionResult<eqsat::EGraph> new_detection_instance(ConstraintHintNameSet kinds);

}  // namespace bq::constraint_detection
