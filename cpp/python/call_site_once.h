// The call site of one API call: captured on first use and reused for every node the call
// builds, so that all of them carry the same span of the user's line.
#pragma once

#include <optional>

#include "ast/src_span.h"
#include "python_runtime/diagnostics/frame_call_site.h"

namespace bq::python {

class CallSite {
 public:
  const ast::SrcSpan& span() {
    if (!span_) span_ = capture_frame_call_site();
    return *span_;
  }

 private:
  std::optional<ast::SrcSpan> span_;
};

}  // namespace bq::python
