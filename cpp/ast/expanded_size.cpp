#include "ast/expanded_size.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/child_cells_impl.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "ast/text_list.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "support/saturating.h"
#include "support/text_budget.h"

namespace bq::ast {
namespace detail {

using support::saturating_add;
using support::saturating_mul;

// Post-order with an explicit stack; a shared cell's written-out size is kept once computed.
template <class P>
class ExpandedSizeWalk {
 public:
  explicit ExpandedSizeWalk(std::uint64_t limit) : limit_(limit) {}

  // Ready to measure another root from scratch, its room kept (but a large table of shared
  // cells, which would cost its size to clear before every small root).
  void restart() {
    cells_ = 0;
    frames_.clear();
    children_.clear();
    few_sizes_.clear();
    if (sizes_.bucket_count() > kKeptBuckets)
      sizes_ = {};
    else
      sizes_.clear();
  }

  void set_limit(std::uint64_t limit) { limit_ = limit; }

  ExpandedSize run(const ExprRef<P>& root) { return run_from(root->inner, &root); }
  ExpandedSize run_node(const AstExpr<P>& root) { return run_from(root, nullptr); }

 private:
  // A node being measured; its children are children_[first, end), the unvisited from next.
  struct Frame {
    const ExprRef<P>* cell;  // null for a root held outside a cell
    std::size_t first;
    std::size_t next;
    std::size_t end;
    std::uint64_t size = 1;
  };

  ExpandedSize run_from(const AstExpr<P>& root, const ExprRef<P>* cell) {
    enter(root, cell);
    while (!frames_.empty()) {
      countdown_.tick();
      Frame& frame = frames_.back();
      if (frame.next < frame.end) {
        const ExprRef<P>* child = children_[frame.next++];
        if (const std::uint64_t* known = known_size(*child)) {
          frame.size = saturating_add(frame.size, *known);
        } else {
          enter((*child)->inner, child);
        }
      } else {
        const std::uint64_t size = frame.size;
        const ExprRef<P>* cell = frame.cell;
        children_.resize(frame.first);
        frames_.pop_back();
        if (size > limit_) return {cells_, limit_ + 1};
        if (cell != nullptr && cell->shared().use_count() > 1) keep_size(cell->get(), size);
        if (!frames_.empty())
          frames_.back().size = saturating_add(frames_.back().size, size);
        else
          return {cells_, size};
      }
    }
    return {cells_, 0};
  }

  const std::uint64_t* known_size(const ExprRef<P>& cell) const {
    if (cell.shared().use_count() < 2) return nullptr;
    for (const auto& [of, size] : few_sizes_)
      if (of == cell.get()) return &size;
    const auto found = sizes_.find(cell.get());
    return found == sizes_.end() ? nullptr : &found->second;
  }

  void keep_size(const void* cell, std::uint64_t size) {
    if (few_sizes_.size() < kFewSizes)
      few_sizes_.emplace_back(cell, size);
    else
      sizes_.emplace(cell, size);
  }

  void enter(const AstExpr<P>& node, const ExprRef<P>* cell) {
    ++cells_;
    Frame frame{cell, children_.size(), children_.size(), 0};
    if (const auto* sum = node.template get_if<typename AstExpr<P>::TermSum>()) {
      enter_term_sum(*sum->sum, frame);
    } else if (const auto* list = node.template get_if<typename AstExpr<P>::TextList>()) {
      // It stands for a List of this many literals, each a cell of its own.
      const std::uint64_t count = list->texts->texts.size();
      cells_ = saturating_add(cells_, count);
      frame.size = saturating_add(frame.size, count);
    } else {
      detail::for_each_child_cell(node,
                                  [&](const ExprRef<P>& child) { children_.push_back(&child); });
    }
    frame.end = children_.size();
    frames_.push_back(frame);
  }

