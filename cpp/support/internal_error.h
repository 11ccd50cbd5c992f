// The one exception type for broken internal invariants (never for bad user input, which
// gets a proper diagnostic). It carries the fixed text given by the caller; the binding
// layer turns it into the package's panic exception.
#pragma once

#include <stdexcept>
#include <string>

namespace bq::support {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& message) : std::logic_error(message) {}
  explicit InternalError(const char* message) : std::logic_error(message) {}
};

// Throws InternalError with `message`; marked cold so call sites on hot paths stay lean.
[[noreturn, gnu::cold]] void throw_internal_error(const std::string& message);

// Checks an invariant: throws InternalError with `message` when `condition` is false. Always
// inlined: out of line, the call cost more than the test on paths that check every node.
[[gnu::always_inline]] inline void check_invariant(bool condition, const char* message) {
  if (!condition) [[unlikely]]
    throw_internal_error(message);
}

}  // namespace bq::support
