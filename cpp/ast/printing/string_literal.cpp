/*
 * Writes text as a double-quoted literal, decoding one code point at a time and escaping quotes,
 * backslashes, control characters and whatever would not show by itself.
 */
#include "ast/printing/string_literal.h"

#include "ast/printing/grapheme_extend.h"
#include "support/unicode_printable.h"
#include "support/utf8.h"

namespace bq::ast {

void write_string_literal(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = support::decode_utf8(text, i);
    if (length == 0) {  // not UTF-8: the byte stays visible
      out += "\\x";
      // The cast matters where char is signed: a byte such as 0xff would otherwise shift to a
      // negative index. Here it gives "\xff", and the walk resumes one byte later.
      out += "0123456789abcdef"[static_cast<unsigned char>(text[i]) >> 4];
      out += "0123456789abcdef"[static_cast<unsigned char>(text[i]) & 0xf];
      ++i;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (!support::is_printable(c) || extends_grapheme(c)) {
          out += "\\u{";
          support::append_hex(out, c);
          out += '}';
        } else {
          // Copies the original bytes, so no re-encoding is needed.
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
}

}  // namespace bq::ast
