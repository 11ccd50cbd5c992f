// Which code points debug texts write as they are (the rest get a \u{...} escape).
#pragma once

namespace bq::support {

// False for control, format, surrogate, private-use and unassigned code points, for line and
// paragraph separators, and for spaces other than the ASCII space.
bool is_printable(char32_t c);

}  // namespace bq::support
