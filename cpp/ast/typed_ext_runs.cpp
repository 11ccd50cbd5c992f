#include "ast/typed_ext_runs.h"

#include <utility>

namespace bq::ast {

std::uint32_t TypedExtRuns::add_ext(TypedExt ext) {
  exts_.push_back(std::move(ext));
  return static_cast<std::uint32_t>(exts_.size() - 1);
}

}  // namespace bq::ast
