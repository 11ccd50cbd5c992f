// Whether the user waits, now, for what dies on this thread: the one question asked by every
// drop that may go to the release thread (support/background_release.h), a tree of millions of
// cells (ast/drop.cpp) as well as the main thread's many small drops (support/awaited_drops.h).
// The user waits while a SIGINT come lately is not yet answered (the embedding's handler notes
// each it sees, inside native work or not), or while an exception is on its way to the
// interpreter's user, whose frames drop what the stopped call left them. Not the native work's
// interrupt flag: each call raises it as it opens, until its first poll, and its poll lowers it
// before the values the stopped work leaves behind die.
#pragma once

namespace bq::support {

// On any thread; never on the release thread, whose drops are handed on no further.
bool user_waits_for_release() noexcept;

// Async-signal-safe: a SIGINT arrived.
void note_interrupt_signal() noexcept;

// The embedding's safe point (the interpreter's signal handlers have run since): the signals
// noted so far are answered, and ask no more drops to leave.
void note_signals_answered() noexcept;

// The embedding's way to tell an exception on its way to its user, on the asking thread.
// Without a hook, never.
using AwaitedReleaseHook = bool (*)() noexcept;
void set_awaited_release_hook(AwaitedReleaseHook hook) noexcept;

}  // namespace bq::support
