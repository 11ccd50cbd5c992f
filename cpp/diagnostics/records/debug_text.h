// A debug form kept as text, in both layouts, for a record whose form never depends on the
// writer's options beyond the layout (a decision variable's domain, domain_text.h). The
// record's own debug form writes it as it stands (never as a quoted string).
#pragma once

#include <string>

#include "support/debug_writer.h"

namespace bq::diagnostics {

struct DebugText {
  std::string compact;    // the one-line debug form
  std::string alternate;  // the indented debug form
};

inline void debug_fmt(support::DebugWriter& w, const DebugText& v) {
  w.write(w.alternate() ? v.alternate : v.compact);
}

}  // namespace bq::diagnostics
