/*
 * Builds the text of diagnostics from a code, a message and, where known, a location.
 * render_style_for first decides on colour and links; the report functions then append header,
 * message, excerpt and hint to a string, keeping no state between calls. plain_error_report has no
 * location, located_error_report is given a ready excerpt, and traceback_report fetches one
 * through its environment.
 */
#include "diagnostics/rendering/render.h"

#include "bq_settings.h"
#include "diagnostics/catalogue/catalogue.h"

namespace bq::diagnostics {
namespace {

constexpr std::string_view kColourOn = "\x1b[1;31m";
// Resets every text attribute, not just the colour.
constexpr std::string_view kColourOff = "\x1b[0m";

// Starts a terminal hyperlink (OSC 8): the text written until link_close becomes clickable. The
// same sequence with no address ends it, so each open needs a close.
void link_open(std::string& out, std::string_view address) {
  out += "\x1b]8;;";
  out += address;
  out += "\x1b\\";
}
void link_close(std::string& out) { out += "\x1b]8;;\x1b\\"; }

// Decodes each sequence and checks its value, not just its byte pattern. For E2 82 AC the lead
// byte gives 2, then 0x82, then 0x20AC, which is above the three-byte minimum 0x800 and so
// accepted.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    std::uint32_t min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so this rejects a sequence cut off by the end
    // of the text before it is read.
    if (i + extra >= text.size()) return false;
    std::uint32_t value = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past the Unicode range (F4
    // 90 80 80 gives 0x110000) and surrogates.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Treats a value that is not UTF-8 as if it were unset; an empty value still counts as set.
std::optional<std::string_view> usable(std::optional<std::string_view> value) {
  if (value && !valid_utf8(*value)) return std::nullopt;
  return value;
}

std::size_t decimal_digits(std::uint64_t n) {
  // Starts at 1 so that 0 has one digit; 1234 is divided three times and gives 4.
  std::size_t digits = 1;
  while (n >= 10) n /= 10, ++digits;
  return digits;
}

std::size_t leading_spaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

void hint_line(std::string& out, const DiagnosticCode& code) {
  out += "Hint: You can read the description and possible fix at ";
  out += documentation_url(code);
}

}  // namespace

bool terminal_supports_hyperlinks(bool in_notebook, std::optional<std::string_view> term_program) {
  if (in_notebook) return false;
  term_program = usable(term_program);
  if (!term_program) return false;
  for (std::string_view known :
       {"rio", "Hyper", "Tabby", "vscode", "mintty", "WezTerm", "ghostty", "iTerm.app"}) {
    // The match is exact and case-sensitive: "vscode" is recognised, "VSCode" is not.
    if (*term_program == known) return true;
  }
  return false;
}

RenderStyle render_style_for(bool in_notebook, std::optional<std::string_view> term,
                             std::optional<std::string_view> term_program) {
  RenderStyle style;
  // A notebook gets colour whatever the terminal variable says, though it never gets hyperlinks.
  style.colour = in_notebook || usable(term).has_value();
  style.hyperlinks = terminal_supports_hyperlinks(in_notebook, term_program);
  return style;
}

std::string documentation_url(const DiagnosticCode& code) {
  // The code is appended directly, so the configured base must already end in any separator it
  // needs.
  std::string url = settings::error_documentation_base;
  write_code_text(url, code);
  url += ".html";
  return url;
}

std::string diagnostic_header(const DiagnosticCode& code, const RenderStyle& style) {
  std::string out;
  if (style.colour) out += kColourOn;
  out += "error";
  // The link opens inside the colour and closes before it ends; only the bracketed code is
  // clickable.
  if (style.hyperlinks) link_open(out, documentation_url(code));
  out += '[';
  write_code_text(out, code);
  out += ']';
  if (style.hyperlinks) link_close(out);
  if (style.colour) out += kColourOff;
  return out;
}

std::string internal_error_footer(const RenderStyle& style) {
  std::string chat;
  if (style.hyperlinks) {
    link_open(chat, settings::community_chat_address);
    chat += "community Discord";
    link_close(chat);
  } else {
    // Without link support the address itself is written, so the reader can still copy it.
    chat = "community Discord (";
    chat += settings::community_chat_address;
    chat += ')';
  }
  return "This is a bug in Brevanquist - please report it to the developers in " + chat +
         " with the full error output.";
}

// `text` must begin at the span's first line and hold only the span's lines, since numbering
// starts at `span.start.line`. Each line is followed by a row of carets; empty text gives an empty
// result.
std::string source_excerpt_from_text(const ast::RealSrcSpan& span, std::string_view text) {
  const std::size_t width = decimal_digits(span.end.line);
  std::string out;
  std::uint64_t number = span.start.line;
  std::size_t pos = 0;
  bool first_output = true;
  while (pos < text.size()) {
    std::size_t newline = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, newline == std::string_view::npos ? text.size() - pos : newline - pos);
    pos = newline == std::string_view::npos ? text.size() : newline + 1;
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }

