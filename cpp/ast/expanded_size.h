// How much bigger an expression is written out than it is held. A sub-expression several
// parents share (one cell held more than once: `e = e + e` in Python, a node a decoded message
// refers to twice) is one cell, but a walk that does not share its work meets it once per
// path: 40 doublings are 41 cells and 2^41 - 1 nodes written out. This measures both, visiting
// each shared cell once, so that such a walk can be refused before it starts.
#pragma once

#include <cstdint>
#include <memory>

#include "ast/expr.h"

namespace bq::ast {

struct ExpandedSize {
  std::uint64_t cells = 0;     // the distinct nodes, plus one per record of a compact sum
  std::uint64_t expanded = 0;  // the nodes written out; `limit + 1` once past `limit`
};

// Stops as soon as the written-out count passes `limit`. Trees of any depth.
template <class P>
ExpandedSize expanded_size(const ExprRef<P>& root, std::uint64_t limit);
// The same for a node held outside a cell (a printer's root).
template <class P>
ExpandedSize expanded_size(const AstExpr<P>& root, std::uint64_t limit);

// For walks that write a tree out under the text budget (support/text_budget.h): refuses
// (support::TextTooLong) when `cell` is held more than once and stands for more nodes written
// out than the budget has left. Measuring visits the cell's distinct nodes, no more than the
// walk would spend writing it out, so the check adds nothing to the walk's cost.
template <class P>
void refuse_written_out_past_budget(const ExprRef<P>& cell);
// The same for the root of a walk, held or not: always measured.
template <class P>
void refuse_written_out_past_budget(const AstExpr<P>& root);

// Whether walking `root` written out would cost far more than its cells: more than
// `kMaxExpandedNodes` nodes and more than `kMaxExpansion` times its cells. A tree that shares
// nothing never is.
inline constexpr std::uint64_t kMaxExpandedNodes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxExpansion = 16;
template <class P>
bool expands_far_beyond_its_cells(const ExprRef<P>& root);

namespace detail {
template <class P>
class ExpandedSizeWalk;
}

// The same over many roots one after another (every constraint of a problem), each measured on
// its own, the walk's room kept from one to the next.
template <class P>
class FarExpansionCheck {
 public:
  FarExpansionCheck();
  ~FarExpansionCheck();
  FarExpansionCheck(const FarExpansionCheck&) = delete;
  FarExpansionCheck& operator=(const FarExpansionCheck&) = delete;

  bool operator()(const ExprRef<P>& root);

 private:
  std::unique_ptr<detail::ExpandedSizeWalk<P>> walk_;
};

// expanded_size over many roots one after another (every expression of a problem, most of them
// a few nodes), the walk's room kept from one to the next.
template <class P>
class ExpandedSizes {
 public:
  ExpandedSizes();
  ~ExpandedSizes();
  ExpandedSizes(const ExpandedSizes&) = delete;
  ExpandedSizes& operator=(const ExpandedSizes&) = delete;

  ExpandedSize operator()(const AstExpr<P>& root, std::uint64_t limit);

 private:
  std::unique_ptr<detail::ExpandedSizeWalk<P>> walk_;
};

}  // namespace bq::ast
