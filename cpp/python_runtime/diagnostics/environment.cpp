/*
 * Reads the facts error texts depend on: notebook kernel or not, terminal variables, interpreter
 * version and source lines from Python's linecache. The report environment combines these and
 * carries a callback that builds an excerpt on request. Both span readers and the excerpt share
 * one line reader, which leaves its Python error pending; the callers differ in whether they pass
 * that error on or clear it. Span columns are used as byte offsets into the UTF-8 form of a line.
 */
#include <Python.h>

#include "python_runtime/diagnostics/environment.h"

#include <cstdlib>
#include <string>
#include <vector>
#include <tuple>
#include <string_view>

#include "binding/once_cell.h"
#include "binding/ref.h"

namespace bq::python {
namespace {

using binding::Ref;

// The view borrows the environment's own storage, so use it before anything changes the variable.
// A variable set to nothing gives an empty view, not std::nullopt.
std::optional<std::string_view> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// (major, minor) of the running interpreter, from its version text "3.11.4 (...)".
std::pair<int, int> interpreter_version() {
  const char* text = Py_GetVersion();
  // For "3.11.4 (...)" the first strtol gives 3 and leaves `rest` at ".11.4"; the second starts
  // after the dot and stops at the next one, giving 11. Without a dot the minor version is 0.
  char* rest = nullptr;
  long major = std::strtol(text, &rest, 10);
  long minor = (rest != nullptr && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
  return {static_cast<int>(major), static_cast<int>(minor)};
}

// The `linecache` module, imported once: subscripts read their source line on every call, and
// the import statement's machinery costs more than the read itself.
PyObject* linecache_module() {
  static binding::ObjectCell cell;
  return cell.get_or_init([] { return Ref::steal(PyImport_ImportModule("linecache")); });
}

}  // namespace

bool in_notebook() {
  Ref ipython = Ref::steal(PyImport_ImportModule("IPython"));
  if (!ipython) {
    PyErr_Clear();
    return false;
  }
  Ref get_ipython = Ref::steal(PyObject_GetAttrString(ipython.get(), "get_ipython"));
  if (!get_ipython) {
    PyErr_Clear();
    return false;
  }
  Ref shell = Ref::steal(PyObject_CallNoArgs(get_ipython.get()));
  if (!shell) {
    PyErr_Clear();
    return false;
  }
  Ref name = Ref::steal(
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(shell.get())), "__name__"));
  if (!name) {
    PyErr_Clear();
    return false;
  }
  // The comparison is with the shell's own type name, so a subclass under another name does not
  // count. A `__name__` that is not a str counts as no match.
  int equal = PyUnicode_Check(name.get())
                  ? PyUnicode_CompareWithASCIIString(name.get(), "ZMQInteractiveShell") == 0
                  : 0;
  PyErr_Clear();
  return equal != 0;
}

diagnostics::RenderStyle current_render_style() {
  return diagnostics::render_style_for(in_notebook(), env_var("TERM"), env_var("TERM_PROGRAM"));
}

diagnostics::ReportEnvironment current_report_environment() {
  diagnostics::ReportEnvironment env;
  env.style = current_render_style();
  std::tie(env.python_major, env.python_minor) = interpreter_version();
  env.source_excerpt = [](const ast::RealSrcSpan& span) { return source_excerpt(span); };
  return env;
}

