#pragma once
// The runner's limits and counters: the budgets of the current command (rows visited by joins,
// memory), the iterations and per-rule match counts of the current run-schedule command, the
// matching mode, and the first limit reached by a part that cannot return an error itself.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/internal/values.h"

namespace eqsat {

class Runner {
 public:
  const RunLimits& limits() const { return limits_; }
  void set_limits(const RunLimits& limits) { limits_ = limits; }
  bool naive() const { return naive_; }
  void set_naive(bool naive) { naive_ = naive; }

  // Starts the budgets of a command (or an API call that works like one); `activity` names it
  // in limit messages ("run stopped: …").
  void begin(const char* activity) {
    work_ = 0;
    stopped_.reset();
    activity_ = activity;
  }
  const char* activity() const { return activity_; }
  // The error of a limit reached in the current command.
  Error reached(const char* name, uint64_t limit, bool bytes = false) const;

  void set_interrupt_check(bool (*check)()) { interrupt_check_ = check; }
  void set_leftover_release(EGraph::LeftoverRelease release) { leftover_release_ = release; }
  // Hands `values` to the leftover release when the current command was stopped by the
  // interrupt check (the user waits for the stop); otherwise they die where they are.
  template <class... T>
  void release_if_interrupted(T&&... values) noexcept {
    if (leftover_release_ == nullptr || !stopped_ || stopped_->kind != Error::Kind::Interrupted)
      return;
    struct Held final : EGraph::Leftover {
      explicit Held(T&&... v) : held(std::move(v)...) {}
      std::tuple<std::decay_t<T>...> held;
    };
    std::unique_ptr<EGraph::Leftover> leftover;
    try {
      leftover = std::make_unique<Held>(std::move(values)...);
    } catch (const std::bad_alloc&) {  // the values die where they are
      return;
    }
    leftover_release_(std::move(leftover));
  }
  // Asks the interrupt check; true (and the stop recorded) when it says to stop.
  bool interrupted() {
    if (interrupt_check_ == nullptr || !interrupt_check_()) return false;
    record(make_error(Error::Kind::Interrupted, std::string(activity_) + " stopped: interrupted"));
    return true;
  }
  // The same, once every 256 calls: for loops whose steps are small. Some are not (a command
  // that inserts a constraint's row takes tens of microseconds), and the check is a call and
  // a load: every 4096 such steps answered Ctrl-C a tenth of a second late.
  bool interrupted_now_and_then() {
    if (++ticks_ % 256 != 0) [[likely]]
      return false;
    return interrupted();
  }

  // A join visits one row; false (and the limit recorded) once past the match limit or when
  // the interrupt check asks to stop.
  bool charge_row() {
    if (++work_ > limits_.matches) {
      record(reached("match", limits_.matches));
      return false;
    }
    return !interrupted_now_and_then();
  }
  // Whether `bytes` in use exceed the memory limit; records the limit when they do.
  bool over_memory(uint64_t bytes) {
    if (bytes <= limits_.memory) return false;
    record(reached("memory", limits_.memory, true));
    return true;
  }
  void record(Error e) {
    if (!stopped_) stopped_ = std::move(e);
  }
  const std::optional<Error>& stopped() const { return stopped_; }

  // A run-schedule command: iterations against the limit, and matches per rule for the report.
  void begin_run(size_t rules) {
    iterations_ = 0;
    rule_matches_.assign(rules, 0);
  }
  bool next_iteration() { return ++iterations_ <= limits_.iterations; }
  void count_matches(uint32_t rule, uint64_t n) {
    if (rule_matches_.size() <= rule) rule_matches_.resize(rule + 1, 0);
    rule_matches_[rule] += n;
  }
  const std::vector<uint64_t>& rule_matches() const { return rule_matches_; }

 private:
  RunLimits limits_;
  bool naive_ = false;
  uint64_t work_ = 0;
  const char* activity_ = "command";
  bool (*interrupt_check_)() = nullptr;
  EGraph::LeftoverRelease leftover_release_ = nullptr;
  uint64_t ticks_ = 0;
  std::optional<Error> stopped_;
  uint64_t iterations_ = 0;
  std::vector<uint64_t> rule_matches_;
};

}  // namespace eqsat
