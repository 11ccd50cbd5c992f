#include <Python.h>

#include "python_runtime/diagnostics/call_site.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "binding/ref.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::Ref;

// inspect.stack() as a list of frame records; nullptr with a Python error pending on failure.
Ref stack_records() {
  Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
  if (!inspect) return {};
  Ref stack = Ref::steal(PyObject_CallMethod(inspect.get(), "stack", nullptr));
  if (!stack) return {};
  if (PyUnicode_Check(stack.get())) {
    PyErr_SetString(PyExc_TypeError, "inspect.stack() returned a str");
    return {};
  }
  return Ref::steal(PySequence_List(stack.get()));
}

std::optional<std::uint64_t> unsigned_attribute(PyObject* object, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(object, name));
  if (!value) return std::nullopt;
  Ref index = Ref::steal(PyNumber_Index(value.get()));
  if (!index) return std::nullopt;
  unsigned long long n = PyLong_AsUnsignedLongLong(index.get());
  if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

std::optional<std::string> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

// Decodes one UTF-8 character at `i`; returns its code point and advances `i`. Invalid bytes
// count as one character that is not white space.
std::uint32_t next_code_point(const std::string& s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  std::uint32_t cp = c & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The span from a record with `positions` (interpreters from 3.11 on).
std::optional<ast::RealSrcSpan> span_from_positions(PyObject* record, std::string filename) {
  Ref positions = Ref::steal(PyObject_GetAttrString(record, "positions"));
  if (!positions) return std::nullopt;
  auto line = unsigned_attribute(positions.get(), "lineno");
  if (!line) return std::nullopt;
  auto column = unsigned_attribute(positions.get(), "col_offset");
  if (!column) return std::nullopt;
  auto end_line = unsigned_attribute(positions.get(), "end_lineno");
  if (!end_line) return std::nullopt;
  auto end_column = unsigned_attribute(positions.get(), "end_col_offset");
  if (!end_column) return std::nullopt;
  return ast::RealSrcSpan{std::move(filename), {*line, *column}, {*end_line, *end_column}};
}

// The span from `code_context` and `lineno` (records without `positions`).
std::optional<ast::RealSrcSpan> span_from_context(PyObject* record, std::string filename) {
  Ref context = Ref::steal(PyObject_GetAttrString(record, "code_context"));
  if (!context) return std::nullopt;
  std::vector<std::string> lines;
  if (context.get() != Py_None) {
    if (!PyList_Check(context.get())) {
      PyErr_SetString(PyExc_TypeError, "code_context is neither None nor a list");
      return std::nullopt;
    }
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(context.get()); ++k) {
      PyObject* item = PyList_GET_ITEM(context.get(), k);
      if (!PyUnicode_Check(item)) {
        PyErr_SetString(PyExc_TypeError, "code_context holds a value that is not a str");
        return std::nullopt;
      }
      auto line = utf8_of(item);
      if (!line) return std::nullopt;
      lines.push_back(std::move(*line));
    }
  }
  auto line = unsigned_attribute(record, "lineno");
  if (!line) return std::nullopt;
  if (context.get() == Py_None || lines.empty()) {
    // No source: the whole line, from its column 0 to column 0 of the next.
    return ast::RealSrcSpan{std::move(filename), {*line, 0}, {*line + 1, 0}};
  }
  std::uint64_t start_column = leading_whitespace_chars(lines.front());
  std::uint64_t end_line = *line + (lines.size() - 1);
  std::uint64_t end_column = lines.back().size();
  return ast::RealSrcSpan{std::move(filename), {*line, start_column}, {end_line, end_column}};
}

std::optional<ast::RealSrcSpan> try_capture_from_stack() {
  Ref records = stack_records();
  if (!records) return std::nullopt;
  if (PyList_GET_SIZE(records.get()) == 0) return std::nullopt;
  std::optional<std::string> filename = caller_frame_filename();
  if (!filename) return std::nullopt;
  PyObject* innermost = PyList_GET_ITEM(records.get(), 0);
  int has_positions = PyObject_HasAttrString(innermost, "positions");
  if (has_positions) return span_from_positions(innermost, std::move(*filename));
  return span_from_context(innermost, std::move(*filename));
}

