// The orders of interned names by their texts (symbols themselves order by first interning).
#pragma once

#include <string>
#include <utility>

#include "support/interner.h"

namespace bq::support {

// Whether the text of `a` sorts strictly before the text of `b`, byte by byte (a prefix
// first): the order in which declared items are listed by name.
inline bool symbol_text_less(Symbol a, Symbol b) { return a.text() < b.text(); }

// The key of the case-insensitive order: the text in lower case (full Unicode mapping), then
// the text itself.
std::pair<std::string, std::string> name_order_key(Symbol name);
// Case-insensitive, and of two names equal but for case the one with the smaller bytes first:
// b, A, a, B sort as A, a, B, b. Displays of a problem's declared items list them this way.
bool name_order_less(Symbol a, Symbol b);

}  // namespace bq::support
