// Stopping long native work on request (Ctrl-C). A compile of millions of terms, or of a sum
// over 10^12 elements, runs in native loops that never return to the interpreter, so the
// interpreter's own handling of the signal would wait until they end. The embedding layer
// raises a flag when the signal arrives (request_interrupt, safe in a signal handler) and
// installs a handler that decides what the flag means; loops of unbounded work call
// poll_interrupt() once per unit of work: a relaxed load of that flag, so it costs nothing on
// the way. When the flag is up, the handler runs on the polling thread; if it asks to stop,
// poll_interrupt throws Interrupted, which unwinds to the boundary like any exception
// (everything on the way must be exception-safe, as for std::bad_alloc).
#pragma once

#include <atomic>
#include <cstdint>

namespace bq::support {

// Thrown by poll_interrupt when the work is to stop. Deliberately not a std::exception: a
// handler for std::exception (a broken invariant) must not catch it.
struct Interrupted {};

// Decides, on the polling thread, whether flagged work stops (true) or goes on (false). Without
// a handler, flagged work stops.
using InterruptHandler = bool (*)();
void set_interrupt_handler(InterruptHandler handler);

namespace detail {
// Bit 0: an interrupt was requested. Above it, the number of helper runs asked to stop: their
// polls must notice, and a poll reads one word either way.
extern std::atomic<unsigned> interrupt_flag;
inline constexpr unsigned kInterruptRequested = 1;
inline constexpr unsigned kHelperStop = 2;
[[gnu::cold]] void handle_interrupt_flag();
}  // namespace detail

// Raises the flag. Async-signal-safe.
inline void request_interrupt() noexcept {
  detail::interrupt_flag.fetch_or(detail::kInterruptRequested, std::memory_order_relaxed);
}
inline bool interrupt_requested() noexcept {
  return (detail::interrupt_flag.load(std::memory_order_relaxed) & detail::kInterruptRequested) !=
         0;
}
inline void clear_interrupt_request() noexcept {
  detail::interrupt_flag.fetch_and(~detail::kInterruptRequested, std::memory_order_relaxed);
}

// Checks for a stop request: throws Interrupted when the flag is up and the handler asks to
// stop; otherwise the flag is lowered and the work goes on. On a helper thread (HelperPolls)
// the handler is never run: the poll throws when the helper's owner stopped it.
inline void poll_interrupt() {
  if (detail::interrupt_flag.load(std::memory_order_relaxed)) [[unlikely]]
    detail::handle_interrupt_flag();
}

// A helper thread's work for a thread that waits for it (a compile's detection run beside the
// compile): its polls leave the interrupt flag and its handler to the waiting thread, which
// holds what the handler needs (the interpreter), and throw Interrupted once the owner has
// set `stopped` and called stop_helper. Made on the helper thread, for the work's duration.
class HelperPolls {
 public:
  explicit HelperPolls(const std::atomic<bool>& stopped);
  ~HelperPolls();
  HelperPolls(const HelperPolls&) = delete;
  HelperPolls& operator=(const HelperPolls&) = delete;

 private:
  const std::atomic<bool>* previous_;
};
// Makes the polls of the helpers notice that one of them is to stop (its `stopped` set
// before); each call is ended by helper_stopped once that helper has returned.
void stop_helper() noexcept;
void helper_stopped() noexcept;

// For tight loops over many small steps (a term written, a number read): polls once every
// 4096 ticks, so that even the counter is not paid per step.
class InterruptCountdown {
 public:
  void tick() {
    if (--left_ == 0) [[unlikely]] {
      left_ = kStride;
      poll_interrupt();
    }
  }

 private:
  static constexpr std::uint32_t kStride = 4096;
  std::uint32_t left_ = kStride;
};

}  // namespace bq::support
