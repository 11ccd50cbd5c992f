// A named expression's value, computed on first use and kept: the initialiser runs once to
// completion, and a failure is kept as an `Error` value, so every later use sees the same
// failure. An initialiser stopped by an exception (an interrupt) runs again on the next use.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "support/interner.h"
#include "values/value.h"

namespace bq::compiler {

class LazyValue {
 public:
  using Initialiser = std::function<values::Value()>;

  explicit LazyValue(Initialiser initialiser) : initialiser_(std::move(initialiser)) {}
  LazyValue(const LazyValue&) = delete;
  LazyValue& operator=(const LazyValue&) = delete;

  // The value, computing it the first time. Forcing a value from inside its own initialiser
  // is a broken invariant (construction rejects cyclic definitions).
  const values::Value& force() const;
  bool is_evaluated() const;

 private:
  mutable std::mutex lock_;  // guards the initialiser slot
  mutable std::optional<Initialiser> initialiser_;
  mutable std::optional<values::Value> result_;
  mutable bool running_ = false;
};

using NamedValueTable = std::unordered_map<support::Symbol, std::shared_ptr<const LazyValue>>;

}  // namespace bq::compiler
