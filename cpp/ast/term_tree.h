// Sums of terms added in any grouping, kept compact: `(t1 + t2) + (t3 + t4)`, the pairs of a list
// summed level by level, a compact tree and a term or another compact tree added. The terms are
// the records of a TermSum node of form Tree (term_sum.h) in the order written; its additions are
// the steps of a walk of the tree it stands for, each step taking the next record or adding the
// two operands made last (the later one on the right), so that a walk in that order with a stack
// makes the tree, node for node, as it was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ast/expr.h"
#include "ast/shared_items.h"
#include "ast/small_list.h"
#include "ast/term_sum.h"
#include "ast/term_sum_reader.h"
#include "support/chunked_log.h"

namespace bq::ast {

// One addition of a tree: its operator, its node's span and metadata (the root's are the TermSum
// node's own).
struct TermAddition {
  Located<BinaryNumericOp> op{BinaryNumericOp::Add, {}};
  SrcSpan node_span;
  LaTeXMetadata node_ext;
};

// The steps of compact trees, a window of a store shared with other trees, and the additions the
// steps name. A tree grown by a term in place shares the store with the tree it grew from: at its
// end (a term added on the right) or at both ends (a term added on the left: its step before
// the window, the addition after it). Positions are the window's, from 0; copying one copies the
// window, not the store.
class TermSteps {
 public:
  // A step taking the next record; any other is 1 + the id of an addition, or kWrap + the id of
  // a wrap written around the operand made last.
  static constexpr std::uint32_t kTerm = 0;
  static constexpr std::uint32_t kWrap = std::uint32_t{1} << 31;
  static bool is_wrap(std::uint32_t step) { return (step & kWrap) != 0; }
  // What a step does, decoded for a reader's switch (so that one forgetting a kind of step does
  // not compile), and the id of its addition or wrap.
  enum class Kind : std::uint8_t { Term, Addition, Wrap };
  struct Decoded {
    Kind kind;
    std::uint32_t id;
  };
  static Decoded decode(std::uint32_t step) {
    if (step == kTerm) return {Kind::Term, 0};
    if (is_wrap(step)) return {Kind::Wrap, step - kWrap};
    return {Kind::Addition, step - 1};
  }
  Decoded step(std::size_t k) const { return decode(at(k)); }

  TermSteps();

  // The steps from the window's first one to the end of the store.
  std::size_t size() const { return static_cast<std::size_t>(store_->steps.end() - first_); }
  std::uint32_t at(std::size_t k) const {
    return store_->steps[first_ + static_cast<std::ptrdiff_t>(k)];
  }
  const TermAddition& addition(std::uint32_t id) const { return store_->additions[id]; }
  std::size_t addition_count() const { return store_->additions.size(); }
  const TermWrap& wrap(std::uint32_t id) const { return store_->wraps[id]; }
  std::size_t wrap_count() const { return store_->wraps.size(); }
  // Whether the window starts at the store's first step; whether its first `count` steps reach
  // the store's end.
  bool at_front() const { return first_ == store_->steps.begin(); }
  bool at_back(std::size_t count) const {
    return first_ + static_cast<std::ptrdiff_t>(count) == store_->steps.end();
  }

