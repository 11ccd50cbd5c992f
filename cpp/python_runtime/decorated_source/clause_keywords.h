// Where the for clauses of comprehensions begin. The interpreter's syntax tree gives a for
// clause (`comprehension`) no location, so its start is found among the tokens: the `for`
// keyword right before its target, or the `async` before that keyword.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "python_runtime/decorated_source/python_source.h"

namespace bq::python {

class ClauseKeywords {
 public:
  // The keywords among `tokens` of `text` (the source as the interpreter handed it over, which
  // starts on line `first_line` of the user's file).
  ClauseKeywords(std::string_view text, std::uint64_t first_line,
                 std::span<const SourceToken> tokens);

  // The start of the for clause whose target starts at `target` (a position of the user's
  // file); nullopt when no keyword stands before it.
  std::optional<FilePosition> clause_start(const FilePosition& target, bool is_async) const;

 private:
  std::vector<FilePosition> for_keywords_, async_keywords_;  // in source order
};

}  // namespace bq::python