  // A compact sum's records are written out as a few small term templates: each template is
  // measured once and counted once per record written as it (a shared one's cells once). The
  // node stands for the root of what it is written as: the last of a chain's additions, or
  // the fold over the list node.
  void enter_term_sum(const TermSumNode<P>& sum, Frame& frame) {
    // Each record is written as its term, a node or more: a sum of more records than the limit
    // is past it without its terms measured (a sum may hold a typed term per record, each
    // measured apart, and the writer measures 10^6 of them to learn that a side is long).
    if (sum.count > limit_) {
      cells_ = saturating_add(cells_, sum.count);
      frame.size = saturating_add(frame.size, sum.count);
      return;
    }
    if (sum.base) children_.push_back(&*sum.base);
    cells_ = saturating_add(cells_, sum.count);
    std::uint64_t other_nodes = is_chain(sum.form) ? (sum.count > 0 ? sum.count - 1 : 0) : 1;
    // A tree's additions but its root, which this node is.
    if (sum.form == TermSumForm::Tree) {
      other_nodes = sum.count > 1 ? sum.count - 2 : 0;
      // Its wraps: a node (and cell) each, and the literal of those with one.
      std::uint64_t wraps = 0, literals = 0;
      if (sum.steps->wrap_count() > 0)
        sum.steps->for_each_step(sum.step_count, [&](std::uint32_t step) {
          if (!TermSteps::is_wrap(step)) return;
          ++wraps;
          if (wrap_is_binary(sum.steps->wrap(step - TermSteps::kWrap).form)) ++literals;
        });
      other_nodes = saturating_add(other_nodes, saturating_add(wraps, literals));
      cells_ = saturating_add(cells_, wraps);
    }
    if (sum.form == TermSumForm::WrappedChain) {
      // Its wraps: a node (and cell) each, around the sum below, and the literal of those with
      // one (the template's, shared by its records as the term's cells are).
      // Counted a template at a time: the records are walked for their templates alone.
      const TermRecords& records = *sum.records;
      std::vector<std::pair<std::uint64_t, std::uint64_t>> of_template(records.template_count());
      for (std::uint32_t id = 0; id < records.template_count(); ++id)
        for (const TermWrap& wrap : records.template_at(id).wraps) {
          ++of_template[id].first;
          if (wrap_is_binary(wrap.form)) ++of_template[id].second;
        }
      std::uint64_t wraps = 0, literals = 0;
      records.for_each_template_id(sum.count, [&](std::uint32_t id) {
        wraps += of_template[id].first;
        literals += of_template[id].second;
      });
      other_nodes = saturating_add(other_nodes, saturating_add(wraps, literals));
      cells_ = saturating_add(cells_, wraps);
    }
    frame.size = saturating_add(frame.size, other_nodes);
    if constexpr (std::is_same_v<P, TypedPhase>) {
      if (const std::optional<ExpandedSize> all = typed_terms_size(sum)) {
        frame.size = saturating_add(frame.size, all->expanded);
        cells_ = saturating_add(cells_, all->cells);
        return;
      }
    }
    const std::unordered_map<const void*, long> borrowers = term_borrowers(sum);
    for (const auto& [term, records] : record_term_counts(sum)) {
      countdown_.tick();
      const ExpandedSize one = ExpandedSizeWalk(limit_).run(*term);
      const auto borrowed = borrowers.find(term->get());
      const long holders = 1 + (borrowed == borrowers.end() ? 0 : borrowed->second);
      const std::uint64_t cell_uses = term->shared().use_count() > holders ? 1 : records;
      frame.size = saturating_add(frame.size, saturating_mul(one.expanded, records));
      cells_ = saturating_add(cells_, saturating_mul(one.cells, cell_uses));
    }
  }

