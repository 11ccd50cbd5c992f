// Small constraint families of one compile whose instances are taken at once. A family defined
// for each row in a Python loop has too few instances for parts of its own, so a thousand of
// them would each run on the compiling thread in turn; each is evaluated up to its steps as
// usual (its domain, its lowered body, the steps its sides compile at a first block), and the
// running of the steps over its elements is left here, to run on the helper threads while the
// compiling thread evaluates the next families (support/streamed_items.h). Each family's
// instances go into its own sink, so the families stay apart; what a family's steps give up on
// is then evaluated on the compiling thread, family after family, which also keeps the order
// of their failures.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "support/streamed_items.h"
#include "values/value.h"

namespace bq::evaluation {

class FamilyBatch {
 public:
  // One family's work left to the batch. `run` takes its instances on any thread, at once with
  // the other families' runs and the compiling thread's work, writing only what is the
  // family's own (its sink, the copies of its steps it makes and frees there), and reading
  // only what nothing changes meanwhile; `rest`, on the compiling thread once every run has
  // ended, takes what the run left and gives the family's failure. The family dies with the
  // batch, on the compiling thread that made it.
  struct Family {
    std::function<void()> run;
    std::function<values::EvalResult<void>()> rest;
  };

  // Whether a family of `elements` elements is worth leaving to a batch: too short to be run
  // in parts of its own, long enough to pay for what batching it costs the compiling thread,
  // and helper threads to be had.
  static bool takes(std::size_t elements);

  FamilyBatch();

  // The family's run may start at once.
  void add(Family family, std::size_t elements);
  std::size_t size() const { return rests_.size(); }
  // Whether the families kept are enough to be taken now: enough elements for every thread,
  // and a bound on what their evaluations hold meanwhile.
  bool full() const;

  // Of a take: the families [0, done) took their instances; family `done` failed with `error`
  // (none when every family took them).
  struct Outcome {
    std::size_t done = 0;
    std::optional<values::EvalError> error;
  };
  // Waits for every family's `run` (running those not started yet), then runs each `rest` in
  // order up to the first that fails. The batch is left empty.
  Outcome take();

 private:
  support::StreamedItems runs_;
  std::vector<std::function<values::EvalResult<void>()>> rests_;
  std::size_t elements_ = 0;
};

}  // namespace bq::evaluation
