// Constant-time capture of the user's call site, read from the innermost Python frame and its
// code positions instead of inspect.stack(). It gives the span inspect.stack() would give for
// the innermost record: the same positions, the line of the frame when the instruction has
// none, and the file name by inspect's rule (getsourcefile, else getfile). `inspect` must still
// be importable: when it is not, the result is NoSrcSpan, as for the inspect-based capture.
// Call with the interpreter lock held.
#pragma once

#include "ast/src_span.h"

namespace bq::python {

// Never fails and leaves no Python error pending; NoSrcSpan when nothing can be read.
ast::SrcSpan capture_frame_call_site();

// The span capture_frame_call_site() would give when the running site was met before, borrowed
// rather than copied (a span's cell is shared by an atomic count); nullptr when the capture would
// take its general road. Valid until the next capture: only a new site can clear what is kept.
const ast::SrcSpan* known_frame_call_site();

}  // namespace bq::python
