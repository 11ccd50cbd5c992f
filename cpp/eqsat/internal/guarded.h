#pragma once
// The guard of every public entry point of an instance.

#include <new>
#include <string>

#include "eqsat/internal/state.h"

namespace eqsat {

// Runs an entry point that promises a result: running out of memory becomes an error of the
// call instead of an exception through the caller.
template <class F>
auto guarded(EGraph::State& st, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    st.recover_from_exhaustion();
    return std::unexpected(make_error(Error::Kind::LimitReached,
                                      std::string(st.runner.activity()) + " stopped: out of memory",
                                      "memory"));
  }
}

}  // namespace eqsat
