// The debug form of a record, in the one-line or the indented layout.
#pragma once

#include <string>

#include "support/debug_writer.h"

namespace bq::diagnostics::testing {

template <class T>
std::string debug_text(const T& value, bool alternate = false) {
  return support::debug_string(value, support::DebugOptions(alternate));
}

}  // namespace bq::diagnostics::testing
