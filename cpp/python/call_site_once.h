// The call site of one API call: captured on first use and reused for every node the call
// builds, so that all of them carry the same span of the user's line.
#pragma once

#include <optional>
#include <utility>

#include "ast/src_span.h"
#include "python_runtime/diagnostics/frame_call_site.h"

namespace bq::python {

class CallSite {
 public:
  CallSite() = default;
  // A site read already (the same call's).
  explicit CallSite(ast::SrcSpan span) : span_(std::move(span)) {}
  const ast::SrcSpan& span() {
    if (!span_) span_ = capture_frame_call_site();
    return *span_;
  }
  // The span for its last use, moved out rather than copied (a span's cell is shared by an
  // atomic count): the site is left as if never read, so a later span() captures it again.
  ast::SrcSpan take_span() {
    if (!span_) return capture_frame_call_site();
    ast::SrcSpan taken = std::move(*span_);
    span_.reset();
    return taken;
  }

 private:
  std::optional<ast::SrcSpan> span_;
};

}  // namespace bq::python
