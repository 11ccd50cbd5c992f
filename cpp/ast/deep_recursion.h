// Recursion over trees of any depth. Traversals recurse once per tree level; a chain such as
// `e = e + x` built in a Python loop can be far deeper than the caller's stack allows. Each
// recursive step holds a RecursionStep; when the steps of one traversal exceed what the
// ordinary stack safely holds, the traversal is abandoned and run again, from its start, on a
// large stack of its own, on the same thread. Traversals must therefore be free of side
// effects until they return.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace bq::ast {

struct RecursionState {
  std::uint32_t depth = 0;
  std::uint32_t limit = 0;
  bool on_deep_stack = false;
};
RecursionState& recursion_state();

// Thrown (and caught by run_guarded) when the ordinary stack budget is used up.
struct StackBudgetExceeded {};

class RecursionStep {
 public:
  RecursionStep() {
    RecursionState& s = recursion_state();
    if (++s.depth > s.limit) [[unlikely]] {
      --s.depth;
      budget_exceeded(s);
    }
    state_ = &s;
  }
  ~RecursionStep() { --state_->depth; }
  RecursionStep(const RecursionStep&) = delete;
  RecursionStep& operator=(const RecursionStep&) = delete;

 private:
  // Throws StackBudgetExceeded, or InternalError when even the large stack is used up.
  [[noreturn]] static void budget_exceeded(const RecursionState& s);
  RecursionState* state_;
};

// Runs `body(context)` on a large separate stack of the calling thread; rethrows what it
// throws.
void run_on_deep_stack(void (*body)(void*), void* context);

// Runs `f()`; when it is the outermost guarded traversal on this thread and runs out of the
// ordinary stack budget, runs it again on a large stack.
template <class F>
decltype(auto) run_guarded(F&& f) {
  using R = std::invoke_result_t<F&>;
  if (recursion_state().depth != 0 || recursion_state().on_deep_stack) return f();
  try {
    return f();
  } catch (const StackBudgetExceeded&) {
  }
  if constexpr (std::is_void_v<R>) {
    run_on_deep_stack([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); }, &f);
  } else {
    struct Context {
      std::remove_reference_t<F>* f;
      std::optional<R> result;
    } context{&f, std::nullopt};
    run_on_deep_stack(
        [](void* c) {
          auto* ctx = static_cast<Context*>(c);
          ctx->result.emplace((*ctx->f)());
        },
        &context);
    return R(std::move(*context.result));
  }
}

}  // namespace bq::ast
