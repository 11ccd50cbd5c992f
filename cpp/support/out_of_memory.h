// An allocation that failed inside steps of the user's model. A failed allocation unwinds as
// std::bad_alloc; a step that names a part of the model (an objective, a constraint, an
// expression) adds its traceback line as the exception passes, so that the MemoryError the user
// sees says where the model ran out, as every other compile error does.
#pragma once

#include <new>
#include <string>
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

// Call inside a handler of std::bad_alloc: rethrows the failure as OutOfMemory with `step`
// added (the same exception when it is one already). An empty step, or one that cannot be
// recorded, is left out, never turning the failure into another one.
[[noreturn]] void rethrow_out_of_memory_with_step(std::string&& step);

}  // namespace bq::support