namespace {

// The span's lines start..end as linecache.getline gives them, each a view of its str's UTF-8
// bytes (the str kept alive beside it). Nothing, with the Python error pending, when a line
// cannot be read.
struct SourceLines {
  // Owns the str objects whose cached UTF-8 buffers `lines` points into; the views die with them.
  std::vector<Ref> texts;
  std::vector<std::string_view> lines;
};
std::optional<SourceLines> read_source_lines(const ast::RealSrcSpan& span) {
  SourceLines read;
  // A reversed span is an empty success, not an error: one caller turns it into empty text, the
  // other into std::nullopt.
  if (span.end.line < span.start.line) return read;
  PyObject* linecache = linecache_module();
  if (linecache == nullptr) return std::nullopt;
  Ref getline = Ref::steal(PyObject_GetAttrString(linecache, "getline"));
  if (!getline) return std::nullopt;
  // surrogateescape lets a file name with bytes that are not valid UTF-8 decode instead of
  // failing.
  Ref filename = Ref::steal(PyUnicode_DecodeUTF8(
      span.filename.data(), static_cast<Py_ssize_t>(span.filename.size()), "surrogateescape"));
  if (!filename) return std::nullopt;
  for (std::uint64_t n = span.start.line; n <= span.end.line; ++n) {
    Ref number = Ref::steal(PyLong_FromUnsignedLongLong(n));
    if (!number) return std::nullopt;
    Ref line = Ref::steal(
        PyObject_CallFunctionObjArgs(getline.get(), filename.get(), number.get(), nullptr));
    if (!line) return std::nullopt;
    if (!PyUnicode_Check(line.get())) {
      PyErr_SetString(PyExc_TypeError, "linecache.getline returned a value that is not a str");
      return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(line.get(), &size);
    if (utf8 == nullptr) return std::nullopt;
    // Moving the Ref afterwards leaves the view valid, since the bytes belong to the str object.
    read.lines.emplace_back(utf8, static_cast<std::size_t>(size));
    read.texts.push_back(std::move(line));
    if (n == span.end.line) break;  // no wrap-around at the largest line number
  }
  return read;
}

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) offsets 0 and 2 are boundaries,
// but 1 is not, because A9 & C0 is 80.
bool on_char_boundary(std::string_view line, std::size_t offset) {
  return offset == line.size() ||
         (offset < line.size() && (static_cast<unsigned char>(line[offset]) & 0xC0) != 0x80);
}

}  // namespace

std::optional<std::string> read_span_source_lines(const ast::RealSrcSpan& span) {
  std::optional<SourceLines> read = read_source_lines(span);
  if (!read) return std::nullopt;
  std::string text;
  for (std::string_view line : read->lines) text.append(line);
  return text;
}

std::optional<std::string> read_span_source_text(const ast::RealSrcSpan& span) {
  std::optional<SourceLines> read = read_source_lines(span);
  if (!read) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (read->lines.empty()) return std::nullopt;
  const std::vector<std::string_view>& lines = read->lines;
  // Every line but the last ends its line: the columns of the first and the last line are
  // offsets within them.
  for (std::size_t k = 0; k + 1 < lines.size(); ++k)
    if (lines[k].empty() || lines[k].back() != '\n') return std::nullopt;
  const std::string_view first = lines.front(), last = lines.back();
  // Checked before any substr, which throws when its start lies past the end.
  if (span.start.column > first.size() || span.end.column > last.size()) return std::nullopt;
  // Reversed columns would make the unsigned length below wrap round and take the rest of the
  // line.
  if (lines.size() == 1 && span.end.column < span.start.column) return std::nullopt;
  if (!on_char_boundary(first, span.start.column) || !on_char_boundary(last, span.end.column))
    return std::nullopt;
  // For "x = a[i]" with columns 4 to 8, this takes 4 bytes from offset 4: "a[i]".
  if (lines.size() == 1)
    return std::string(first.substr(span.start.column, span.end.column - span.start.column));
  std::string text(first.substr(span.start.column));
  for (std::size_t k = 1; k + 1 < lines.size(); ++k) text.append(lines[k]);
  text.append(last.substr(0, span.end.column));
  return text;
}

std::string source_excerpt(const ast::RealSrcSpan& span) {
  std::optional<std::string> text = read_span_source_lines(span);
  if (!text) {
    PyErr_Clear();
    return diagnostics::source_excerpt_from_text(span, diagnostics::kNoCodeInfo);
  }
  return diagnostics::source_excerpt_from_text(span, *text);
}

}  // namespace bq::python
