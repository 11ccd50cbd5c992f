#include "compiler/problem/side_memos.h"

namespace bq::compiler {

evaluation::FamilyBodyMemo& SideMemos::Kinds::of(const evaluation::CheckedExpr& side) {
  std::size_t taken = 0;
  for (std::size_t k = 0; k < kKinds; ++k) {
    if (memos[k].keeps_a_side_written_at(side)) {
      taken = k;
      break;
    }
    if (used[k] < used[taken]) taken = k;
  }
  used[taken] = ++clock;
  return memos[taken];
}

}  // namespace bq::compiler
