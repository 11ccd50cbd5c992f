/*
 * Turns values into debug text in two layouts: inline, or, when alternate() holds, one entry per
 * line with a trailing comma. The record, tuple, collection and map builders write only names and
 * punctuation: the value goes to the writer between begin() and end(), and finish() closes the
 * form. Their text passes through DebugWriter::write, which indents it line by line, then emit,
 * which hands it to the sink until the sink first refuses.
 */
#include "support/debug_writer.h"

#include <charconv>

#include "support/float_text.h"
#include "support/unicode_printable.h"
#include "support/utf8.h"

namespace bq::support {
namespace {

constexpr std::string_view kIndent = "    ";

// Appends one character escaped; `quote` is the quote character of the enclosing form.
void append_escaped(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\0':
      out += "\\0";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Only the enclosing form's own quote is escaped: ' stays bare inside a string and " inside a
  // character.
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (!is_printable(c)) {
    out += "\\u{";
    append_hex(out, c);
    out += '}';
  } else {
    append_utf8(out, c);
  }
}

}  // namespace

DebugWriter::DebugWriter(TextSink& sink, DebugOptions options) : sink_(sink), options_(options) {}

void DebugWriter::emit(std::string_view text) {
  if (failed_ || text.empty()) return;
  // A refusal is remembered, so no later text reaches the sink after a gap.
  if (!sink_.write(text)) failed_ = true;
}

void DebugWriter::write(std::string_view text) {
  while (!text.empty() && !failed_) {
    const std::size_t newline = text.find('\n');
    const std::size_t length = newline == std::string_view::npos ? text.size() : newline + 1;
    // Indentation waits until a line gets its first text, so a closing bracket written after
    // leave() takes the outer depth. At depth 1, "a\nb" at a line start goes out as indent, "a\n",
    // indent, "b".
    if (line_start_)
      for (int i = 0; i < depth_; ++i) emit(kIndent);
    emit(text.substr(0, length));
    line_start_ = text[length - 1] == '\n';
    text.remove_prefix(length);
  }
}

void DebugWriter::write_int(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and `error` needs no check.
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  write(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void DebugWriter::write_uint(std::uint64_t value) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  write(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void DebugWriter::write_float(double value) { write(debug_float_text(value, options_.precision)); }

void DebugWriter::write_bool(bool value) { write(value ? "true" : "false"); }

void DebugWriter::write_str(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = decode_utf8(text, i);
    if (length == 0) {  // a byte that is not UTF-8: kept visible, never dropped
      out += "\\x";
      const auto b = static_cast<unsigned char>(text[i]);
      out += "0123456789abcdef"[b >> 4];
      out += "0123456789abcdef"[b & 0xf];
      // One byte only, so decoding resumes at the very next one; a lone 0xc3 gives \xc3.
      ++i;
      continue;
    }
    append_escaped(out, c, '"');
    i += length;
  }
  out += '"';
  // Newlines are already escaped here, so write() puts no indentation inside the literal.
  write(out);
}

void DebugWriter::write_char(char32_t c) {
  std::string out = "'";
  // Surrogates and values past U+10FFFF have no UTF-8 encoding, so they are written as hex without
  // reaching append_utf8.
  if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
    out += "\\u{";
    append_hex(out, c);
    out += '}';
  } else {
    append_escaped(out, c, '\'');
  }
  out += '\'';
  write(out);
}

DebugRecord DebugWriter::record(std::string_view name) { return DebugRecord(*this, name); }
DebugTuple DebugWriter::tuple(std::string_view name) { return DebugTuple(*this, name); }
DebugCollection DebugWriter::list() { return DebugCollection(*this, '[', ']'); }
DebugCollection DebugWriter::set() { return DebugCollection(*this, '{', '}'); }
DebugMap DebugWriter::map() { return DebugMap(*this); }

// ---- named fields ----

DebugRecord::DebugRecord(DebugWriter& w, std::string_view name) : w_(w) { w_.write(name); }

void DebugRecord::begin(std::string_view name) {
  if (w_.alternate()) {
    // The brace waits for the first field and is written before enter(), still on the name's line.
    if (!has_fields_) w_.write(" {\n");
    w_.enter();
  } else {
    w_.write(has_fields_ ? ", " : " { ");
  }
  w_.write(name);
  w_.write(": ");
}

void DebugRecord::end() {
  if (w_.alternate()) {
    w_.write(",\n");
    w_.leave();
  }
  has_fields_ = true;
}

void DebugRecord::finish() {
  if (finished_) return;
  finished_ = true;
  // A record without fields stays a bare name; with two it reads `P { x: 1, y: 2 }`.
  if (has_fields_) w_.write(w_.alternate() ? "}" : " }");
}

// ---- unnamed fields ----

DebugTuple::DebugTuple(DebugWriter& w, std::string_view name) : w_(w), empty_name_(name.empty()) {
  w_.write(name);
}

void DebugTuple::begin() {
  if (w_.alternate()) {
    if (fields_ == 0) w_.write("(\n");
    w_.enter();
  } else {
    w_.write(fields_ == 0 ? "(" : ", ");
  }
}

void DebugTuple::end() {
  if (w_.alternate()) {
    w_.write(",\n");
    w_.leave();
  }
  // A count, not a flag: finish() must tell one field from several.
  ++fields_;
}

void DebugTuple::finish() {
  if (finished_) return;
  finished_ = true;
  if (fields_ == 0) {
    // A named tuple without fields prints its name alone.
    if (empty_name_) w_.write("()");
  } else if (!w_.alternate() && empty_name_ && fields_ == 1) {
    // Tells (1,) from a parenthesised value; a name, as in N(1), or the alternate layout's
    // trailing comma makes this unnecessary.
    w_.write(",)");  // a one-element tuple
  } else {
    w_.write(")");
  }
}

// ---- lists and sets ----

DebugCollection::DebugCollection(DebugWriter& w, char open, char close) : w_(w), close_(close) {
  w_.write(std::string_view(&open, 1));
}

void DebugCollection::begin() {
  if (w_.alternate()) {
    // The break comes with the first entry, so an empty collection stays [] or {} in both layouts.
    if (!has_entries_) w_.write("\n");
    w_.enter();
  } else if (has_entries_) {
    w_.write(", ");
  }
}

void DebugCollection::end() {
  if (w_.alternate()) {
    w_.write(",\n");
    w_.leave();
  }
  has_entries_ = true;
}

void DebugCollection::finish() {
  if (finished_) return;
  finished_ = true;
  w_.write(std::string_view(&close_, 1));
}

// ---- maps ----

DebugMap::DebugMap(DebugWriter& w) : w_(w) { w_.write("{"); }

void DebugMap::begin() {
  if (w_.alternate()) {
    if (!has_entries_) w_.write("\n");
    w_.enter();
  } else if (has_entries_) {
    w_.write(", ");
  }
}

// Called after the key and before the value; both sit inside one begin() and end() pair, at the
// same depth.
void DebugMap::between() { w_.write(": "); }

void DebugMap::end() {
  if (w_.alternate()) {
    w_.write(",\n");
    w_.leave();
  }
  has_entries_ = true;
}

void DebugMap::finish() {
  // A repeated finish() adds no second brace.
  if (finished_) return;
  finished_ = true;
  w_.write("}");
}

}  // namespace bq::support
