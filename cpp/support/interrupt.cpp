#include "support/interrupt.h"

namespace bq::support {

namespace detail {
std::atomic<bool> interrupt_flag{false};
}  // namespace detail

namespace {
std::atomic<InterruptHandler> handler{nullptr};
}  // namespace

void set_interrupt_handler(InterruptHandler h) { handler.store(h, std::memory_order_release); }

void detail::handle_interrupt_flag() {
  // Lowered first: a signal arriving while the handler runs raises it again.
  interrupt_flag.store(false, std::memory_order_relaxed);
  const InterruptHandler h = handler.load(std::memory_order_acquire);
  if (h == nullptr || h()) throw Interrupted{};
}

}  // namespace bq::support
