// The naming scope of printed function values: each parameter shown while a body is printed
// gets a display name unique among the names in scope ("x", then "x_    1", ...), and each
// fresh variable an identifier never handed out before by this scope. Copies are independent.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/interner.h"

namespace bq::values {

struct FreshName {
  std::uint64_t id = 0;
  support::Symbol display;
};

class FreshNameScope {
 public:
  // Binds `name` for the body about to be printed.
  FreshName push(support::Symbol name);
  // Unbinds the latest name; nothing when none is bound.
  void pop();

 private:
  std::vector<std::pair<support::Symbol, support::Symbol>> bindings_;
  std::unordered_map<support::Symbol, std::uint64_t> live_;
  std::uint64_t next_id_ = 0;
};

}  // namespace bq::values