  // What the records' terms of a typed sum stand for, all together, when the typed terms each
  // template's term may take do the same, each held by the sum alone (a cell held elsewhere is
  // counted once, not once per record): the records are then counted by template rather than
  // read for their terms, which a long row's reading would cost a decoding and a search each
  // (a sum of products and literal terms, `e + c * x[i] + 1.5`, has two templates of two
  // sizes). Only for a few typed terms: a window of a long sum may share the typed terms of
  // every record below it. None otherwise (a template without a typed term among them), and on
  // the general road.
  std::optional<ExpandedSize> typed_terms_size(const TermSumNode<TypedPhase>& sum) {
    if (sum.typed == nullptr || support::general_road_only()) return std::nullopt;
    const auto& terms = sum.typed->terms;
    if (terms.empty() || terms.size() > kFewTypedTerms) return std::nullopt;
    // Ordered by key, whose high word is the term's id: the typed terms of one term in a row.
    std::vector<std::pair<std::uint32_t, ExpandedSize>> of_term;
    bool one_size = true;  // every typed term's: that size times the records, none counted
    for (const auto& typed : terms) {
      countdown_.tick();
      if (typed.term.shared().use_count() > 1) return std::nullopt;
      const ExpandedSize one = ExpandedSizeWalk(limit_).run(typed.term);
      const ExpandedSize& first = of_term.empty() ? one : of_term.front().second;
      one_size = one_size && one.expanded == first.expanded && one.cells == first.cells;
      const auto term_id = static_cast<std::uint32_t>(typed.key >> 32);
      if (of_term.empty() || of_term.back().first != term_id) {
        of_term.emplace_back(term_id, one);
        continue;
      }
      const ExpandedSize& like = of_term.back().second;
      if (one.expanded != like.expanded || one.cells != like.cells) return std::nullopt;
    }
    if (one_size) {
      const ExpandedSize& each = of_term.front().second;
      return ExpandedSize{saturating_mul(each.cells, sum.count),
                          saturating_mul(each.expanded, sum.count)};
    }
    const TermRecords& records = *sum.records;
    std::vector<std::uint64_t> of_template(records.template_count(), 0);
    records.for_each_template_id(sum.count, [&](std::uint32_t id) { ++of_template[id]; });
    ExpandedSize all;
    for (std::uint32_t id = 0; id < records.template_count(); ++id) {
      if (of_template[id] == 0) continue;
      const std::uint32_t term_id = records.template_at(id).term_id;
      const auto each = std::ranges::find(of_term, term_id, [](const auto& t) { return t.first; });
      if (each == of_term.end()) return std::nullopt;
      all.expanded =
          saturating_add(all.expanded, saturating_mul(each->second.expanded, of_template[id]));
      all.cells = saturating_add(all.cells, saturating_mul(each->second.cells, of_template[id]));
    }
    return all;
  }

  // The templates holding each term cell besides the first one written so: those that took an
  // earlier template's term (TermTemplate::term_id). A cell they alone hold is still the sum's
  // own, written out once per record.
  static std::unordered_map<const void*, long> term_borrowers(const TermSumNode<P>& sum) {
    std::unordered_map<const void*, long> out;
    if constexpr (std::is_same_v<P, LatexPhase>) {
      const TermRecords& records = *sum.records;
      for (std::uint32_t id = 0; id < records.template_count(); ++id) {
        const TermTemplate& t = records.template_at(id);
        if (t.term_id != id) ++out[t.term.get()];
      }
    }
    return out;
  }

  static constexpr std::size_t kKeptBuckets = 256;
  static constexpr std::size_t kFewTypedTerms = 16;

