/*
 * Creates, compares, merges and prints source spans, treating a missing span as a case of its own
 * before any real span is read.
 */
#include "ast/src_span.h"

#include <algorithm>
#include <utility>

namespace bq::ast {

SrcSpan SrcSpan::real(RealSrcSpan span) {
  SrcSpan s;
  s.real_ = SharedPayload<RealSrcSpan>::make(std::move(span));
  return s;
}

SrcSpan SrcSpan::real(std::string filename, SrcLoc start, SrcLoc end) {
  return real(RealSrcSpan{std::move(filename), start, end});
}

bool operator==(const SrcSpan& a, const SrcSpan& b) {
  // get() may be called on real spans only, so the missing ones are settled first: two of them are
  // equal, one beside a real span is not.
  if (a.is_none() || b.is_none()) return a.is_none() && b.is_none();
  return a.get() == b.get();
}

SrcSpan merge_spans(const RealSrcSpan& a, const RealSrcSpan& b) {
  if (a.filename != b.filename) return SrcSpan::none();
  // Start and end are chosen independently: 2:4 to 2:9 merged with 1:7 to 2:1 gives 1:7 to 2:9.
  return SrcSpan::real(a.filename, std::min(a.start, b.start), std::max(a.end, b.end));
}

SrcSpan merge_optional_spans(const SrcSpan& a, const SrcSpan& b) {
  if (a.is_none() || b.is_none()) return SrcSpan::none();
  return merge_spans(a.get(), b.get());
}

void fmt_line_col(std::string& out, const SrcLoc& loc) {
  out += std::to_string(loc.line);
  out += ':';
  out += std::to_string(loc.column + 1);
}

void fmt_source_location(std::string& out, const RealSrcSpan& span) {
  out += "File \"";
  out += span.filename;
  out += "\", ";
  if (span.start.line == span.end.line) {
    out += "line ";
    out += std::to_string(span.start.line);
    out += ", col ";
    out += std::to_string(span.start.column + 1);
    out += '-';
    out += std::to_string(span.end.column + 1);
  } else {
    fmt_line_col(out, span.start);
    out += '-';
    fmt_line_col(out, span.end);
  }
}

void fmt_optional_location(std::string& out, const SrcSpan& span) {
  if (span.is_none()) {
    out += "<location unavailable>";
  } else {
    fmt_source_location(out, span.get());
  }
}

std::string source_location_text(const SrcSpan& span) {
  std::string out;
  fmt_optional_location(out, span);
  return out;
}

}  // namespace bq::ast
