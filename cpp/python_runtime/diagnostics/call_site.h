// Capture of the user's call site: the span of the Python code that is calling into the module,
// read from inspect.stack(), and the per-index spans of a subscript written there. Call with the
// interpreter lock held.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ast/src_span.h"

namespace bq::python {

// The span of the innermost Python frame. Never fails: anything that goes wrong gives
// NoSrcSpan, with no Python error left pending.
ast::SrcSpan capture_call_site_span();

// The file name of the innermost frame record, or std::nullopt with a Python error pending
// (an empty stack raises the front-end internal error, RuntimeError E-IE0100).
std::optional<std::string> caller_frame_filename();

// One span per index of the subscript written at `span`, when the source there parses as a
// subscript with exactly `count` indices; std::nullopt otherwise. Never fails. The spans of a
// span cell met before are the same cells again (a subscript in a loop reads its source once).
// The spans are the cache's own, read in place (a subscript in a loop copies no vector): valid
// until the next call.
const std::vector<ast::SrcSpan>* subscript_index_spans(const ast::SrcSpan& span, std::size_t count);

// The number of leading characters with the Unicode White_Space property in UTF-8 `text`.
std::size_t leading_whitespace_chars(const std::string& text);

}  // namespace bq::python
