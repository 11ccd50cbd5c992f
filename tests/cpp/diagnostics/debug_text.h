// The debug form of a value as the tests compare it: plain, or alternate (`{:#?}`-style).
#pragma once

#include <string>

#include "support/debug_writer.h"

namespace bq::diagnostics::testing {

template <class T>
std::string debug_text(const T& value, bool alternate = false) {
  return support::debug_string(value, support::DebugOptions(alternate));
}

}  // namespace bq::diagnostics::testing
