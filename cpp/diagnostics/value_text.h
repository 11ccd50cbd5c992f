// An evaluated value held by an error record. This layer sits below the values, so a record
// keeps what the value's debug form printed when the error was raised, in both layouts; the
// record's own debug form writes it as it stands (never as a quoted string), and its message
// shows the one-line text.
#pragma once

#include <string>

#include "support/debug_writer.h"

namespace bq::diagnostics {

struct ValueText {
  std::string compact;    // the one-line debug form
  std::string alternate;  // the indented debug form
};

inline void debug_fmt(support::DebugWriter& w, const ValueText& v) {
  w.write(w.alternate() ? v.alternate : v.compact);
}

}  // namespace bq::diagnostics
