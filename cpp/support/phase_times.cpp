/*
 * Splits the time of a piece of work into named phases, each running from the previous mark to its
 * own, and prints them as one line on stderr. A thread-local pointer lets mark_phase() reach the
 * innermost clock set on its thread, and does nothing when there is none. When timing is off,
 * marks and reports return at once.
 */
#include "support/phase_times.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bq::support {

namespace {
thread_local PhaseTimes* current = nullptr;
}  // namespace

bool PhaseTimes::enabled() {
  // Read once, at the first call; later changes to the variable have no effect.
  static const bool on = [] {
    const char* value = std::getenv("BQ_PHASE_TIMES");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
  }();
  return on;
}

PhaseTimes::PhaseTimes(std::string_view what) : what_(what), enabled_(enabled()) {
  if (enabled_) last_ = Clock::now();
}

void PhaseTimes::mark(std::string_view name) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  phases_.push_back({name, std::chrono::duration<double>(now - last_).count()});
  last_ = now;
}

void PhaseTimes::append(const PhaseTimes& other) {
  // last_ stays put, so the next mark still counts from this clock's own last one.
  if (enabled_) phases_.insert(phases_.end(), other.phases_.begin(), other.phases_.end());
}

void PhaseTimes::report() const {
  if (!enabled_) return;
  std::string line(what_);
  line += ':';
  for (std::size_t k = 0; k < phases_.size(); ++k) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.4f s", phases_[k].seconds);
    line += k == 0 ? " " : ", ";
    line += phases_[k].name;
    line += seconds;
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

PhaseTimes* current_phase_times() { return current; }

// Restoring the previous clock allows nesting, provided scopes end in reverse order.
CurrentPhaseTimes::CurrentPhaseTimes(PhaseTimes& clock) : previous_(current) { current = &clock; }
CurrentPhaseTimes::~CurrentPhaseTimes() { current = previous_; }

void mark_phase(std::string_view name) {
  if (current != nullptr) current->mark(name);
}

}  // namespace bq::support
