// Whether a code point extends the grapheme before it (combining marks and the like); the
// texts of string literals escape such characters so that they stay visible.
#pragma once

namespace bq::ast {

bool extends_grapheme(char32_t c);

}  // namespace bq::ast
