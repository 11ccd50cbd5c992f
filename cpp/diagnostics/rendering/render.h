// Text pieces of every error report: the header "error[E-XX0000]" (coloured and hyperlinked when
// the output medium supports it), the source excerpt under a span, the internal-error footer,
// and the reports with and without a call stack. Everything here is pure: what the process
// environment decides (colour, hyperlinks, the interpreter's version, reading source lines) is
// passed in, so the Python side chooses it afresh for every report.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/src_span.h"
#include "diagnostics/catalogue/diagnostic_code.h"

namespace bq::diagnostics {

struct RenderStyle {
  bool colour = false;      // bold red "error[...]"
  bool hyperlinks = false;  // OSC 8 links to the documentation and the community chat
};

// True exactly when `term_program` names one of the terminals known to support OSC 8 links
// (whole value, case-sensitive). Never inside a notebook kernel.
bool terminal_supports_hyperlinks(bool in_notebook, std::optional<std::string_view> term_program);

// The style for the given environment: colour inside a notebook or whenever TERM is set (even
// empty), hyperlinks as above. Unset variables are std::nullopt; values that are not valid
// UTF-8 count as unset.
RenderStyle render_style_for(bool in_notebook, std::optional<std::string_view> term,
                             std::optional<std::string_view> term_program);

// error_documentation_base + code text + ".html".
std::string documentation_url(const DiagnosticCode& code);

std::string diagnostic_header(const DiagnosticCode& code, const RenderStyle& style);
std::string internal_error_footer(const RenderStyle& style);

// The text used in place of unreadable source.
inline constexpr std::string_view kNoCodeInfo = "<No Code Info Available>";

// The numbered source lines `text` of `span` (its start line first) with caret markers under
// the span's columns. Columns, lengths and indentation count bytes.
std::string source_excerpt_from_text(const ast::RealSrcSpan& span, std::string_view text);

// Header line, footer when internal, hint line; no newline at the end.
std::string plain_error_report(const DiagnosticCode& code, std::string_view message, bool internal,
                               const RenderStyle& style);

// The report of an error found at `span` without a call stack (the decorator API's syntax
// errors): the header line, then the location and `excerpt` of the span, then the hint.
std::string located_error_report(const DiagnosticCode& code, std::string_view message,
                                 const ast::RealSrcSpan& span, std::string_view excerpt,
                                 const RenderStyle& style);

// One step of a call stack as a report shows it, or the stand-in for the steps a long stack
// leaves out (`steps_left_out` of them; `span` is then the innermost span among them, for the
// report's source excerpt, and `text` is empty).
struct TracebackItem {
  std::string text;
  ast::SrcSpan span;
  std::size_t steps_left_out = 0;
};

// A call stack of more steps than twice this shows only its outermost and innermost this many,
// and between them the number left out: a failure deep in a sum of a million terms written
// term by term reports in a few dozen lines, not a line per term.
inline constexpr std::size_t kTracebackEndSteps = 20;

struct ReportEnvironment {
  RenderStyle style;
  int python_major = 3;
  int python_minor = 11;
  // The excerpt of a span's source lines (the Python side reads them through linecache).
  std::function<std::string(const ast::RealSrcSpan&)> source_excerpt;
};

inline constexpr std::string_view kTracebackHeading = "Traceback (most recent last):";

// One step as the traceback lists it: "    while <text>," and, when the step has a span, its
// "defined at" line; for the stand-in of steps left out, "    … <count> more steps …". No
// newline at the end.
std::string traceback_line(const TracebackItem& item);

// The traceback report of an error with a call stack. `items` is innermost first, as the call
// stack stores them; the traceback lists them outermost first.
std::string traceback_report(const std::vector<TracebackItem>& items, const DiagnosticCode& code,
                             std::string_view message, bool internal, const ReportEnvironment& env);

}  // namespace bq::diagnostics
