// Many small values dropped one after another while the user waits for Ctrl-C to be answered.
// The interpreter drops a list of 10^6 expressions without running a signal handler until the
// list is gone: at 100 to 250 ns a term's tree, a quarter of a second. Each drop is small, far
// below what one drop hands to another thread (ast/drop.cpp), so the main thread asks, every
// so many drops, whether the user waits (support/user_waits.h); once it does, each dropped value
// joins a batch that goes to the release thread when full (support/background_release.h), until the
// embedding's next safe point (the interpreter's next pending call, after its signal handlers ran)
// hands on the batch's rest and ends the batching.
//
// Drops are counted under the embedding's lock (the interpreter's, which every drop of one of its
// objects holds), on any thread; only the main thread's join a batch, other threads drop as usual.
// Only for values that may die on any thread (atomic counts, nothing of the interpreter).
#pragma once

#include <cstdint>
#include <memory>

namespace bq::support {

namespace detail {
// Drops until the next question; 1 while the main thread batches, so that each drop asks.
extern constinit std::uint32_t drops_until_question;
}  // namespace detail

// Counts a drop: true when this one is to be offered to release_with_others_if_awaited. Two
// instructions a drop (the thread is told apart when the question comes).
[[gnu::always_inline]] inline bool awaited_drop_question_due() noexcept {
  return --detail::drops_until_question == 0;
}

// Takes `value` (leaving it null) into the batch when the user waits, and hands a full batch to
// the release thread; otherwise leaves it to die where it is. Only when
// awaited_drop_question_due() said so.
void release_with_others_if_awaited(std::shared_ptr<const void>& value) noexcept;

// The embedding's way to have release_awaited_batch() called at its next safe point, on the main
// thread: false when it cannot (the value then dies where it is). Without a hook, no batching.
using SafePointHook = bool (*)() noexcept;
void set_safe_point_hook(SafePointHook hook) noexcept;

// At the safe point: the batch's rest goes to the release thread, the batching ends, and the
// signals noted so far are answered.
void release_awaited_batch() noexcept;

}  // namespace bq::support
