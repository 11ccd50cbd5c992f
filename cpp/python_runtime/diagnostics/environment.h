// What the process environment decides about error texts, read afresh at every use: whether
// the code runs in a notebook kernel, TERM / TERM_PROGRAM, the interpreter's version, and the
// user's source lines through Python's line cache. Call with the interpreter lock held.
#pragma once

#include <optional>
#include <string>

#include "ast/src_span.h"
#include "diagnostics/rendering/render.h"

namespace bq::python {

// True when the process runs in a notebook kernel: IPython is importable, get_ipython()
// returns a shell whose type is named exactly "ZMQInteractiveShell". Never fails; any
// Python error along the way is discarded.
bool in_notebook();

// Colour and hyperlinks for a report rendered now.
diagnostics::RenderStyle current_render_style();

// Style, interpreter version and linecache-backed excerpts for a traceback report.
diagnostics::ReportEnvironment current_report_environment();

// The text of the span's lines start..end read through linecache.getline, concatenated.
// std::nullopt with the Python error pending when the reading fails.
std::optional<std::string> read_span_source_lines(const ast::RealSrcSpan& span);

// The source text the span covers, from its start column on its first line to its end column
// on its last, in time proportional to that text and the number of its lines, not their
// lengths (a long line of many calls is read once per call). Nothing, and no Python error
// pending, when the lines cannot be read or do not hold those columns on character boundaries.
std::optional<std::string> read_span_source_text(const ast::RealSrcSpan& span);

// The numbered excerpt of the span's lines; never fails and leaves no Python error pending
// (unreadable source shows "<No Code Info Available>").
std::string source_excerpt(const ast::RealSrcSpan& span);

}  // namespace bq::python
