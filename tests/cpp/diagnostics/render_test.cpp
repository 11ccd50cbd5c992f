/*
 * Pins the exact text of error reports, from the smallest parts up to whole tracebacks. The style
 * is worked out from environment values passed as arguments, then handed to the header and footer
 * functions, so the results don't depend on the terminal running the tests. Source excerpts are
 * rendered from literal text, and the traceback tests inject that renderer through a
 * ReportEnvironment. Expected addresses are built from the settings constants, so changing a
 * setting doesn't break the comparisons.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bq_settings.h"
#include "diagnostics/rendering/render.h"

namespace bq::diagnostics {
namespace {

const std::string kBase = settings::error_documentation_base;
const std::string kChat = settings::community_chat_address;

std::string hint(const char* code) {
  return "Hint: You can read the description and possible fix at " + kBase + code + ".html";
}

// Splits on line feeds and keeps empty pieces, so n line feeds give n + 1 entries: "a\n" becomes
// "a" and "". Blank lines in a report therefore take up an index of their own.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) return lines;
    pos = nl + 1;
  }
}

// Lines count from 1, columns from 0 with the end column exclusive. Columns 4 to 9 thus cover five
// characters, while reports add one to both numbers and print "col 5-10".
ast::RealSrcSpan span(std::uint64_t l1, std::uint64_t c1, std::uint64_t l2, std::uint64_t c2) {
  return ast::RealSrcSpan{"model.py", {l1, c1}, {l2, c2}};
}

TEST(RenderStyle, FromEnvironment) {
  using O = std::optional<std::string_view>;
  struct Case {
    bool notebook;
    O term, term_program;
    bool colour, links;
  };
  // Colour and links are decided separately. Outside a notebook, colour needs a set TERM, even an
  // empty one, and links need an exact, case-sensitive TERM_PROGRAM match; "vscode" without TERM
  // therefore gives links but no colour.
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, false, false},
      {false, O(""), std::nullopt, true, false},  // TERM set to the empty string
      {false, O("xterm"), O("vscode"), true, true},
      {false, std::nullopt, O("vscode"), false, true},
      {false, std::nullopt, O("VSCode"), false, false},
      {false, std::nullopt, O("vscode "), false, false},
      {false, std::nullopt, O("iTerm"), false, false},
      {false, std::nullopt, O("Apple_Terminal"), false, false},
      {false, std::nullopt, O("WezTerm"), false, true},
      {true, std::nullopt, O("iTerm.app"), true, false},   // a notebook: coloured, never linked
      {false, O("\xff"), O("ghostty\xff"), false, false},  // not UTF-8: counts as unset
  };
  for (const Case& c : cases) {
    RenderStyle style = render_style_for(c.notebook, c.term, c.term_program);
    EXPECT_EQ(style.colour, c.colour) << c.term.value_or("<unset>");
    EXPECT_EQ(style.hyperlinks, c.links) << c.term_program.value_or("<unset>");
  }
}

TEST(Header, PlainColouredAndLinked) {
  // The number is padded to four digits in the text form, so 600 stays 0600 and 3 becomes 0003.
  DiagnosticCode code = error_code("TE", 600);
  const std::string url = kBase + "E-TE0600.html";
  EXPECT_EQ(diagnostic_header(code, {false, false}), "error[E-TE0600]");
  EXPECT_EQ(diagnostic_header(code, {true, false}), "\x1b[1;31merror[E-TE0600]\x1b[0m");
  // The link opens with the address and closes with an empty one. It wraps just the bracketed
  // code, leaving the word "error" outside.
  EXPECT_EQ(diagnostic_header(code, {false, true}),
            "error\x1b]8;;" + url + "\x1b\\[E-TE0600]\x1b]8;;\x1b\\");
  // The sequences nest: colour starts before the link and is reset after it closes, so the link
  // text is coloured too.
  EXPECT_EQ(diagnostic_header(code, {true, true}),
            "\x1b[1;31merror\x1b]8;;" + url + "\x1b\\[E-TE0600]\x1b]8;;\x1b\\\x1b[0m");
  EXPECT_EQ(documentation_url(code), url);
}

TEST(Footer, PlainAndLinked) {
  EXPECT_EQ(internal_error_footer({}),
            "This is a bug in Brevanquist - please report it to the developers in community "
            "Discord (" +
                kChat + ") with the full error output.");
  // With links on, the address moves from the visible parentheses into the link target.
  EXPECT_EQ(internal_error_footer({false, true}),
            "This is a bug in Brevanquist - please report it to the developers in \x1b]8;;" +
                kChat + "\x1b\\community Discord\x1b]8;;\x1b\\ with the full error output.");
}

TEST(SourceExcerpt, LinesAndMarkers) {
  struct Case {
    ast::RealSrcSpan span;
    std::string text;
    std::string expected;
  };
  // Expected marker padding is the gutter width plus the start column. With a one-digit line
  // number the gutter is 4 + 1 + 2 + 1 + 2 = 10 characters, so column 4 gives 14 spaces; two
  // digits make it 11. In the last case, columns 6 to 2 must yield zero carets: an unsigned 2 - 6
  // would wrap to a huge count.
  const Case cases[] = {
      // One line: the marker covers the columns exactly.
      {span(9, 4, 9, 9), "    x + y\n", "    9  |      x + y\n" + std::string(14, ' ') + "^^^^^"},
      // Several lines: first from the start column to its end, middle lines from their first
      // non-space byte, the last up to the end column; numbers padded to the widest.
      {span(8, 6, 12, 5), "total = (a +\n    b +\n  c +\n\n    d) * 2\n",
       "    08  |  total = (a +\n" + std::string(11 + 6, ' ') +
           "^^^^^^\n"
           "    09  |      b +\n" +
           std::string(11 + 4, ' ') +
           "^^^\n"
           "    10  |    c +\n" +
           std::string(11 + 2, ' ') +
           "^^^\n"
           "    11  |  \n" +
           std::string(11, ' ') +
           "\n"
           "    12  |      d) * 2\n" +
           std::string(11 + 4, ' ') + "^"},
      // Tabs are not leading spaces.
      {span(1, 0, 2, 3), "a\n\tbc\n",
       "    1  |  a\n" + std::string(10, ' ') +
           "^\n"
           "    2  |  \tbc\n" +
           std::string(10, ' ') + "^^^"},
      // Windows line endings: no "\r", and it does not count in the length.
      {span(3, 2, 4, 1), "ab cd\r\nef\r\n",
       "    3  |  ab cd\n" + std::string(12, ' ') +
           "^^^\n"
           "    4  |  ef\n" +
           std::string(10, ' ') + "^"},
      // Nothing read: nothing shown.
      {span(5, 0, 5, 4), "", ""},
      // A last line without a line feed is still a line.
      {span(2, 1, 2, 3), "xyz", "    2  |  xyz\n" + std::string(11, ' ') + "^^"},
      // The fallback text, numbered with the start line, marked by the first line's rules.
      {span(7, 2, 8, 5), std::string(kNoCodeInfo),
       "    7  |  <No Code Info Available>\n" + std::string(12, ' ') + std::string(22, '^')},
      // End column before the start column (the file changed): no carets, no failure.
      {span(4, 6, 4, 2), "abcdefgh\n", "    4  |  abcdefgh\n" + std::string(16, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_excerpt_from_text(c.span, c.text), c.expected) << c.text;
  }
}

TEST(PlainReport, WithAndWithoutFooter) {
  EXPECT_EQ(plain_error_report(error_code("MD", 3), "msg", false, {}),
            "error[E-MD0003] msg\n\n" + hint("E-MD0003"));
  // The flag inserts the footer between message and hint. The "Internal error:" prefix is part of
  // the message passed in, not added by the report.
  EXPECT_EQ(plain_error_report(error_code("IE", 100), "Internal error: abc.", true, {}),
            "error[E-IE0100] Internal error: abc.\n\n" + internal_error_footer({}) + "\n\n" +
                hint("E-IE0100"));
}

TEST(LocatedReport, ShowsLocationAndExcerpt) {
  // The excerpt is inserted as given, so a placeholder is enough to check its position.
  EXPECT_EQ(located_error_report(error_code("SE", 1), "msg", span(3, 4, 3, 9), "EXCERPT", {}),
            "error[E-SE0001] msg\n\nFile \"model.py\", line 3, col 5-10:\n\nEXCERPT\n\n" +
                hint("E-SE0001"));
}

// The default minor version, 12, is recent enough to keep the note about source precision out of
// reports.
ReportEnvironment env_with_source(int minor = 12) {
  ReportEnvironment env;
  env.python_minor = minor;
  // The same text is returned for any span, whatever its file; the span affects just the line
  // number and markers. The lambda captures nothing, so it stays valid after this function
  // returns.
  env.source_excerpt = [](const ast::RealSrcSpan& s) {
    return source_excerpt_from_text(s, "    x + y\n");
  };
  return env;
}

TEST(TracebackReport, TwoFramesInnerLocated) {
  // Items run from innermost to outermost, and the report prints them reversed to fit "most recent
  // last". An item without a location gets no "defined at" line.
  std::vector<TracebackItem> items = {
      {"checking inner", ast::SrcSpan::real(span(3, 4, 3, 9))},
      {"checking outer", ast::SrcSpan::none()},
  };
  std::string report =
      traceback_report(items, error_code("TE", 4), "Type mismatch here", false, env_with_source());
  std::vector<std::string> expected = {
      "Traceback (most recent last):",
      "    while checking outer,",
      "    while checking inner,",
      "        defined at File \"model.py\", line 3, col 5-10",
      "",
      "File \"model.py\", line 3, col 5-10:",
      "",
      "    3  |      x + y",
      std::string(14, ' ') + "^^^^^",
      "",
      "error[E-TE0004] Type mismatch here",
      "",
      hint("E-TE0004"),
  };
  EXPECT_EQ(lines_of(report), expected);
}

TEST(TracebackReport, EmptyCallStack) {
  // With no items there are no frames and no location section, but the separators remain, leaving
  // two blank lines before the error.
  EXPECT_EQ(traceback_report({}, error_code("TE", 5), "m", false, env_with_source()),
            "Traceback (most recent last):\n\n\nerror[E-TE0005] m\n\n" + hint("E-TE0005"));
}

TEST(TracebackReport, LocationSectionUsesInnermostLocatedItem) {
  // Both "b" and "c" have locations. The section must show "b", the first located item in this
  // order, although "c" is printed first.
  std::vector<TracebackItem> items = {
      {"a", ast::SrcSpan::none()},
      {"b", ast::SrcSpan::real(span(3, 4, 3, 9))},
      {"c", ast::SrcSpan::real("other.py", {1, 0}, {1, 2})},
  };
  std::string report = traceback_report(items, error_code("MD", 5), "m", false, env_with_source());
  std::vector<std::string> lines = lines_of(report);
  // Stops the test here if the report is too short, since the checks below index up to lines[7].
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1], "    while c,");
  EXPECT_EQ(lines[2], "        defined at File \"other.py\", line 1, col 1-3");
  EXPECT_EQ(lines[3], "    while b,");
  EXPECT_EQ(lines[4], "        defined at File \"model.py\", line 3, col 5-10");
  EXPECT_EQ(lines[5], "    while a,");
  EXPECT_EQ(lines[7], "File \"model.py\", line 3, col 5-10:");
}

TEST(TracebackReport, OldInterpreterNoteAndInternalFooter) {
  std::vector<TracebackItem> located = {{"a", ast::SrcSpan::real(span(3, 4, 3, 9))}};
  // The note ends with two blank lines, where a report without it has one blank line between
  // excerpt and error.
  const std::string note =
      "(more precise source location is available with Python 3.11 and later)\n\n\n";
  std::string old = traceback_report(located, error_code("TE", 22), "Internal error: x.", true,
                                     env_with_source(10));
  // Searching from the last carets onward checks the order of note, error, footer and hint without
  // repeating the frames above.
  EXPECT_NE(old.find("^^^^^\n\n" + note + "error[E-TE0022] Internal error: x.\n\n" +
                     internal_error_footer({}) + "\n\n" + hint("E-TE0022")),
            std::string::npos)
      << old;
  // Minor version 11 is the boundary: 10 above still prints the note, 11 doesn't.
  EXPECT_EQ(traceback_report(located, error_code("TE", 4), "m", false, env_with_source(11))
                .find("Python 3.11"),
            std::string::npos);
  // Without a located item there is no note on any version.
  std::vector<TracebackItem> unlocated = {{"a", ast::SrcSpan::none()}};
  EXPECT_EQ(traceback_report(unlocated, error_code("TE", 4), "m", false, env_with_source(9))
                .find("Python 3.11"),
            std::string::npos);
}

}  // namespace
}  // namespace bq::diagnostics
