// The order of interned names by their texts (symbols themselves order by first interning).
#pragma once

#include "support/interner.h"

namespace bq::support {

// Whether the text of `a` sorts strictly before the text of `b`, byte by byte (a prefix
// first): the order in which declared items are listed by name.
inline bool symbol_text_less(Symbol a, Symbol b) { return a.text() < b.text(); }

}  // namespace bq::support
