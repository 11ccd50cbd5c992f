#include "constraint_detection/background_detection.h"

#include <chrono>
#include <functional>
#include <utility>

#include "support/background_release.h"
#include "support/forced_unwind.h"
#include "support/helper_thread.h"
#include "support/interrupt.h"
#include "support/nesting_too_deep.h"

namespace bq::constraint_detection {

namespace {

// The run with its hints decoded. A model nested deeper than the run's traversals reach (their
// frames are heavier than the compile's) is no fault of the model's: the run gives up, and the
// compile goes on without hints, as it does without detection.
DetectionResult<HintSequence> detected_or_given_up(const model::Problem& problem,
                                                   const DetectionOptions& options,
                                                   model::SharedRepeatedFlags* repeats) {
  try {
    DetectionResult<HintSequence> result = detect_constraint_hints(problem, options, repeats);
    if (result) (void)result->rows()->decoded();
    return result;
  } catch (const support::NestingTooDeep& too_deep) {
    return std::unexpected(wrap_egraph_error(
        egraph::ConversionError{egraph::ConversionError::EgglogError{too_deep.what()}}));
  }
}

}  // namespace

BackgroundDetection::BackgroundDetection(const model::Problem& problem, DetectionOptions options,
                                         DetectionMemo* memo,
                                         std::shared_ptr<model::SharedRepeatedFlags> repeats)
    : problem_(problem), options_(std::move(options)), memo_(memo), repeats_(std::move(repeats)) {
  if (memo_ != nullptr && memo_->rows && memo_->options == options_) {
    result_ = HintSequence(memo_->rows);
    return;
  }
  handed_ = support::hand_to_helper_thread([this] {
    {
      const support::HelperPolls polls(stopped_);
      const support::CurrentPhaseTimes clock(phases_);
      try {
        // Decoded here, beside the compile, rather than when the compile takes them.
        result_ = detected_or_given_up(problem_, options_, repeats_.get());
      } catch (...) {  // an interrupt, a broken invariant, memory: handed on by take()
        support::rethrow_forced_unwind();
        thrown_ = std::current_exception();
      }
    }
    std::function<void()> next;
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
      next = std::move(next_);
      finished_.notify_one();
    }
    // Past the lock the object may be gone (the waiting thread may drop it right after), but
    // for the work that follows the run, whose owner keeps it until that work has ended.
    if (next) next();
  });
  started_ = handed_.handed();
}

bool BackgroundDetection::then(std::function<void()> next) {
  const std::lock_guard lock(mutex_);
  if (!started_ || done_) return false;
  next_ = std::move(next);
  return true;
}

bool BackgroundDetection::take_back() noexcept {
  const std::lock_guard lock(mutex_);
  if (!started_ || done_ || !handed_.take_back()) return false;
  started_ = false;
  next_ = nullptr;
  return true;
}

void BackgroundDetection::stop() noexcept {
  const std::lock_guard lock(mutex_);
  if (!started_ || done_ || stopping_) return;
  stopping_ = true;
  stopped_.store(true, std::memory_order_release);
  support::stop_helper();
}

BackgroundDetection::~BackgroundDetection() {
  stop();
  if (started_) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
    if (stopping_) support::helper_stopped();
  }
  // Rows never taken (the compile stopped or failed before it asked for them) are the run's
  // whole output: on a large model they take longer to free than an interrupt may wait.
  if (result_ && *result_) support::release_in_background(**result_);
}

DetectionResult<HintSequence> BackgroundDetection::take() {
  {
    // No helper has come round to the run yet (each waiting for a processor): it runs here.
    const std::lock_guard lock(mutex_);
    if (started_ && !done_ && !next_ && handed_.take_back()) started_ = false;
  }
  if (started_) {
    std::unique_lock lock(mutex_);
    // Ctrl-C is this thread's to notice: it polls while it waits.
    while (!finished_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      lock.unlock();
      support::poll_interrupt();
      lock.lock();
    }
    lock.unlock();
    if (support::PhaseTimes* clock = support::current_phase_times()) clock->append(phases_);
  } else if (!result_ && !thrown_) {
    result_ =
        detected_or_given_up(problem_, options_, repeats_.get());  // no helper thread to be had
  }
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  DetectionResult<HintSequence> result = std::move(*result_);
  result_.reset();
  if (result && memo_ != nullptr && memo_->rows != result->rows()) {
    memo_->options = options_;
    memo_->rows = result->rows();
  }
  return result;
}

}  // namespace bq::constraint_detection
