#include "support/interrupt.h"

namespace bq::support {

namespace detail {
std::atomic<unsigned> interrupt_flag{0};
}  // namespace detail

namespace {
std::atomic<InterruptHandler> handler{nullptr};
// The stop request of the helper work running on this thread, if it is a helper.
thread_local const std::atomic<bool>* helper_stop = nullptr;
}  // namespace

void set_interrupt_handler(InterruptHandler h) { handler.store(h, std::memory_order_release); }

void detail::handle_interrupt_flag() {
  if (helper_stop != nullptr) {
    if (helper_stop->load(std::memory_order_acquire)) throw Interrupted{};
    return;  // an interrupt is the waiting thread's to answer
  }
  // Lowered first: a signal arriving while the handler runs raises it again. A flag up only
  // for helpers asks nothing of this thread.
  if ((interrupt_flag.fetch_and(~kInterruptRequested, std::memory_order_relaxed) &
       kInterruptRequested) == 0)
    return;
  const InterruptHandler h = handler.load(std::memory_order_acquire);
  if (h == nullptr || h()) throw Interrupted{};
}

HelperPolls::HelperPolls(const std::atomic<bool>& stopped) : previous_(helper_stop) {
  helper_stop = &stopped;
}
HelperPolls::~HelperPolls() { helper_stop = previous_; }

void stop_helper() noexcept {
  detail::interrupt_flag.fetch_add(detail::kHelperStop, std::memory_order_release);
}
void helper_stopped() noexcept {
  detail::interrupt_flag.fetch_sub(detail::kHelperStop, std::memory_order_relaxed);
}

}  // namespace bq::support
