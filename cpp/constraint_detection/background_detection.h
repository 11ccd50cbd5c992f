// A detection run on the helper thread (support/helper_thread.h), beside the compile that needs
// its hints. Detection reads the symbolic model only, while the compile of the objective and
// the constraints reads the data as well: the two go on at once, and the compile waits for the
// hints only when it reaches them. The run touches nothing of the interpreter: its polls leave
// Ctrl-C to the compiling thread (support::HelperPolls), which polls while it waits and stops
// the run when it stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "constraint_detection/detection_run.h"
#include "support/helper_thread.h"
#include "support/phase_times.h"

namespace bq::constraint_detection {

class BackgroundDetection {
 public:
  // Starts the run, unless `memo` (may be null) holds one with these options; the problem must
  // outlive this object, unchanged. `repeats` (may be null): which definitions repeat an earlier
  // one, asked by the compile beside the run too.
  BackgroundDetection(const model::Problem& problem, DetectionOptions options, DetectionMemo* memo,
                      std::shared_ptr<model::SharedRepeatedFlags> repeats = nullptr);
  // A run still going is stopped and waited for.
  ~BackgroundDetection();
  BackgroundDetection(const BackgroundDetection&) = delete;
  BackgroundDetection& operator=(const BackgroundDetection&) = delete;

  // The run's hints, once: waits for it (polling for Ctrl-C on this thread), keeps it in the
  // memo, adds its phases to this thread's clock, and hands on what it threw. A run the helper
  // thread could not take, or had not started yet, runs here.
  DetectionResult<HintSequence> take();
  // Has `next` run on the run's own thread right after the run, when it has not ended there
  // yet: one thread goes on with the work that needs the hints rather than another woken for
  // it (on a loaded machine each wake may wait milliseconds for a processor). False when the
  // run has ended or runs on no helper: the caller runs `next` its own way. `next` must not
  // throw; whoever set it keeps this object until it has run.
  bool then(std::function<void()> next);
  // Drops the run, and `next` with it, when no helper has started it yet: take() then runs it
  // on the calling thread. False once it has started (or ended, or never was handed).
  bool take_back() noexcept;
  // Asks a run still going to stop, without waiting for it (the destructor waits): a compile
  // that stops asks every helper at once rather than one after another.
  void stop() noexcept;

 private:
  const model::Problem& problem_;
  DetectionOptions options_;
  DetectionMemo* memo_;
  std::shared_ptr<model::SharedRepeatedFlags> repeats_;
  std::optional<DetectionResult<HintSequence>> result_;
  std::exception_ptr thrown_;
  support::PhaseTimes phases_{"detection"};  // the run's own, on its thread
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;      // under mutex_
  bool stopping_ = false;  // under mutex_: stop_helper was called for the run
  bool started_ = false;   // under mutex_ once handed: handed to the helper thread, not taken back
  support::HandedJob handed_;
  std::function<void()> next_;  // under mutex_: runs after the run, on its thread
};

}  // namespace bq::constraint_detection
