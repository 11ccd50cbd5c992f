/*
 * Runs Python's `tokenize` over a source text and returns its tokens, each as a kind plus a start
 * and end byte offset. The type numbers are first read from the module, then a generator is opened
 * over the text, and each tuple it yields goes through the kind lookup and the position
 * conversion. The generator and the converter both work from the same text and must agree on where
 * lines end, or the offsets would point into the wrong line. Failures while setting up, and
 * malformed tokens, leave the Python error pending and give nullopt; an ordinary exception from
 * the tokenizer ends the list instead.
 */
#include "python_runtime/decorated_source/source_tokens.h"

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "binding/ref.h"

namespace bq::python {
namespace {

using binding::Ref;

// The token type numbers of the running interpreter, looked up by name: the f-string and
// t-string kinds exist only in some versions (-1 when absent).
struct TokenTypeNumbers {
  long comment = -1, newline = -1, nl = -1, endmarker = -1, indent = -1, string = -1, name = -1;
  long fstring_start = -1, fstring_middle = -1, fstring_end = -1;
  long tstring_start = -1, tstring_middle = -1, tstring_end = -1;
};

// A name the module lacks counts as success and leaves `number` untouched, at its initial -1.
// False means some other failure, with the Python error still pending.
bool read_type_number(PyObject* module, const char* name, long& number) {
  Ref value = Ref::steal(PyObject_GetAttrString(module, name));
  if (!value) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    return true;
  }
  number = PyLong_AsLong(value.get());
  // -1 is both a possible value and the error marker of PyLong_AsLong, so the pending error
  // decides.
  return !(number == -1 && PyErr_Occurred());
}

std::optional<TokenTypeNumbers> token_type_numbers(PyObject* tokenize) {
  TokenTypeNumbers n;
  // The table holds pointers into `n`, so the loop below fills the struct in place before it is
  // returned.
  const std::array<std::pair<const char*, long*>, 13> names{{
      {"COMMENT", &n.comment},
      {"NEWLINE", &n.newline},
      {"NL", &n.nl},
      {"ENDMARKER", &n.endmarker},
      {"INDENT", &n.indent},
      {"STRING", &n.string},
      {"NAME", &n.name},
      {"FSTRING_START", &n.fstring_start},
      {"FSTRING_MIDDLE", &n.fstring_middle},
      {"FSTRING_END", &n.fstring_end},
      {"TSTRING_START", &n.tstring_start},
      {"TSTRING_MIDDLE", &n.tstring_middle},
      {"TSTRING_END", &n.tstring_end},
  }};
  for (const auto& [name, number] : names) {
    if (!read_type_number(tokenize, name, *number)) return std::nullopt;
  }
  return n;
}

// Keywords arrive as NAME tokens, so `for` and `async` are told apart by their text. A kind the
// interpreter lacks is -1 and matches no real token type; where the f-string kinds are absent, a
// whole f-string arrives as one STRING token. Types not listed here, such as operators and
// dedents, become kOther.
SourceTokenKind kind_of(const TokenTypeNumbers& n, long type, PyObject* text) {
  if (type == n.name) {
    if (PyUnicode_CompareWithASCIIString(text, "for") == 0) return SourceTokenKind::kForKeyword;
    if (PyUnicode_CompareWithASCIIString(text, "async") == 0) return SourceTokenKind::kAsyncKeyword;
    return SourceTokenKind::kOther;
  }
  if (type == n.comment) return SourceTokenKind::kComment;
  if (type == n.newline) return SourceTokenKind::kNewline;
  if (type == n.nl) return SourceTokenKind::kNonLogicalNewline;
  if (type == n.endmarker) return SourceTokenKind::kEndMarker;
  if (type == n.indent) return SourceTokenKind::kIndent;
  if (type == n.string) return SourceTokenKind::kString;
  if (type == n.fstring_start) return SourceTokenKind::kFStringStart;
  if (type == n.fstring_middle) return SourceTokenKind::kFStringMiddle;
  if (type == n.fstring_end) return SourceTokenKind::kFStringEnd;
  if (type == n.tstring_start) return SourceTokenKind::kTStringStart;
  if (type == n.tstring_middle) return SourceTokenKind::kTStringMiddle;
  if (type == n.tstring_end) return SourceTokenKind::kTStringEnd;
  return SourceTokenKind::kOther;
}

// Turns the tokenizer's (row, code-point column) positions into byte offsets of the text,
// whose lines it splits as the tokenizer's line reader does (after LF, CR LF or a lone CR).
class CodePointColumns {
 public:
  // Keeps a view of the text, not a copy, so the text must outlive this object.
  explicit CodePointColumns(std::string_view text) : text_(text) {
    const SourceLineIndex index = source_line_index(text);
    ascii_ = index.ascii;
    line_starts_ = index.line_starts;
  }

