#include "compiler/state/lazy_value.h"

#include "support/forced_unwind.h"
#include "support/internal_error.h"

namespace bq::compiler {

bool LazyValue::is_evaluated() const {
  std::lock_guard guard(lock_);
  return result_.has_value();
}

const values::Value& LazyValue::force() const {
  Initialiser initialiser;
  {
    std::lock_guard guard(lock_);
    if (result_) return *result_;
    support::check_invariant(!running_, "a named value was used while it was being computed");
    support::check_invariant(initialiser_.has_value(), "a named value lost its initialiser");
    initialiser = std::move(*initialiser_);
    initialiser_.reset();
    running_ = true;
  }
  // Outside the lock: the definition may force other named values.
  std::optional<values::Value> value;
  try {
    value.emplace(initialiser());
  } catch (...) {
    support::rethrow_forced_unwind();
    // Stopped, not failed (an interrupt, an allocation): the next use computes it again.
    std::lock_guard guard(lock_);
    initialiser_ = std::move(initialiser);
    running_ = false;
    throw;
  }
  std::lock_guard guard(lock_);
  running_ = false;
  result_ = std::move(*value);
  return *result_;
}

}  // namespace bq::compiler
