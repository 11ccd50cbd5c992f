// Wall-clock times of the phases of one long operation (a problem compilation), written to
// standard error as one line when the environment variable BQ_PHASE_TIMES is set. Benchmarks
// read that line; without the variable every call costs one branch.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

namespace bq::support {

class PhaseTimes {
 public:
  // `what` names the operation in the line written by `report`.
  explicit PhaseTimes(std::string_view what);

  // Ends the current phase under `name` and starts the next one.
  void mark(std::string_view name);
  // The phases of another clock, whose work ran beside this one's, after this one's so far.
  void append(const PhaseTimes& other);
  // Writes "<what>: <phase> <seconds> s, ..." to standard error.
  void report() const;

  static bool enabled();

 private:
  using Clock = std::chrono::steady_clock;
  struct Phase {
    std::string_view name;
    double seconds;
  };
  std::string_view what_;
  bool enabled_;
  Clock::time_point last_{};
  std::vector<Phase> phases_;
};

// The phase clock of the compilation running on this thread, or null; lets the layers a
// compilation passes through mark their phases without threading a clock through every call.
PhaseTimes* current_phase_times();

// Makes `clock` the current one for its lifetime.
class CurrentPhaseTimes {
 public:
  explicit CurrentPhaseTimes(PhaseTimes& clock);
  ~CurrentPhaseTimes();
  CurrentPhaseTimes(const CurrentPhaseTimes&) = delete;
  CurrentPhaseTimes& operator=(const CurrentPhaseTimes&) = delete;

 private:
  PhaseTimes* previous_;
};

// Marks a phase of the current clock, if there is one.
void mark_phase(std::string_view name);

}  // namespace bq::support
