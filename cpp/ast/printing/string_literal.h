// The text of a string literal: in double quotes, with escapes for the quote, the backslash,
// tab, carriage return, line feed and NUL, and \u{...} for every character that is not
// printable or that extends a grapheme (so that a combining mark never merges with the quote).
#pragma once

#include <string>
#include <string_view>

namespace bq::ast {

void write_string_literal(std::string& out, std::string_view text);

}  // namespace bq::ast
