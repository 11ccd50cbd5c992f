// UTF-8 decoding and encoding helpers shared by the text escapers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace bq::support {

// The code point at `text[i]` and its length in bytes; a length of 0 when the bytes there
// start no valid UTF-8 sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t i);

// Appends the UTF-8 encoding of a valid code point.
void append_utf8(std::string& out, char32_t c);

// Appends `value` in lower-case hexadecimal digits, without prefix or padding.
void append_hex(std::string& out, std::uint32_t value);

}  // namespace bq::support
