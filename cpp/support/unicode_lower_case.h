// Lower case by the full Unicode mapping, as names are compared case-insensitively.
#pragma once

#include <string>
#include <string_view>

namespace bq::support {

// The text in lower case: simple and unconditional special mappings (U+0130 becomes two code
// points) and the final-sigma rule. Bytes that start no valid UTF-8 sequence are copied.
std::string utf8_to_lower(std::string_view text);

}  // namespace bq::support
