// A stop (Ctrl-C) polled deep in a recursion that a chain built in a loop nests a few frames a
// level: each frame unwinds far slower than it runs (seconds for a million levels), so the stop
// is not thrown through them. The nearest level notes it and returns a failure, every
// enclosing level returns at once on it, and the walk's entry, which opened the scope
// (OpenStopScope), throws support::Interrupted once it is back. One thread-local scope for each
// kind of walk: `thread_local support::ReturnedStop evaluation_stop;`.
#pragma once

#include <cstdint>

#include "support/background_release.h"

namespace bq::support {

class ReturnedStop {
 public:
  bool open() const { return open_; }
  bool stopped() const { return stopped_; }
  void note() { stopped_ = true; }

  // Stopped, what a level was building dies on another thread: a chain's value of a million
  // terms takes a tenth of a second and more to free. Only the first levels to return hand
  // theirs on: the value being built is near the stop, the levels above hold their small
  // operands, and each hand-over wakes the releasing thread.
  template <class... T>
  void release(T&... values) {
    constexpr std::uint32_t kLevelsHandingOn = 16;
    if (handed_on_ < kLevelsHandingOn) {
      ++handed_on_;
      release_in_background(values...);
    }
  }

 private:
  friend class OpenStopScope;
  bool open_ = false;
  bool stopped_ = false;
  std::uint32_t handed_on_ = 0;  // values given to release() since the stop
};

// The scope of a walk entered from outside, for its duration; the enclosing scope's state
// comes back when it ends.
class OpenStopScope {
 public:
  explicit OpenStopScope(ReturnedStop& scope) : scope_(scope), outer_(scope) {
    scope_ = ReturnedStop{};
    scope_.open_ = true;
  }
  ~OpenStopScope() { scope_ = outer_; }
  OpenStopScope(const OpenStopScope&) = delete;
  OpenStopScope& operator=(const OpenStopScope&) = delete;

 private:
  ReturnedStop& scope_;
  ReturnedStop outer_;
};

}  // namespace bq::support
