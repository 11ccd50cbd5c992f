// The domain of a decision variable held by an error record. This layer sits below the
// compiler that owns domains, so a record keeps the domain as its message describes it and
// the domain's debug form in both layouts; the record's own debug form writes the latter as it
// stands (never as a quoted string).
#pragma once

#include <string>

#include "diagnostics/records/debug_text.h"
#include "support/debug_writer.h"

namespace bq::diagnostics {

struct DomainText {
  std::string message;  // as the message shows it, e.g. (2,3) or shape `(2,3)`
  DebugText debug;      // e.g. Tensor((2,3)) or Dict(DictKeys { .. })
};

inline void debug_fmt(support::DebugWriter& w, const DomainText& domain) {
  debug_fmt(w, domain.debug);
}

}  // namespace bq::diagnostics
