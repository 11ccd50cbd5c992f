// A thread the system ends while it runs our frames (pthread_exit: the interpreter ends that
// way a thread that asks for its lock again once the interpreter has begun to end) unwinds
// them with an exception of its own, abi::__forced_unwind. A handler that catches everything
// must hand it on: one that ends without rethrowing it aborts the process, and one that makes
// it into an error acts for a thread that is gone. Every catch-all is written
//
//   try { ... } BQ_CATCH_ALL { ... }
//
// in place of `catch (...)`, which lets the unwind through untouched. (Frames it passes that
// are noexcept terminate the process as well: a function that may run the interpreter's code,
// or wait for its lock, is not noexcept.)
#pragma once

#include <version>  // defines __GLIBCXX__ with the GNU library

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#define BQ_CATCH_ALL                     \
  catch (const abi::__forced_unwind&) { \
    throw;                               \
  }                                      \
  catch (...)
#else
#define BQ_CATCH_ALL catch (...)
#endif
