// A thread the system ends while it runs our frames (pthread_exit: the interpreter ends that
// way a thread that asks for its lock again once the interpreter has begun to end) unwinds
// them with an exception of its own, abi::__forced_unwind. A handler that catches everything
// must hand it on: one that ends without rethrowing it aborts the process, and one that makes
// it into an error acts for a thread that is gone. Every catch-all starts so:
//
//   } catch (...) {
//     support::rethrow_forced_unwind();
//     ...
//
// (Frames the unwind passes that are noexcept end the process as well: a function that may run
// the interpreter's code, or wait for its lock, is not noexcept. A catch-all in a noexcept
// function that does neither says so instead: "no thread is ended here".)
#pragma once

#include <version>  // defines __GLIBCXX__ with the GNU library

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace bq::support {

// Inside a handler: rethrows the exception being handled when it is a thread's forced unwind;
// returns for any other. (The unwind carries no object: its handler binds a null reference,
// which the undefined-behaviour sanitizer would report.)
[[gnu::no_sanitize("null")]] inline void rethrow_forced_unwind() {
#if defined(__GLIBCXX__)
  try {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {  // any other exception: the caller's handler goes on with it
  }
#endif
}

}  // namespace bq::support
