// The sides of the single comparisons compiled last, lowered, a memo for each of the last few
// kinds of row: a constraint per row of a Python loop takes its sides from the memo of the rows
// written at its call site, with its own numbers put in (evaluation/family_body_memo.h), also
// when a loop writes two or three kinds of row in turn (a balance and a set-up link per period).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "evaluation/entry_points.h"
#include "evaluation/family_body_memo.h"

namespace bq::compiler {

class SideMemos {
 public:
  evaluation::FamilyBodyMemo& left(const evaluation::CheckedExpr& side) { return left_.of(side); }
  evaluation::FamilyBodyMemo& right(const evaluation::CheckedExpr& side) { return right_.of(side); }

 private:
  static constexpr std::size_t kKinds = 4;

  struct Kinds {
    std::array<evaluation::FamilyBodyMemo, kKinds> memos;
    std::array<std::uint64_t, kKinds> used{};  // when each was last taken
    std::uint64_t clock = 0;
    std::size_t last = 0;  // the memo taken last: a loop's rows of one kind come in runs
    // The place of the side no memo kept when it was last asked for, and the memo it was given:
    // a side never lowered (a number, `<= 1`) is asked for row after row, and only that memo
    // can have come to keep its place since.
    const void* missed_at = nullptr;
    std::size_t missed = 0;
    // The memo keeping a side written where `side` is, else the one taken longest ago.
    evaluation::FamilyBodyMemo& of(const evaluation::CheckedExpr& side);
  };

  Kinds left_;
  Kinds right_;
};

}  // namespace bq::compiler
