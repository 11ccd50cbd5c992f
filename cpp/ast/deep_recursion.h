// Recursion over trees of any depth. Traversals recurse once per tree level; a chain such as
// `e = e + x` built in a Python loop can be far deeper than the caller's stack allows. Each
// recursive step holds a RecursionStep; when the steps of one traversal exceed what the
// ordinary stack safely holds, the traversal is abandoned and run again, from its start, on a
// large stack of its own, on the same thread. A guarded traversal nested in another (a child
// typed through an entry point, say) that starts when two thirds of the ordinary budget are
// used does not wait for that: it goes on on the large stack from where it is, so traversals
// that pass through guarded entries on their way down are never abandoned (unwinding many
// levels and doing their work twice costs far more than the work itself).
//
// What a traversal must respect:
//  - it is free of side effects until it returns (it may be abandoned and run again), so a
//    printer that writes into a sink must write into a buffer of its own first;
//  - it lets StackBudgetExceeded pass (no catch (...) that swallows it);
//  - it does not call into the Python interpreter (it may run on a stack the interpreter
//    does not know).
//
// The budget is checked twice per step: against a number of levels, and against the frame
// address, so that large frames (debug or sanitizer builds, heavy traversals) and threads
// with small stacks cannot overflow a stack before the level count is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace bq::ast {

// The budget of a traversal moved to the large stack: the most the stack grows to and a level
// count (which also bounds the memory a runaway traversal can touch, a few hundred bytes per
// level). Whichever runs out first ends the traversal with support::NestingTooDeep. Sums
// written in a loop are chains of a million levels and more; their left spines are typed,
// lowered and evaluated in loops, and the traversals that still recurse along them stay within
// the budget. The stack starts far smaller and grows as a traversal's frames reach its floor.
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer cannot unwind an exception thrown more than 64 MiB below the top of
// a stack; the frame-address check keeps traversals within a smaller stack instead.
inline constexpr std::size_t kDeepStackBytes = std::size_t{48} << 20;
#else
inline constexpr std::size_t kDeepStackBytes = std::size_t{2} << 30;
#endif
inline constexpr std::uint32_t kDeepLevels = 1500000;

struct RecursionState {
  std::uint32_t depth = 0;
  std::uint32_t limit = 0;
  bool on_deep_stack = false;
  // The lowest frame address a step may have on the current stack (stacks grow down);
  // 0 when the stack's bounds are unknown and only the level count applies.
  std::uintptr_t stack_floor = 0;
  // Below this frame address a nested guarded traversal moves to the large stack.
  std::uintptr_t switch_floor = 0;
  // The lowest frame address a step has had on the large stack (which keeps its pages for the
  // next traversal up to a limit).
  std::uintptr_t lowest_frame = UINTPTR_MAX;
  // Steps until the next poll for Ctrl-C.
  std::uint32_t steps_to_poll = kStepsBetweenPolls;
  // Traversals of millions of nodes (hashing or comparing a typed list of 10^6 labels) poll
  // for Ctrl-C from their steps, wherever they are: every this many steps of the thread.
  static constexpr std::uint32_t kStepsBetweenPolls = 4096;
};
RecursionState& recursion_state();

// Thrown (and caught by run_guarded) when the ordinary stack budget is used up.
struct StackBudgetExceeded {};

class RecursionStep {
 public:
  RecursionStep() {
    RecursionState& s = recursion_state();
    if (--s.steps_to_poll == 0) [[unlikely]]
      poll_interrupt(s);  // before the step counts: a stop leaves the depth as it was
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (++s.depth > s.limit || frame < s.stack_floor) [[unlikely]] {
      --s.depth;
      make_room(s);
      ++s.depth;
    }
    if (frame < s.lowest_frame) s.lowest_frame = frame;
    state_ = &s;
  }
  ~RecursionStep() { --state_->depth; }
  RecursionStep(const RecursionStep&) = delete;
  RecursionStep& operator=(const RecursionStep&) = delete;

 private:
  // On the large stack, grows it so that the step fits (its floor moves down). Else throws
  // StackBudgetExceeded, or NestingTooDeep when even the large stack is used up, or
  // support::OutOfMemory when no memory is left to grow it.
  [[gnu::cold]] static void make_room(RecursionState& s);
  // Polls for Ctrl-C (support/interrupt.h); throws support::Interrupted on a stop.
  [[gnu::cold]] static void poll_interrupt(RecursionState& s);
  RecursionState* state_;
};

// Sets the stack floor for a traversal that starts on the thread's ordinary stack (the
// thread's stack bounds are read once per thread).
void enter_ordinary_stack(RecursionState& s);

// Whether fewer than `bytes` of the calling thread's stack are left below the caller's frame.
// False when the stack's bounds are unknown or the caller runs on another stack. For recursions
// that cannot move to the large stack (they call into the interpreter): a level count alone
// overflows a thread's small stack, or frames several times larger in an unoptimised build.
bool little_stack_left(std::size_t bytes);

// Runs `body(context)` on the calling thread's large stack; rethrows what it throws. The stack
// is reserved once per thread and kept at its first size; what a run grew it by, and pages far
// below its top, are given back after the run. When `may_run_again`, a body whose stack cannot
// grow where it is (the address space below it taken) is abandoned and run again from its start
// on a larger stack placed elsewhere; else that ends it with support::NestingTooDeep.
void run_on_deep_stack(void (*body)(void*), void* context, bool may_run_again);

// Whether a guarded traversal nested in a running one should go on on the large stack: two
// thirds of the ordinary stack's level or room budget are used.
inline bool ordinary_budget_mostly_used(const RecursionState& s) {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return s.depth >= s.limit / 3 * 2 || frame < s.switch_floor;
}

namespace detail {

// `may_run_again`: `f` is free of side effects until it returns (run_on_deep_stack).
template <class F>
decltype(auto) run_deep(F& f, bool may_run_again = true) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    run_on_deep_stack([](void* c) { (*static_cast<F*>(c))(); }, &f, may_run_again);
  } else {
    struct Context {
      F* f;
      std::optional<R> result;
    } context{&f, std::nullopt};
    run_on_deep_stack(
        [](void* c) {
          auto* ctx = static_cast<Context*>(c);
          ctx->result.emplace((*ctx->f)());
        },
        &context, may_run_again);
    return R(std::move(*context.result));
  }
}

}  // namespace detail

// Runs `f()`; when it is the outermost guarded traversal on this thread and runs out of the
// ordinary stack budget, runs it again on a large stack. A nested one starting late in the
// ordinary budget runs on the large stack at once.
template <class F>
decltype(auto) run_guarded(F&& f) {
  RecursionState& s = recursion_state();
  if (s.on_deep_stack) return f();
  if (s.depth != 0) {
    if (!ordinary_budget_mostly_used(s)) return f();
    return detail::run_deep(f);
  }
  enter_ordinary_stack(s);
  try {
    return f();
  } catch (const StackBudgetExceeded&) {
  }
  return detail::run_deep(f);
}

}  // namespace bq::ast
