#include "python_runtime/decorated_source/clause_keywords.h"

#include <algorithm>

namespace bq::python {
namespace {

bool position_less(const FilePosition& a, const FilePosition& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// The last position before `limit`, if any.
std::optional<FilePosition> last_before(const std::vector<FilePosition>& positions,
                                        const FilePosition& limit) {
  auto after = std::lower_bound(positions.begin(), positions.end(), limit, position_less);
  if (after == positions.begin()) return std::nullopt;
  return *(after - 1);
}

}  // namespace

ClauseKeywords::ClauseKeywords(std::string_view text, std::uint64_t first_line,
                               std::span<const SourceToken> tokens) {
  // The handed-over text has the user's columns: only its lines are offset.
  const PythonSource unchanged(std::string(text), {}, first_line);
  for (const SourceToken& token : tokens) {
    if (token.kind == SourceTokenKind::kForKeyword) {
      for_keywords_.push_back(unchanged.file_position_of_offset(token.start));
    } else if (token.kind == SourceTokenKind::kAsyncKeyword) {
      async_keywords_.push_back(unchanged.file_position_of_offset(token.start));
    }
  }
}

std::optional<FilePosition> ClauseKeywords::clause_start(const FilePosition& target,
                                                         bool is_async) const {
  std::optional<FilePosition> keyword = last_before(for_keywords_, target);
  if (!keyword || !is_async) return keyword;
  std::optional<FilePosition> async_keyword = last_before(async_keywords_, *keyword);
  return async_keyword ? async_keyword : keyword;
}

}  // namespace bq::python
