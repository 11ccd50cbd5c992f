// Whether the calling thread is the process's main thread, told by its thread pointer (one
// register read) rather than a thread-local lookup. A thread_local variable of a shared library
// is reached through a call into the dynamic loader; a loop writing rows on the main thread
// reaches the per-thread lists of the node cells a dozen times a row, and a global kept for the
// main thread beside the thread_local one for every other thread spares those calls.
//
// The main thread is the thread that loads the library, when it is the process's first thread
// (its id is the process id): the usual import. Loaded from another thread, or where the thread
// pointer cannot be read, no thread is told to be the main one and every thread takes its
// thread_local. Before the library's initialisers run, no thread is either. The main thread's
// thread pointer stays its own for the life of the process (no other thread can get it while it
// runs), and a process forked from another thread has the forking thread alone, whose pointer is
// not the parent's main one.
#pragma once

#if defined(__linux__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
#include <sys/syscall.h>
#include <unistd.h>
#define BQ_MAIN_THREAD_BY_POINTER 1
#else
#define BQ_MAIN_THREAD_BY_POINTER 0
#endif

namespace bq::support {

#if BQ_MAIN_THREAD_BY_POINTER
namespace detail {
inline const void* loading_thread_pointer_if_main() {
  return syscall(SYS_gettid) == getpid() ? __builtin_thread_pointer() : nullptr;
}
// Null (no thread's pointer) until the initialisers have run, and for good when the library was
// loaded elsewhere.
inline const void* main_thread_pointer = loading_thread_pointer_if_main();
}  // namespace detail

inline bool on_main_thread() noexcept {
  return __builtin_thread_pointer() == detail::main_thread_pointer;
}
#else
inline bool on_main_thread() noexcept { return false; }
#endif

}  // namespace bq::support