// The index expressions of the subscript that `snippet` holds, as ast nodes; nullptr when the
// snippet is not a single subscript expression.
Ref index_expressions(const std::string& snippet) {
  Ref ast_module = Ref::steal(PyImport_ImportModule("ast"));
  if (!ast_module) return {};
  Ref source = Ref::steal(
      PyUnicode_DecodeUTF8(snippet.data(), static_cast<Py_ssize_t>(snippet.size()), nullptr));
  if (!source) return {};
  Ref kwargs = Ref::steal(Py_BuildValue("{s:s}", "mode", "eval"));
  if (!kwargs) return {};
  Ref parse = Ref::steal(PyObject_GetAttrString(ast_module.get(), "parse"));
  if (!parse) return {};
  Ref args = Ref::steal(PyTuple_Pack(1, source.get()));
  if (!args) return {};
  Ref expression = Ref::steal(PyObject_Call(parse.get(), args.get(), kwargs.get()));
  if (!expression) return {};
  Ref body = Ref::steal(PyObject_GetAttrString(expression.get(), "body"));
  if (!body) return {};
  Ref subscript_class = Ref::steal(PyObject_GetAttrString(ast_module.get(), "Subscript"));
  Ref tuple_class = Ref::steal(PyObject_GetAttrString(ast_module.get(), "Tuple"));
  if (!subscript_class || !tuple_class) return {};
  if (PyObject_IsInstance(body.get(), subscript_class.get()) != 1) return {};
  Ref index = Ref::steal(PyObject_GetAttrString(body.get(), "slice"));
  if (!index) return {};
  if (PyObject_IsInstance(index.get(), tuple_class.get()) == 1) {
    Ref elements = Ref::steal(PyObject_GetAttrString(index.get(), "elts"));
    if (!elements) return {};
    return Ref::steal(PySequence_List(elements.get()));
  }
  Ref single = Ref::steal(PyList_New(1));
  if (!single) return {};
  PyList_SET_ITEM(single.get(), 0, index.release());
  return single;
}

// The text ranges of the index elements of the subscript that `snippet` holds, relative to
// the snippet (lines from 1); std::nullopt when it is not a single subscript expression.
struct IndexRange {
  std::uint64_t line, column, end_line, end_column;
};
std::optional<std::vector<IndexRange>> parse_index_ranges(const std::string& snippet) {
  Ref indices = index_expressions(snippet);
  if (!indices) return std::nullopt;
  std::vector<IndexRange> ranges;
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(indices.get()); ++k) {
    PyObject* node = PyList_GET_ITEM(indices.get(), k);
    auto line = unsigned_attribute(node, "lineno");
    auto column = unsigned_attribute(node, "col_offset");
    auto end_line = unsigned_attribute(node, "end_lineno");
    auto end_column = unsigned_attribute(node, "end_col_offset");
    if (!line || !column || !end_line || !end_column || *line == 0 || *end_line == 0) {
      return std::nullopt;
    }
    ranges.push_back({*line, *column, *end_line, *end_column});
  }
  return ranges;
}

// Parsing depends on the snippet text alone, and a loop subscripts the same text again and
// again: the ranges are kept per text (the cache is emptied when it grows large).
const std::optional<std::vector<IndexRange>>& index_ranges(const std::string& snippet) {
  static std::unordered_map<std::string, std::optional<std::vector<IndexRange>>> cache;
  if (auto found = cache.find(snippet); found != cache.end()) return found->second;
  std::optional<std::vector<IndexRange>> ranges = parse_index_ranges(snippet);
  PyErr_Clear();
  if (cache.size() >= 4096) cache.clear();
  return cache.emplace(snippet, std::move(ranges)).first->second;
}

std::optional<std::vector<ast::RealSrcSpan>> try_index_spans(const ast::RealSrcSpan& span,
                                                             std::size_t count) {
  // The subscript's own text: a line of thousands of subscripts costs each only its part.
  std::optional<std::string> snippet = read_span_source_text(span);
  if (!snippet) return std::nullopt;

  const std::optional<std::vector<IndexRange>>& ranges = index_ranges(*snippet);
  if (!ranges || ranges->size() != count) return std::nullopt;

  std::vector<ast::RealSrcSpan> spans;
  for (const IndexRange& r : *ranges) {
    // The snippet's first line starts at the span's start column.
    std::uint64_t start_col = r.column + (r.line == 1 ? span.start.column : 0);
    std::uint64_t end_col = r.end_column + (r.end_line == 1 ? span.start.column : 0);
    spans.push_back(ast::RealSrcSpan{span.filename,
                                     {span.start.line + r.line - 1, start_col},
                                     {span.start.line + r.end_line - 1, end_col}});
  }
  return spans;
}

}  // namespace

