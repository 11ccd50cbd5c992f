// Source spans: where in the user's Python code a node was written. A span is best effort:
// nodes built without a known location carry NoSrcSpan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/shared_payload.h"

namespace bq::ast {

// A position: line counted from 1 (as Python counts), column counted from 0 in bytes.
struct SrcLoc {
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  friend bool operator==(const SrcLoc&, const SrcLoc&) = default;
  // Orders by (line, column).
  friend auto operator<=>(const SrcLoc&, const SrcLoc&) = default;
};

// A span inside one file. No invariant orders start and end.
struct RealSrcSpan {
  std::string filename;
  SrcLoc start;
  SrcLoc end;

  friend bool operator==(const RealSrcSpan&, const RealSrcSpan&) = default;
};

// Either Real (a RealSrcSpan) or NoSrcSpan. The real span lives in one shared immutable cell,
// so that the many located values of a tree stay small (one word each) and copying a span is
// cheap.
class SrcSpan {
 public:
  SrcSpan() = default;  // NoSrcSpan
  static SrcSpan none() { return SrcSpan(); }
  static SrcSpan real(RealSrcSpan span);
  static SrcSpan real(std::string filename, SrcLoc start, SrcLoc end);

  bool is_real() const { return static_cast<bool>(real_); }
  bool is_none() const { return !real_; }
  // The real span; only valid when is_real().
  const RealSrcSpan& get() const { return *real_; }
  const RealSrcSpan* get_if() const { return real_.get(); }
  // Whether this span is the only holder of its cell (true for NoSrcSpan).
  bool held_alone() const { return real_.held_alone(); }

  // Structural comparison of spans themselves (the trees never compare spans).
  friend bool operator==(const SrcSpan& a, const SrcSpan& b);

 private:
  SharedPayload<RealSrcSpan> real_;
};

// Same file (byte-wise): the earliest start and the latest end, file name of `a`;
// different files: NoSrcSpan.
SrcSpan merge_spans(const RealSrcSpan& a, const RealSrcSpan& b);
// NoSrcSpan when either side has none, else merge_spans.
SrcSpan merge_optional_spans(const SrcSpan& a, const SrcSpan& b);

// "{line}:{column + 1}".
void fmt_line_col(std::string& out, const SrcLoc& loc);
// File "name", line L, col A-B   or   File "name", L1:C1-L2:C2   (columns shown 1-based).
void fmt_source_location(std::string& out, const RealSrcSpan& span);
// "<location unavailable>" for NoSrcSpan, else fmt_source_location.
void fmt_optional_location(std::string& out, const SrcSpan& span);

std::string source_location_text(const SrcSpan& span);

}  // namespace bq::ast