    std::string prefix = "    ";
    std::string digits = std::to_string(number);
    if (digits.size() < width) prefix.append(width - digits.size(), '0');
    prefix += digits;
    prefix += "  |  ";

    std::uint64_t from, to;
    if (number == span.start.line) {
      from = span.start.column;
      to = span.end.line > span.start.line ? line.size() : span.end.column;
    } else {
      from = leading_spaces(line);
      to = number < span.end.line ? line.size() : span.end.column;
    }

    if (!first_output) out += '\n';
    first_output = false;
    out += prefix;
    out += line;
    out += '\n';
    out.append(prefix.size(), ' ');
    out.append(from, ' ');
    // A span recorded before the file changed can end before it starts: no carets then.
    if (to > from) out.append(to - from, '^');
    ++number;
  }
  return out;
}

std::string plain_error_report(const DiagnosticCode& code, std::string_view message, bool internal,
                               const RenderStyle& style) {
  std::string out = diagnostic_header(code, style);
  out += ' ';
  out += message;
  out += '\n';
  if (internal) {
    out += '\n';
    out += internal_error_footer(style);
    out += '\n';
  }
  out += '\n';
  hint_line(out, code);
  return out;
}

std::string located_error_report(const DiagnosticCode& code, std::string_view message,
                                 const ast::RealSrcSpan& span, std::string_view excerpt,
                                 const RenderStyle& style) {
  std::string out = diagnostic_header(code, style);
  out += ' ';
  out += message;
  out += "\n\n";
  ast::fmt_source_location(out, span);
  out += ":\n\n";
  out += excerpt;
  out += "\n\n";
  hint_line(out, code);
  return out;
}

std::string traceback_line(const TracebackItem& item) {
  // A marker for left-out steps shows only their number; its span is read by traceback_report.
  if (item.steps_left_out != 0)
    return "    … " + std::to_string(item.steps_left_out) + " more steps …";
  std::string out = "    while ";
  out += item.text;
  out += ',';
  if (const ast::RealSrcSpan* span = item.span.get_if()) {
    out += "\n        defined at ";
    ast::fmt_source_location(out, *span);
  }
  return out;
}

std::string traceback_report(const std::vector<TracebackItem>& items, const DiagnosticCode& code,
                             std::string_view message, bool internal,
                             const ReportEnvironment& env) {
  std::string out = std::string(kTracebackHeading);
  out += '\n';
  // Items are stored innermost first but written outermost first, as Python does. Testing before
  // decrementing keeps the unsigned index from wrapping, so an empty list writes nothing.
  for (std::size_t k = items.size(); k-- > 0;) {
    out += traceback_line(items[k]);
    if (k != 0) out += '\n';
  }
  out += "\n\n";

  const ast::RealSrcSpan* innermost = nullptr;
  for (const TracebackItem& item : items) {
    // Steps without a real span are passed over; if none has one, the whole location section is
    // left out.
    if ((innermost = item.span.get_if()) != nullptr) break;
  }
  if (innermost != nullptr) {
    ast::fmt_source_location(out, *innermost);
    out += ":\n\n";
    // The excerpt callback may be unset; the location line is written all the same.
    if (env.source_excerpt) out += env.source_excerpt(*innermost);
    out += "\n\n";
    if (env.python_major == 3 && env.python_minor < 11) {
      out += "(more precise source location is available with Python 3.11 and later)\n\n\n";
    }
  }

  out += diagnostic_header(code, env.style);
  out += ' ';
  out += message;
  out += "\n\n";
  if (internal) {
    out += internal_error_footer(env.style);
    out += "\n\n";
  }
  // The hint comes last and adds no newline, so the report ends with the address.
  hint_line(out, code);
  return out;
}

}  // namespace bq::diagnostics
