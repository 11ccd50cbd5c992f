#include "ast/deep_recursion.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/internal_error.h"

namespace bq::ast {

namespace {

// Levels a traversal may take on the caller's stack (a few MiB); generous for real models,
// small enough for debug-build frames.
constexpr std::uint32_t kOrdinaryLevels = 1500;
// The large stack: reserved without committing memory (pages are touched only as used).
constexpr std::size_t kDeepStackBytes = std::size_t{1} << 30;
constexpr std::size_t kGuardBytes = 64 * 1024;
constexpr std::uint32_t kDeepLevels = 400000;

thread_local RecursionState state{0, kOrdinaryLevels, false};

struct DeepRun {
  void (*body)(void*);
  void* context;
  std::exception_ptr error;
  ucontext_t caller;
  ucontext_t callee;
};

thread_local DeepRun* current_run = nullptr;

// Entry of the large stack. Exceptions never cross the stack switch: they are carried back.
void deep_entry() {
  DeepRun* run = current_run;
  try {
    run->body(run->context);
  } catch (...) {
    run->error = std::current_exception();
  }
  // Returning resumes `caller` through uc_link.
}

class StackMapping {
 public:
  StackMapping() {
    void* p = mmap(nullptr, kDeepStackBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) {
      support::throw_internal_error(std::string("could not reserve a stack for a deeply nested "
                                                "expression: ") + std::strerror(errno));
    }
    base_ = p;
    mprotect(base_, kGuardBytes, PROT_NONE);  // overflow faults instead of corrupting memory
  }
  ~StackMapping() { munmap(base_, kDeepStackBytes); }
  StackMapping(const StackMapping&) = delete;
  StackMapping& operator=(const StackMapping&) = delete;

  void* usable_base() const { return static_cast<char*>(base_) + kGuardBytes; }
  std::size_t usable_size() const { return kDeepStackBytes - kGuardBytes; }

 private:
  void* base_ = nullptr;
};

}  // namespace

RecursionState& recursion_state() { return state; }

void RecursionStep::budget_exceeded(const RecursionState& s) {
  if (!s.on_deep_stack) throw StackBudgetExceeded{};
  support::throw_internal_error("expression nesting deeper than " + std::to_string(kDeepLevels) +
                                " levels");
}

void run_on_deep_stack(void (*body)(void*), void* context) {
  StackMapping stack;
  DeepRun run{body, context, nullptr, {}, {}};
  if (getcontext(&run.callee) != 0) {
    support::throw_internal_error("could not prepare a stack for a deeply nested expression");
  }
  run.callee.uc_stack.ss_sp = stack.usable_base();
  run.callee.uc_stack.ss_size = stack.usable_size();
  run.callee.uc_link = &run.caller;
  makecontext(&run.callee, &deep_entry, 0);

  const RecursionState saved = state;
  DeepRun* const saved_run = current_run;
  state = RecursionState{0, kDeepLevels, true};
  current_run = &run;
  const int rc = swapcontext(&run.caller, &run.callee);
  current_run = saved_run;
  state = saved;
  if (rc != 0) support::throw_internal_error("could not switch to the stack of a deeply nested expression");
  if (run.error) std::rethrow_exception(run.error);
}

}  // namespace bq::ast
