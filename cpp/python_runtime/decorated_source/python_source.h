// The source of a decorated function as the decorator API parses it: the text the interpreter
// hands over (starting at the first decorator line, indented for a method or a nested
// definition) with its common indentation removed, what was removed from each line, and the
// line of the user's file on which it starts. Positions in the parsed text map back to lines
// and UTF-8 byte columns of the user's file, which is what the relocated syntax tree, the
// compiled code and the model's spans carry. Plain C++: no interpreter call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq::python {

// What the dedent step tells apart among the tokens of the interpreter's tokenizer.
enum class SourceTokenKind : std::uint8_t {
  kOther,
  kComment,
  kNewline,
  kNonLogicalNewline,
  kEndMarker,
  kIndent,
  kString,
  kFStringStart,
  kFStringMiddle,
  kFStringEnd,
  kTStringStart,
  kTStringMiddle,
  kTStringEnd,
  kForKeyword,    // `for`, which opens a comprehension's for clause
  kAsyncKeyword,  // `async`, which may stand before it
};

// One token: its kind and its range of UTF-8 byte offsets into the tokenized text.
struct SourceToken {
  SourceTokenKind kind = SourceTokenKind::kOther;
  std::uint32_t start = 0, end = 0;
};

// The line starts of a text: 0, after every line feed, and after every carriage return that no
// line feed follows. Shared, immutable.
struct SourceLineIndex {
  std::vector<std::uint32_t> line_starts;
  bool ascii = true;
};

// Lines and columns of the user's file: 1-based lines, 0-based UTF-8 byte columns.
struct FilePosition {
  std::uint64_t line = 0, column = 0;
};
struct FileRange {
  FilePosition start, end;
};

class PythonSource {
 public:
  PythonSource(std::string text, std::vector<std::uint64_t> column_offsets,
               std::uint64_t first_line);

  // The text that is parsed.
  const std::string& text() const { return text_; }
  // Per line of the text, the bytes removed from its start.
  std::span<const std::uint64_t> column_offsets() const { return column_offsets_; }
  std::uint64_t first_line() const { return first_line_; }
  const SourceLineIndex& line_index() const { return *line_index_; }

  // Where line `line` (1-based) and byte column `column` of the text lie in the user's file.
  FilePosition file_position(std::uint64_t line, std::uint64_t column) const;
  // Where byte offset `offset` of the text lies in the user's file.
  FilePosition file_position_of_offset(std::uint32_t offset) const;
  // The byte offset of the text at a position of the user's file; nullopt for a position the
  // text does not hold (a removed indentation, a line outside the text).
  std::optional<std::uint32_t> offset_of_file_position(const FilePosition& position) const;

 private:
  std::string text_;
  std::vector<std::uint64_t> column_offsets_;
  std::uint64_t first_line_;
  std::shared_ptr<const SourceLineIndex> line_index_;  // shared by copies
};

// The source of `text` (its tokens, from a tokenization whose errors were dropped), starting
// on line `first_line` of the user's file. An indented text loses the indentation of its first
// line on every line that begins with it, except the lines inside a multi-line string, so
// string values and those lines' columns stay the user's. A line start past 4 GiB aborts the
// call (InternalError "Python source is limited to 4 GiB").
PythonSource python_source_new(std::string_view text, std::uint64_t first_line,
                               std::span<const SourceToken> tokens);

// The user's file range of the byte range [start, end] of the source's text (start <= end,
// both within the text).
FileRange python_source_location(const PythonSource& source, std::uint32_t start,
                                 std::uint32_t end);

// Whether text[start, end) holds a carriage return or a line feed. A range that is not a range
// of whole UTF-8 characters of `text` aborts the call.
bool contains_line_break(std::string_view text, std::uint32_t start, std::uint32_t end);

// The first offset from `offset` on that is not blank: spaces, tabs, form feeds, line breaks,
// backslash continuations and comments are skipped (the text's length when nothing follows).
std::uint32_t next_significant_offset(std::string_view text, std::uint32_t offset);

// The starts of the lines of `text` (see SourceLineIndex); a line start past 4 GiB aborts.
SourceLineIndex source_line_index(std::string_view text);

}  // namespace bq::python