std::size_t leading_whitespace_chars(const std::string& text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_white_space(next_code_point(text, i))) break;
    ++count;
  }
  return count;
}

ast::SrcSpan capture_call_site_span() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);  // keep an error that was pending before the capture
  std::optional<ast::RealSrcSpan> span = try_capture_from_stack();
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  return span ? ast::SrcSpan::real(std::move(*span)) : ast::SrcSpan::none();
}

std::optional<std::string> caller_frame_filename() {
  Ref records = stack_records();
  if (!records) return std::nullopt;
  if (PyList_GET_SIZE(records.get()) == 0) {
    raise_frontend_internal_error(
        "the Python call stack is empty while resolving a source location");
    return std::nullopt;
  }
  Ref filename = Ref::steal(PyObject_GetAttrString(PyList_GET_ITEM(records.get(), 0), "filename"));
  if (!filename) return std::nullopt;
  if (!PyUnicode_Check(filename.get())) {
    PyErr_SetString(PyExc_TypeError, "the frame record's filename is not a str");
    return std::nullopt;
  }
  return utf8_of(filename.get());
}

namespace {

// The spans of the subscripts met so far, by span cell and index count. Each entry keeps its
// cell, so that no other cell can take its address while it is listed. A row of a loop
// subscripts at a handful of sites (`x[u, c] + x[v, c]`): those met last are found by their
// address in a small table first, without a walk down the whole map. Two sites a slot, the one
// found in the map last first, neither moved when found here: two sites of a row whose
// addresses fall in one slot (`x[i] - x[i + 1]`, as the heap places their cells) would
// otherwise push each other out at every row, or trade places.
class IndexSpans {
 public:
  using Spans = std::optional<std::vector<ast::SrcSpan>>;

  const Spans* find(const ast::RealSrcSpan* real, std::size_t count) {
    RecentPair& pair = recent_[recent_slot(real, count)];
    if (pair.first.real == real && pair.first.count == count) return pair.first.spans;
    if (pair.second.real == real && pair.second.count == count) return pair.second.spans;
    auto found = known_.find(std::make_pair(real, count));
    if (found == known_.end()) return nullptr;
    pair.second = pair.first;
    pair.first = Recent{real, count, &found->second.spans};
    return pair.first.spans;
  }
  const Spans* add(const ast::SrcSpan& span, std::size_t count, Spans spans) {
    if (known_.size() >= kMaxSites) {
      recent_.fill(RecentPair{});
      known_.clear();
    }
    const ast::RealSrcSpan* real = span.get_if();
    return &known_.emplace(std::make_pair(real, count), Entry{span, std::move(spans)})
                .first->second.spans;
  }

 private:
  struct Entry {
    ast::SrcSpan cell;
    Spans spans;
  };
  static constexpr std::size_t kMaxSites = 4096;
  // The map's entries stay where they are until it is cleared, which empties this table too.
  struct Recent {
    const ast::RealSrcSpan* real = nullptr;
    std::size_t count = 0;
    const Spans* spans = nullptr;
  };
  struct RecentPair {
    Recent first;
    Recent second;
  };
  static constexpr std::size_t kRecentSites = 16;
  static std::size_t recent_slot(const ast::RealSrcSpan* real, std::size_t count) {
    const auto address = reinterpret_cast<std::uintptr_t>(real) >> 4;
    return (address ^ count * 0x9E3779B1u) % kRecentSites;
  }

  std::map<std::pair<const ast::RealSrcSpan*, std::size_t>, Entry> known_;
  std::array<RecentPair, kRecentSites> recent_{};
};

}  // namespace

const std::vector<ast::SrcSpan>* subscript_index_spans(const ast::SrcSpan& span,
                                                       std::size_t count) {
  const ast::RealSrcSpan* real = span.get_if();
  if (real == nullptr) return nullptr;
  static IndexSpans known;
  const IndexSpans::Spans* spans = known.find(real, count);
  if (spans == nullptr) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    auto read = try_index_spans(*real, count);
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    IndexSpans::Spans made;
    if (read) {
      made.emplace();
      for (ast::RealSrcSpan& index : *read) made->push_back(ast::SrcSpan::real(std::move(index)));
    }
    spans = known.add(span, count, std::move(made));
  }
  return *spans ? &**spans : nullptr;
}

}  // namespace bq::python
