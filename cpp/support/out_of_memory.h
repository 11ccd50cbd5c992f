// An allocation that failed inside steps of the user's model. A failed allocation unwinds as
// std::bad_alloc; a step that names a part of the model (an objective, a constraint, an
// expression) adds its traceback line as the exception passes, so that the MemoryError the user
// sees says where the model ran out, as every other compile error does.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace bq::support {

//
// A step that refuses to build what would pass a budget of its own (a function of decision
// variables far bigger than the model that builds it) throws one with `message` saying so.
struct OutOfMemory : std::bad_alloc {
  // What was refused, for the MemoryError's text; empty for a failed allocation.
  std::string message;
  // Rendered traceback lines ("    while evaluating ..."), innermost first.
  std::vector<std::string> steps;
  const char* what() const noexcept override {
    return message.empty() ? "out of memory" : message.c_str();
  }
};

// Throws OutOfMemory saying that `bytes` could not be had for `purpose` (a phrase such as
// "the encoded instance"): for the sites that reserve large blocks, whose failure is otherwise
// a MemoryError without a word. Without memory for the text, a plain OutOfMemory.
[[noreturn]] void throw_allocation_failure(std::size_t bytes, std::string_view purpose);

// The text of that failure, for a MemoryError raised without unwinding (bad_alloc without
// memory for it).
std::string allocation_failure_text(std::size_t bytes, std::string_view purpose);

// Call inside a handler of std::bad_alloc: rethrows the failure as OutOfMemory (its steps
// kept) whose text, when it has none, says that an allocation failed while `operation`
// ("compiling the instance").
[[noreturn]] void rethrow_out_of_memory_in_operation(std::string_view operation);

// The text of a failed allocation that says nothing of itself, where no operation is named.
inline constexpr const char* kAllocationFailed = "out of memory: an allocation failed";

// Call inside a handler of std::bad_alloc: rethrows the failure as OutOfMemory with `step`
// added (the same exception when it is one already). An empty step, or one that cannot be
// recorded, is left out, never turning the failure into another one.
[[noreturn]] void rethrow_out_of_memory_with_step(std::string&& step);

}  // namespace bq::support
