// The typings of the last rows typed afresh, found again by the cells of their untyped sides: a
// row written again from the same expressions (`p.Constraint("row", e <= n)` in a loop run twice,
// or k times) takes the typed sides of the row before instead of typing them again, which for a
// long written sum costs as much as its first typing. Sharing those sides also makes the repeat
// cheap to tell from the first where it is added and compiled: equal cells, not equal trees.
//
// Only the comparison's own node is new in such a row, and it is compared in full (operator,
// spans and annotation). Each side is the kept row's own cell, or a number written alone
// (`<= n`, whose literal a call site may make again) equal to the kept one bit for bit, at equal
// spans. Typing reads nothing else but the declarations, which the count of the namespace's
// items stands for (items are only ever added). No tree is held that the rows do not hold: the
// untyped and typed sides are watched, not kept alive (a watched cell's own few words stay
// allocated until its entry makes room, not the tree below it), so a row dropped by the user is
// not kept by this memo, and a row whose sides are gone is typed afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "ast/expr.h"
#include "ast/located.h"
#include "model/single_comparison.h"

namespace bq::model {

class SameRowTypings {
 public:
  using UntypedRef = ast::ExprRef<ast::LatexPhase>;

  // The typed comparison of `comparison` (an OverloadedComparison node) taken from a kept row;
  // nothing when none serves, or when only the general road may be taken.
  std::optional<SimpleComparison> find(const UntypedRef& comparison, std::size_t names) const;
  // Keeps `typed`, the comparison typed afresh from `comparison` under `names` items, in the
  // place of the row kept longest ago.
  void keep(const UntypedRef& comparison, std::size_t names, const SimpleComparison& typed);

 private:
  using UntypedCell = ast::Located<ast::LatexExpr>;
  struct Side {
    std::weak_ptr<const UntypedCell> cell;
    const UntypedCell* at = nullptr;  // the cell's address, compared before it is locked
    // A number written alone, held (a literal is a few words) and compared by value and spans
    // when the row's literal is another cell.
    std::optional<UntypedRef> literal;
  };
  struct Kept {
    std::size_t names = 0;
    ast::SrcSpan span;  // the comparison node's
    ast::Located<ast::ComparisonOp> op;
    ast::LaTeXMetadata ext;
    Side lhs;
    Side rhs;
    std::weak_ptr<const typing::LocatedExpr> typed_lhs;
    std::weak_ptr<const typing::LocatedExpr> typed_rhs;
    ast::Located<ConstraintSense> sense;
    ComparisonShape shape;
    std::uint64_t typed_like = 0;
  };
  static bool serves(const Kept& kept, const ast::Comparison<ast::LatexPhase>& comparison,
                     const ast::SrcSpan& span, std::size_t names);

  // A loop body may write a few rows, each again.
  static constexpr std::size_t kKeptRows = 4;
  std::array<std::optional<Kept>, kKeptRows> kept_{};
  std::size_t next_ = 0;  // the place the next row kept takes
};

}  // namespace bq::model