  std::uint64_t limit_;
  std::uint64_t cells_ = 0;
  std::vector<Frame> frames_;
  std::vector<const ExprRef<P>*> children_;  // of the open frames, each frame's after its parent's
  // The sizes of the shared cells met: the first few in a list searched in turn (a row of a
  // problem shares a few cells with the others: its variables' elements and names), the rest in
  // a table, so that measuring a row asks the heap for nothing.
  static constexpr std::size_t kFewSizes = 16;
  std::vector<std::pair<const void*, std::uint64_t>> few_sizes_;
  std::unordered_map<const void*, std::uint64_t> sizes_;
  // A table of 10^6 shared cells (a sum of squared differences): stopped by Ctrl-C, or once the
  // walk took long, it dies on another thread (a tenth of a second here, in which nothing
  // answers the signal).
  const support::ReleaseInBackgroundWhenLong<std::unordered_map<const void*, std::uint64_t>>
      released_{std::chrono::steady_clock::now(), sizes_};
  support::InterruptCountdown countdown_;
};

}  // namespace detail

using detail::ExpandedSizeWalk;

template <class P>
ExpandedSize expanded_size(const ExprRef<P>& root, std::uint64_t limit) {
  return ExpandedSizeWalk<P>(limit).run(root);
}

template <class P>
ExpandedSize expanded_size(const AstExpr<P>& root, std::uint64_t limit) {
  return ExpandedSizeWalk<P>(limit).run_node(root);
}

template <class P>
void refuse_written_out_past_budget(const ExprRef<P>& cell) {
  if (cell.shared().use_count() < 2) return;
  const std::uint64_t left = support::text_budget_left();
  if (expanded_size(cell, left).expanded > left) support::refuse_text();
}

template <class P>
void refuse_written_out_past_budget(const AstExpr<P>& root) {
  const std::uint64_t left = support::text_budget_left();
  if (expanded_size(root, left).expanded > left) support::refuse_text();
}

namespace {

bool far_beyond(const ExpandedSize& size) {
  return size.expanded > kMaxExpandedNodes && size.expanded / kMaxExpansion > size.cells;
}

}  // namespace

template <class P>
bool expands_far_beyond_its_cells(const ExprRef<P>& root) {
  return far_beyond(expanded_size(root, kMaxExpandedNodes));
}

template <class P>
FarExpansionCheck<P>::FarExpansionCheck()
    : walk_(std::make_unique<ExpandedSizeWalk<P>>(kMaxExpandedNodes)) {}

template <class P>
FarExpansionCheck<P>::~FarExpansionCheck() = default;

template <class P>
bool FarExpansionCheck<P>::operator()(const ExprRef<P>& root) {
  walk_->restart();
  return far_beyond(walk_->run(root));
}

template class FarExpansionCheck<TypedPhase>;

template <class P>
ExpandedSizes<P>::ExpandedSizes() : walk_(std::make_unique<ExpandedSizeWalk<P>>(0)) {}

template <class P>
ExpandedSizes<P>::~ExpandedSizes() = default;

template <class P>
ExpandedSize ExpandedSizes<P>::operator()(const AstExpr<P>& root, std::uint64_t limit) {
  walk_->restart();
  walk_->set_limit(limit);
  return walk_->run_node(root);
}

template class ExpandedSizes<TypedPhase>;

template ExpandedSize expanded_size<LatexPhase>(const ExprRef<LatexPhase>&, std::uint64_t);
template ExpandedSize expanded_size<TypedPhase>(const ExprRef<TypedPhase>&, std::uint64_t);
template ExpandedSize expanded_size<LatexPhase>(const AstExpr<LatexPhase>&, std::uint64_t);
template ExpandedSize expanded_size<TypedPhase>(const AstExpr<TypedPhase>&, std::uint64_t);
template ExpandedSize expanded_size<PlainPhase>(const AstExpr<PlainPhase>&, std::uint64_t);
template void refuse_written_out_past_budget<LatexPhase>(const ExprRef<LatexPhase>&);
template void refuse_written_out_past_budget<TypedPhase>(const ExprRef<TypedPhase>&);
template void refuse_written_out_past_budget<LatexPhase>(const AstExpr<LatexPhase>&);
template void refuse_written_out_past_budget<TypedPhase>(const AstExpr<TypedPhase>&);
template void refuse_written_out_past_budget<PlainPhase>(const AstExpr<PlainPhase>&);
template bool expands_far_beyond_its_cells<LatexPhase>(const ExprRef<LatexPhase>&);
template bool expands_far_beyond_its_cells<TypedPhase>(const ExprRef<TypedPhase>&);

}  // namespace bq::ast
