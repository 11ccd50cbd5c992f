// Compiler steps as the MemoryError of an allocation failing inside them shows them: a step
// that pushes its call-stack item onto an error it lets pass adds the same item's traceback
// line to a failed allocation (support/out_of_memory.h), so both read alike.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "diagnostics/records/compiler_call_stack.h"
#include "support/out_of_memory.h"
#include "support/text_budget.h"

namespace bq::diagnostics {

// The item's traceback line.
std::string compiler_step_line(const CompilerCallStackItem& item);

// Call inside a handler of std::bad_alloc: rethrows it with the line of the step `make_item()`
// names added (support::rethrow_out_of_memory_with_step). A step whose line cannot be written
// (no memory, or a text past its bound: a problem of shared sub-expressions) adds none.
template <class MakeItem>
[[noreturn]] void rethrow_out_of_memory_in(const MakeItem& make_item) {
  std::string line;
  try {
    line = compiler_step_line(make_item());
  } catch (const std::bad_alloc&) {
  } catch (const support::TextTooLong&) {
  }
  support::rethrow_out_of_memory_with_step(std::move(line));
}

// Runs `compute` (returning an expected with a CompilerError) as the step `make_item()` names:
// its error gets the item, a failed allocation inside it the item's line.
template <class Compute, class MakeItem>
auto within_compiler_step(Compute&& compute, const MakeItem& make_item) -> decltype(compute()) {
  try {
    auto result = compute();
    if (!result) result.error().push_item(make_item());
    return result;
  } catch (const std::bad_alloc&) {
    rethrow_out_of_memory_in(make_item);
  }
}

}  // namespace bq::diagnostics
