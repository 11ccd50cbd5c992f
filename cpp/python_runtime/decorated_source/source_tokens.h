// The tokens of a decorated function's source, read with the interpreter's own `tokenize`
// module, with the code-point columns it reports turned into UTF-8 byte offsets of the text.
// Call with the interpreter lock held.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "python_runtime/decorated_source/python_source.h"

namespace bq::python {

// The tokens of `text` in order, up to the first tokenizing error, which is dropped (an
// indented text ends in one). nullopt with the Python error set when `tokenize` cannot be
// used, and for an interrupt raised meanwhile.
std::optional<std::vector<SourceToken>> read_source_tokens(std::string_view text);

}  // namespace bq::python