  // The byte offset of (row, column); positions past the text are clamped to its end.
  std::uint32_t offset(long row, long column) const {
    // A row before the first gives 0; a row past the last line, or a negative column, gives the
    // text's size. The end marker can lie on the row after the last line, so such positions do
    // occur in ordinary input.
    if (row < 1 || static_cast<std::size_t>(row) > line_starts_.size() || column < 0) {
      return static_cast<std::uint32_t>(row < 1 ? 0 : text_.size());
    }
    std::size_t at = line_starts_[static_cast<std::size_t>(row) - 1];
    // In pure ASCII text a code point is one byte, so the column is added directly, without the
    // walk below.
    if (ascii_) return static_cast<std::uint32_t>(std::min(at + column, text_.size()));
    // Each round steps over one lead byte and then its continuation bytes (10xxxxxx). In "é = 1",
    // column 2 is byte 3: the first round goes from 0 past both bytes of "é" to 2, the second past
    // the space to 3.
    for (long k = 0; k < column && at < text_.size(); ++k) {
      ++at;
      while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) ++at;
    }
    return static_cast<std::uint32_t>(at);
  }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> line_starts_;
  bool ascii_ = true;
};

// (row, column) of a token position tuple.
bool read_position(PyObject* position, long& row, long& column) {
  // The GET_ITEM macros below check neither type nor size, so both are checked first.
  if (!PyTuple_Check(position) || PyTuple_GET_SIZE(position) != 2) {
    PyErr_SetString(PyExc_TypeError, "a token position is not a (row, column) pair");
    return false;
  }
  row = PyLong_AsLong(PyTuple_GET_ITEM(position, 0));
  if (row == -1 && PyErr_Occurred()) return false;
  column = PyLong_AsLong(PyTuple_GET_ITEM(position, 1));
  return !(column == -1 && PyErr_Occurred());
}

// tokenize.generate_tokens over the text, its lines read as the text holds them.
Ref token_generator(PyObject* tokenize, std::string_view text) {
  // An empty Ref from here means failure, with the Python error pending. The text must be valid
  // UTF-8, since strict decoding raises otherwise.
  Ref io = Ref::steal(PyImport_ImportModule("io"));
  if (!io) return {};
  Ref source =
      Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!source) return {};
  // The last argument is StringIO's newline setting, which decides where `readline` ends a line
  // and so which row numbers the tokenizer reports.
  Ref stream = Ref::steal(PyObject_CallMethod(io.get(), "StringIO", "Os", source.get(), ""));
  if (!stream) return {};
  Ref readline = Ref::steal(PyObject_GetAttrString(stream.get(), "readline"));
  if (!readline) return {};
  // The generator is lazy: errors in the text show up while it is iterated, not in this call.
  return Ref::steal(PyObject_CallMethod(tokenize, "generate_tokens", "O", readline.get()));
}

}  // namespace

std::optional<std::vector<SourceToken>> read_source_tokens(std::string_view text) {
  Ref tokenize = Ref::steal(PyImport_ImportModule("tokenize"));
  if (!tokenize) return std::nullopt;
  std::optional<TokenTypeNumbers> numbers = token_type_numbers(tokenize.get());
  if (!numbers) return std::nullopt;
  Ref tokens = token_generator(tokenize.get(), text);
  if (!tokens) return std::nullopt;
  const CodePointColumns columns(text);
  std::vector<SourceToken> result;
  for (;;) {
    // Null means either the end or an exception; the check after the loop tells them apart.
    Ref token = Ref::steal(PyIter_Next(tokens.get()));
    if (!token) break;
    // Items 0 to 3 are read below: type, text, start and end.
    if (!PyTuple_Check(token.get()) || PyTuple_GET_SIZE(token.get()) < 4) {
      PyErr_SetString(PyExc_TypeError, "tokenize produced a token that is not a tuple");
      return std::nullopt;
    }
    const long type = PyLong_AsLong(PyTuple_GET_ITEM(token.get(), 0));
    if (type == -1 && PyErr_Occurred()) return std::nullopt;
    long row = 0, column = 0, end_row = 0, end_column = 0;
    if (!read_position(PyTuple_GET_ITEM(token.get(), 2), row, column) ||
        !read_position(PyTuple_GET_ITEM(token.get(), 3), end_row, end_column)) {
      return std::nullopt;
    }
    const std::uint32_t start = columns.offset(row, column);
    // Keeps every range from ending before it starts, even when a position was clamped.
    const std::uint32_t end = std::max(start, columns.offset(end_row, end_column));
    result.push_back({kind_of(*numbers, type, PyTuple_GET_ITEM(token.get(), 1)), start, end});
  }
  // The tokenizer stops at its first error; an indented text always ends in one. Interrupts
  // and other exits are not errors of the text.
  if (PyErr_Occurred()) {
    // KeyboardInterrupt and SystemExit do not derive from Exception, so they stay pending for the
    // caller. For other errors the tokens gathered so far are returned.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return std::nullopt;
    PyErr_Clear();
  }
  return result;
}

}  // namespace bq::python
