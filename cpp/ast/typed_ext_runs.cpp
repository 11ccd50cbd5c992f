#include "ast/typed_ext_runs.h"

#include <algorithm>
#include <utility>

namespace bq::ast {

std::uint32_t TypedExtRuns::add_ext(TypedExt ext) {
  exts_.push_back(std::move(ext));
  return static_cast<std::uint32_t>(exts_.size() - 1);
}

bool TypedExtRuns::same_over(const TypedExtRuns& other, std::size_t count) const {
  std::size_t run = 0, other_run = 0;
  for (std::size_t node = 0; node < count;) {
    if (!(at(node, run) == other.at(node, other_run))) return false;
    // Both annotations hold up to the next run's start on either side, past `node`.
    std::size_t next = count;
    if (run + 1 < runs_.size()) next = std::min(next, runs_[run + 1].first);
    if (other_run + 1 < other.runs_.size()) next = std::min(next, other.runs_[other_run + 1].first);
    node = next;
  }
  return true;
}

}  // namespace bq::ast