  void push_term() { store_->steps.push_back(kTerm); }
  // Steps after the store's last, in order (kTerm, 1 + an addition's id or kWrap + a wrap's).
  void append(std::span<const std::uint32_t> steps) { store_->steps.append(steps); }
  void push_addition(std::uint32_t id) { store_->steps.push_back(id + 1); }
  void push_wrap(std::uint32_t id) { store_->steps.push_back(kWrap + id); }
  // A step before the store's first, the window's first from now on. Precondition: at_front().
  void push_front_step(std::uint32_t step) {
    store_->steps.push_front(step);
    first_ -= 1;
  }
  // The id of an addition written as `a` among the last ones, or a new one.
  std::uint32_t addition_for(const TermAddition& a) {
    return addition_for(a.op, a.node_span, a.node_ext);
  }
  // The same for an addition of these parts, copied only when it is a new one.
  std::uint32_t addition_for(const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
                             const LaTeXMetadata& node_ext);
  // The id of the latest wrap written as `w`, however far back, or a new one.
  std::uint32_t wrap_for(const TermWrap& w);
  // The same for the wrap made of `parts`, which is made only when it is a new one.
  std::uint32_t wrap_for(const WrapParts& parts);
  // When this window is the store's only one: drops the steps outside its first `count`, and
  // says whether the window holds the whole store now (TermRecords::keep_window_only).
  bool keep_window_only(std::size_t count);
  // Whether another window holds the store too: this one dies without it then.
  bool shares_store() const { return store_.use_count() > 1; }
  // A new store with the window's first `count` steps and every addition.
  std::shared_ptr<TermSteps> copy_prefix(std::size_t count) const;
  // A window of the same store from this one's `step`-th step on.
  std::shared_ptr<TermSteps> window_from(std::size_t step) const;
  // Calls `visit(step)` with each of the first `count` steps, in order.
  template <class Visit>
  void for_each_step(std::size_t count, Visit&& visit) const {
    store_->steps.for_each_stretch(first_, count, [&](std::span<const std::uint32_t> steps) {
      for (const std::uint32_t step : steps) visit(step);
    });
  }
  // Appends the first `count` steps of `from`, its addition `a` as `ids[a]` here and its wrap
  // `w` as `wrap_ids[w]` (every addition and wrap they take has one). `from` may be a window of
  // this store.
  void append_steps_of(const TermSteps& from, std::size_t count, std::span<const std::uint32_t> ids,
                       std::span<const std::uint32_t> wrap_ids);
  // Prepends them alike, before the window's first step, in their order. Precondition:
  // at_front().
  void prepend_steps_of(const TermSteps& from, std::size_t count,
                        std::span<const std::uint32_t> ids,
                        std::span<const std::uint32_t> wrap_ids);

 private:
  struct WrapIndex;
  // wrap_for's search among the wraps of `fingerprint`, `same(wrap)` telling the one sought,
  // `make()` the wrap added when none is.
  template <class Same, class Make>
  std::uint32_t found_or_added_wrap(std::uint64_t fingerprint, const Same& same, const Make& make);
  struct Store {
    Store();
    ~Store();
    support::TwoEndedLog<std::uint32_t> steps;
    SharedItems<TermAddition> additions;
    SharedItems<TermWrap> wraps;
    // wrap_fingerprint of each wrap: a scaling by a new literal at every level tells the wraps
    // searched apart without reading them.
    std::vector<std::uint64_t> wrap_fingerprints;
    // The wraps by fingerprint, once there are enough of them (made again after a copy).
    std::unique_ptr<WrapIndex> wrap_index;
  };
  std::shared_ptr<Store> store_;
  std::ptrdiff_t first_ = 0;  // the window's first step in the store
};

// How many records an addition may copy into a tree (those of the side the tree does not grow
// from in place, or of both when neither side may grow: a tree other sums have grown from at that
// end): past that the addition stays a node above the compact sums, so that no addition costs
// more than this and sums sharing their operands (`s + s`, built again and again) never copy them
// more than once per addition.
inline constexpr std::size_t kMaxTreeCopy = 4096;

// Whether a compact tree may hold the negations and scalings written around its operands
// (unless BQ_TREE_WRAPS=0, which keeps them nodes above the trees they wrap).
bool tree_wraps_enabled();

// `lhs op rhs` (an addition or a subtraction written at `span`, with empty metadata) as a compact
// tree, when each side is a term, a compact tree or a tree of additions of terms (not both
// written, one of them a term, unless the other's top addition has its term on the far side: a
// term on the left and on the right in turn; else it is a chain's), the two hold
// kMinTermSumLength terms or more, and no addition of two equal operands is among them (the
// general evaluation doubles those). A compact tree on the left grows at its end in place, one on
// the right at both ends; a side may also be written additions and wraps around one compact tree,
// which grow it at both ends. A tree that other sums grew from owns its stores again once those
// have died; while they live, one added to written terms stays a node above it. Operands written
// alike become one cell (`lhs op lhs`), as lowering makes them one occurrence.
// `counted`, when given, is set to the operands the node `lhs op rhs` holds as counted here, for
// the caller to keep in that node when no tree is made (OperandCount).
std::optional<ExprRef<LatexPhase>> tree_with_operands(const Located<BinaryNumericOp>& op,
                                                      const ExprRef<LatexPhase>& lhs,
                                                      const ExprRef<LatexPhase>& rhs,
                                                      const SrcSpan& span,
                                                      OperandCount* counted = nullptr);

// An operand of an addition, written as nodes around a compact tree, that the addition grew into
// a compact tree of its own on the way, or written additions of a few terms that the addition
// copied into its tree (`cell` the operand's, `compact` the same tree in compact form: for the
// latter, a window of the addition's tree): the caller, who holds the operand, may hold the
// compact form in its place, so that the next additions to it read a tree, not its nodes again,
// and the nodes are let go while the addition has just read them.
struct CompactedOperand {
  const Located<AstExpr<LatexPhase>>* cell;
  ExprRef<LatexPhase> compact;
};
// While one lives, the additions on its thread keep the operands they compact in it (none are kept
// otherwise: a reader of saved problems has no operands to hold).
class CompactedOperands {
 public:
  CompactedOperands();
  ~CompactedOperands();
  CompactedOperands(const CompactedOperands&) = delete;
  CompactedOperands& operator=(const CompactedOperands&) = delete;

