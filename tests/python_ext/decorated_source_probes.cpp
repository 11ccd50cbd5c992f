// Probes of a decorated function's source: the dedented text with what was removed per line,
// positions mapped back to the user's file, the tokens as byte ranges, and the relocation of a
// parsed tree. They take the road's own steps (tokens from the interpreter's tokenizer).
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "python_runtime/decorated_source/python_source.h"
#include "python_runtime/decorated_source/source_tokens.h"
#include "python_runtime/decorated_source/syntax_tree.h"

namespace bq::testing {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

std::optional<std::string> source_text_arg(Argument argument) {
  std::optional<std::string> text = binding::extract_text(argument.object());
  if (!text) binding::note_while_processing(argument);
  return text;
}

std::optional<unsigned long long> number_arg(Argument argument) {
  const unsigned long long value = PyLong_AsUnsignedLongLong(argument.object());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    binding::note_while_processing(argument);
    return std::nullopt;
  }
  return value;
}

// The source as the decorator road builds it from `text` starting on `first_line`.
std::optional<python::PythonSource> source_of(Argument text_argument, Argument line_argument) {
  std::optional<std::string> text = source_text_arg(text_argument);
  if (!text) return std::nullopt;
  std::optional<unsigned long long> first_line = number_arg(line_argument);
  if (!first_line) return std::nullopt;
  std::optional<std::vector<python::SourceToken>> tokens = python::read_source_tokens(*text);
  if (!tokens) return std::nullopt;
  return python::python_source_new(*text, *first_line, *tokens);
}

PyObject* text_value(const std::string& text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

constexpr Parameter kSourceText{"text"}, kFirstLine{"first_line"};
constexpr ParameterList kSourceParameters{kSourceText, kFirstLine};

// dedented_source(text, first_line): (the parsed text, [bytes removed per line]).
constexpr Signature kDedentedSource{"dedented_source", kSourceParameters};
PyObject* dedented_source(const Arguments<kSourceParameters>& bound) {
  std::optional<python::PythonSource> source = source_of(bound[kSourceText], bound[kFirstLine]);
  if (!source) return nullptr;
  Ref offsets = Ref::steal(PyList_New(0));
  if (!offsets) return nullptr;
  for (std::uint64_t removed : source->column_offsets()) {
    Ref number = Ref::steal(PyLong_FromUnsignedLongLong(removed));
    if (!number || PyList_Append(offsets.get(), number.get()) < 0) return nullptr;
  }
  return Py_BuildValue("(NO)", text_value(source->text()), offsets.get());
}

// source_location(text, first_line, start, end): the user's file range of the byte range
// [start, end] of the parsed text, as (line, column, end line, end column).
constexpr Parameter kRangeStart{"start"}, kRangeEnd{"end"};
constexpr ParameterList kLocationParameters{kSourceText, kFirstLine, kRangeStart, kRangeEnd};
constexpr Signature kSourceLocation{"source_location", kLocationParameters};
PyObject* source_location(const Arguments<kLocationParameters>& bound) {
  std::optional<python::PythonSource> source = source_of(bound[kSourceText], bound[kFirstLine]);
  if (!source) return nullptr;
  std::optional<unsigned long long> start = number_arg(bound[kRangeStart]);
  if (!start) return nullptr;
  std::optional<unsigned long long> end = number_arg(bound[kRangeEnd]);
  if (!end) return nullptr;
  if (*start > *end || *end > source->text().size()) {
    PyErr_SetString(PyExc_ValueError, "the range is not a range of the parsed text");
    return nullptr;
  }
  const python::FileRange range = python::python_source_location(
      *source, static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*end));
  return Py_BuildValue("(KKKK)", range.start.line, range.start.column, range.end.line,
                       range.end.column);
}

// text_has_line_break(text, start, end): whether the byte range holds CR or LF; a range that
// splits a character aborts.
constexpr ParameterList kLineBreakParameters{kSourceText, kRangeStart, kRangeEnd};
constexpr Signature kHasLineBreak{"text_has_line_break", kLineBreakParameters};
PyObject* text_has_line_break(const Arguments<kLineBreakParameters>& bound) {
  std::optional<std::string> text = source_text_arg(bound[kSourceText]);
  if (!text) return nullptr;
  std::optional<unsigned long long> start = number_arg(bound[kRangeStart]);
  if (!start) return nullptr;
  std::optional<unsigned long long> end = number_arg(bound[kRangeEnd]);
  if (!end) return nullptr;
  return PyBool_FromLong(python::contains_line_break(*text, static_cast<std::uint32_t>(*start),
                                                     static_cast<std::uint32_t>(*end)));
}

// source_token_ranges(text): the tokens as (text of the token's byte range, is a string piece).
constexpr Signature kTokenRanges{"source_token_ranges", binding::kOnly<kSourceText>};
PyObject* source_token_ranges(const Arguments<binding::kOnly<kSourceText>>& bound) {
  std::optional<std::string> text = source_text_arg(bound[kSourceText]);
  if (!text) return nullptr;
  std::optional<std::vector<python::SourceToken>> tokens = python::read_source_tokens(*text);
  if (!tokens) return nullptr;
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const python::SourceToken& token : *tokens) {
    Ref piece = Ref::steal(text_value(text->substr(token.start, token.end - token.start)));
    if (!piece || PyList_Append(list.get(), piece.get()) < 0) return nullptr;
  }
  return list.release();
}

// relocated_tree(tree, text, first_line): moves every node of `tree` (parsed from the parsed
// text of `text`) to the user's file, in place; returns the tree.
constexpr Parameter kParsedTree{"tree"};
constexpr ParameterList kRelocateParameters{kParsedTree, kSourceText, kFirstLine};
constexpr Signature kRelocatedTree{"relocated_tree", kRelocateParameters};
PyObject* relocated_tree(const Arguments<kRelocateParameters>& bound) {
  std::optional<python::PythonSource> source = source_of(bound[kSourceText], bound[kFirstLine]);
  if (!source) return nullptr;
  if (!python::relocate_to_user_file(bound[kParsedTree].object(), *source)) return nullptr;
  return Py_NewRef(bound[kParsedTree].object());
}

RegisterProbe dedented_source_record(binding::function<&dedented_source, kDedentedSource>());
RegisterProbe source_location_record(binding::function<&source_location, kSourceLocation>());
RegisterProbe line_break_record(binding::function<&text_has_line_break, kHasLineBreak>());
RegisterProbe token_ranges_record(binding::function<&source_token_ranges, kTokenRanges>());
RegisterProbe relocated_tree_record(binding::function<&relocated_tree, kRelocatedTree>());

}  // namespace
}  // namespace bq::testing
