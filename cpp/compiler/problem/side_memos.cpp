#include "compiler/problem/side_memos.h"

namespace bq::compiler {

evaluation::FamilyBodyMemo& SideMemos::Kinds::of(const evaluation::CheckedExpr& side) {
  // The sides written at one place are kept by one memo at most (a memo lowers a side only when
  // none keeps its place), so the one taken last, keeping the run's place, is the one the search
  // below would find.
  if (memos[last].keeps_a_side_written_at(side)) {
    used[last] = ++clock;
    return memos[last];
  }
  const void* at = side.src_span.get_if();
  if (at != nullptr && at == missed_at) {
    used[missed] = ++clock;
    last = missed;
    return memos[missed];
  }
  std::size_t taken = 0;
  for (std::size_t k = 0; k < kKinds; ++k) {
    if (memos[k].keeps_a_side_written_at(side)) {
      taken = k;
      break;
    }
    if (used[k] < used[taken]) taken = k;
  }
  if (!memos[taken].keeps_a_side_written_at(side)) {
    missed_at = at;
    missed = taken;
  }
  used[taken] = ++clock;
  last = taken;
  return memos[taken];
}

}  // namespace bq::compiler
