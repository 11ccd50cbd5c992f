// One frame of a lambda's body, reused from one argument to the next while no value made from
// it holds it (a lambda or a lazy container made by the body keeps the frame it saw, so the
// next argument then gets a fresh one). Arguments made of integers (a range's element, a
// product's tuple, an array index) are written into its slots in place, as the pattern would
// bind them, without making the argument's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "evaluation/eval_context.h"
#include "typing/evidence/pattern_dict.h"

namespace bq::evaluation {

// Where the pattern puts each integer of an argument made of `count` integers (one integer, or
// a tuple of them when `tuple`): the slot of the variable it binds, or none for a discarded
// one. Nothing when the pattern does not take them one to a variable.
using IntegerSlots = std::vector<std::optional<std::size_t>>;
std::optional<IntegerSlots> integer_slots(const typing::PatternDict& pattern, std::uint64_t arity,
                                          std::size_t count, bool tuple);

class ReusedFrame {
 public:
  ReusedFrame(std::uint64_t arity, EvalEnv parent) : arity_(arity), parent_(std::move(parent)) {}

  // The frame for the next argument, its values as the last one left them.
  EvalFrame& next() {
    if (!frame_ || frame_.use_count() > 2) {
      frame_ = std::make_shared<EvalFrame>(
          EvalFrame{std::vector<values::Value>(arity_, values::integer_value(0)), parent_});
      env_ = frame_;
    } else {
      frame_->shared_values.reset();  // kept for the argument before
    }
    return *frame_;
  }
  // The frame holding the integers of an argument at the slots given.
  const EvalEnv& with_integers(const IntegerSlots& slots, std::span<const std::int64_t> integers);
  // The frame as the body reads it.
  const EvalEnv& env() const { return env_; }

 private:
  std::uint64_t arity_;
  EvalEnv parent_;
  std::shared_ptr<EvalFrame> frame_;
  EvalEnv env_;
};

}  // namespace bq::evaluation