  // An addition keeps one or two (the sides it compacted): in place, so that the scope every
  // operator slot opens takes no heap block when it keeps some.
  using Operands = SmallList<CompactedOperand, 2>;
  Operands& operands() { return operands_; }

 private:
  Operands operands_;
  CompactedOperands* outer_;
};

// One side of an addition as a reader of other nodes than cells (the problem decoder) holds it:
// a compact tree that nothing else grows from (`tree`, null while the reader only counts);
// additions of `terms` terms written as plain nodes (no spans, empty metadata, no addition of two
// equal operands among them), their steps in the order of a walk (`written`); or an operand of
// any other form.
struct PlainTreeStep {
  bool is_term = true;
  PlainTerm term;                             // a term's
  BinaryNumericOp op = BinaryNumericOp::Add;  // an addition's
  std::uint64_t handle = 0;                   // a term's, given to make_term
};
enum class PlainTreeKind : std::uint8_t { Written, Tree, Other };
struct PlainTreeSide {
  PlainTreeKind kind = PlainTreeKind::Other;
  std::size_t terms = 0;
  const TermSumNode<LatexPhase>* tree = nullptr;
  std::span<const PlainTreeStep> written;
};

// Whether `tree_with_operands(op, lhs, rhs, {})`, op an addition or a subtraction, makes a compact
// tree of such sides, not written alike: what their kinds and terms decide (a side only counted,
// its tree null and its steps empty, is taken to own its ends and to add no term at its top).
bool plain_sides_make_tree(const PlainTreeSide& lhs, const PlainTreeSide& rhs);
// Whether such sides meet as a reader of whole trees in a walk's order leaves to the general
// road: a term and written additions of enough terms (what the additions' top adds decides), and
// a left side the right tree grows by at its front (the stores' order is not the walk's).
bool plain_sides_left_to_general_road(const PlainTreeSide& lhs, const PlainTreeSide& rhs);

// That compact tree, built as tree_with_operands builds it (the records, templates and steps
// alike); null when the addition stays a node of its own. A new template's term is made by
// `make_term(handle)`.
std::shared_ptr<TermSumNode<LatexPhase>> plain_tree_with_operands(
    BinaryNumericOp op, const PlainTreeSide& lhs, const PlainTreeSide& rhs,
    const std::function<ExprRef<LatexPhase>(std::uint64_t)>& make_term);

// Whether plain_tree_with_operands grows the compact tree `tree` by one term added by `op` (on
// its left when `term_first`, else on its right) in place, over the tree's own stores: what it
// does while the tree owns the end the term goes at.
bool grows_tree_with_plain_term(BinaryNumericOp op, const TermSumNode<LatexPhase>& tree,
                                bool term_first);
// That growth made on `tree` itself, the steps plain_tree_with_operands takes, so that a reader
// growing one tree by many terms makes no tree per term. A new template's term is made by
// `make_term()`. Precondition: grows_tree_with_plain_term(op, tree, term_first), and no other
// tree holds `tree`'s windows (TermRecords, TermSteps).
void grow_tree_with_plain_term(TermSumNode<LatexPhase>& tree, BinaryNumericOp op,
                               const PlainTerm& term, bool term_first,
                               const std::function<ExprRef<LatexPhase>()>& make_term);

// A compact tree written a step at a time, in the order of a walk, its root last: the tree that
// tree_with_operands builds level by level when every addition below the root makes a compact
// tree or additions of a few terms that a tree takes in, and its terms are written in at most
// kTemplatesSearched ways (so that each level finds every template it has met).
class PlainTreeWriter {
 public:
  PlainTreeWriter();
  void add(const PlainTreeStep& step, const std::function<ExprRef<LatexPhase>()>& make_term);
  std::shared_ptr<TermSumNode<LatexPhase>> finish();

 private:
  std::shared_ptr<TermSumNode<LatexPhase>> sum_;
  // The last term's template: the one a term written the same way finds first.
  std::optional<std::uint32_t> last_template_;
  PlainTerm last_term_;
};

}  // namespace bq::ast
