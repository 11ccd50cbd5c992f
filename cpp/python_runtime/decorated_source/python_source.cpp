#include "python_runtime/decorated_source/python_source.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "support/internal_error.h"

namespace bq::python {
namespace {

constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

std::uint32_t checked_offset(std::size_t offset) {
  if (offset > kLargestOffset) support::throw_internal_error("Python source is limited to 4 GiB");
  return static_cast<std::uint32_t>(offset);
}

struct LineRange {
  std::size_t start, end;  // the terminator included
};

// The lines of `text`, each ending after its terminator (LF, CR LF or a lone CR); an empty
// text is one empty line, and a final terminator opens no further line.
std::vector<LineRange> split_source_lines(std::string_view text) {
  std::vector<LineRange> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back({start, i + 1});
      start = i + 1;
    }
  }
  if (start < text.size() || lines.empty()) lines.push_back({start, text.size()});
  return lines;
}

bool is_string_piece(SourceTokenKind kind) {
  switch (kind) {
    case SourceTokenKind::kString:
    case SourceTokenKind::kFStringStart:
    case SourceTokenKind::kFStringMiddle:
    case SourceTokenKind::kFStringEnd:
    case SourceTokenKind::kTStringStart:
    case SourceTokenKind::kTStringMiddle:
    case SourceTokenKind::kTStringEnd:
      return true;
    case SourceTokenKind::kOther:
    case SourceTokenKind::kComment:
    case SourceTokenKind::kNewline:
    case SourceTokenKind::kNonLogicalNewline:
    case SourceTokenKind::kEndMarker:
    case SourceTokenKind::kIndent:
    case SourceTokenKind::kForKeyword:
    case SourceTokenKind::kAsyncKeyword:
      break;
  }
  return false;
}

bool skipped_before_first_token(SourceTokenKind kind) {
  return kind == SourceTokenKind::kComment || kind == SourceTokenKind::kNewline ||
         kind == SourceTokenKind::kNonLogicalNewline || kind == SourceTokenKind::kEndMarker;
}

// The indentation of an indented text: the text of an indent token that comes first and holds
// no line break; empty when the text is not indented.
std::string_view indentation_prefix(std::string_view text, std::span<const SourceToken> tokens) {
  auto first = std::find_if(tokens.begin(), tokens.end(), [](const SourceToken& token) {
    return !skipped_before_first_token(token.kind);
  });
  if (first == tokens.end() || first->kind != SourceTokenKind::kIndent) return {};
  if (first->start >= first->end || first->end > text.size()) return {};
  if (contains_line_break(text, first->start, first->end)) return {};
  return text.substr(first->start, first->end - first->start);
}

bool inside_some_range(std::size_t offset, std::span<const LineRange> ranges) {
  // The ranges come in token order, so their starts ascend: only those starting before
  // `offset` can hold it.
  auto after = std::partition_point(ranges.begin(), ranges.end(),
                                    [&](const LineRange& range) { return range.start < offset; });
  return std::any_of(ranges.begin(), after,
                     [&](const LineRange& range) { return offset < range.end; });
}

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

PythonSource::PythonSource(std::string text, std::vector<std::uint64_t> column_offsets,
                           std::uint64_t first_line)
    : text_(std::move(text)),
      column_offsets_(std::move(column_offsets)),
      first_line_(first_line),
      line_index_(std::make_shared<const SourceLineIndex>(source_line_index(text_))) {}

FilePosition PythonSource::file_position(std::uint64_t line, std::uint64_t column) const {
  const std::uint64_t removed = line >= 1 && line - 1 < column_offsets_.size()
                                    ? column_offsets_[line - 1]
                                    : 0;  // the empty line after a final line break
  return {line + first_line_ - 1, column + removed};
}

FilePosition PythonSource::file_position_of_offset(std::uint32_t offset) const {
  const std::vector<std::uint32_t>& starts = line_index_->line_starts;
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  const auto line = static_cast<std::uint64_t>(after - starts.begin());  // 1-based
  return file_position(line, offset - *(after - 1));
}

std::optional<std::uint32_t> PythonSource::offset_of_file_position(
    const FilePosition& position) const {
  const std::vector<std::uint32_t>& starts = line_index_->line_starts;
  if (position.line < first_line_ || position.line - first_line_ >= starts.size()) {
    return std::nullopt;
  }
  const std::size_t line = position.line - first_line_;  // 0-based line of the text
  const std::uint64_t removed = line < column_offsets_.size() ? column_offsets_[line] : 0;
  if (position.column < removed) return std::nullopt;
  const std::uint64_t offset = starts[line] + (position.column - removed);
  if (offset > text_.size()) return std::nullopt;
  return static_cast<std::uint32_t>(offset);
}

std::uint32_t next_significant_offset(std::string_view text, std::uint32_t offset) {
  std::size_t at = offset;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n') {
      ++at;
    } else if (c == '\\' && at + 1 < text.size() &&
               (text[at + 1] == '\n' || text[at + 1] == '\r')) {
      at += 2;
    } else if (c == '#') {
      while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    } else {
      break;
    }
  }
  return static_cast<std::uint32_t>(at);
}

SourceLineIndex source_line_index(std::string_view text) {
  SourceLineIndex index;
  index.line_starts.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) index.ascii = false;
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      index.line_starts.push_back(checked_offset(i + 1));
    }
  }
  checked_offset(text.size());
  return index;
}

PythonSource python_source_new(std::string_view text, std::uint64_t first_line,
                               std::span<const SourceToken> tokens) {
  const std::vector<LineRange> lines = split_source_lines(text);
  const std::string_view prefix = indentation_prefix(text, tokens);
  if (prefix.empty()) {
    return PythonSource(std::string(text), std::vector<std::uint64_t>(lines.size(), 0), first_line);
  }
  std::vector<LineRange> multi_line_strings;
  for (const SourceToken& token : tokens) {
    if (is_string_piece(token.kind) && contains_line_break(text, token.start, token.end)) {
      multi_line_strings.push_back({token.start, token.end});
    }
  }
  std::string dedented;
  dedented.reserve(text.size());
  std::vector<std::uint64_t> column_offsets;
  column_offsets.reserve(lines.size());
  for (const LineRange& line : lines) {
    checked_offset(line.start);
    const std::string_view content = text.substr(line.start, line.end - line.start);
    const bool keeps_text =
        inside_some_range(line.start, multi_line_strings) || !content.starts_with(prefix);
    dedented.append(keeps_text ? content : content.substr(prefix.size()));
    column_offsets.push_back(keeps_text ? 0 : prefix.size());
  }
  return PythonSource(std::move(dedented), std::move(column_offsets), first_line);
}

FileRange python_source_location(const PythonSource& source, std::uint32_t start,
                                 std::uint32_t end) {
  return {source.file_position_of_offset(start), source.file_position_of_offset(end)};
}

bool contains_line_break(std::string_view text, std::uint32_t start, std::uint32_t end) {
  const auto on_boundary = [&](std::uint32_t offset) {
    return offset == text.size() ||
           (offset < text.size() &&
            !is_continuation_byte(static_cast<unsigned char>(text[offset])));
  };
  if (start > end || end > text.size() || !on_boundary(start) || !on_boundary(end)) {
    support::throw_internal_error("a token range is not a range of characters of the source");
  }
  // Line breaks are ASCII, and no byte of a multi-byte UTF-8 character is ASCII.
  const std::string_view range = text.substr(start, end - start);
  return range.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace bq::python
