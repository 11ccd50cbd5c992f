#include "compiler_ir/occurrences.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "compiler_ir/key_hash.h"
#include "support/fast_roads.h"
#include "support/hash.h"
#include "support/internal_error.h"
#include "support/reserve_count.h"

namespace bq::compiler_ir {

using support::check_invariant;

namespace {

std::size_t span_hash(const ast::SrcSpan& span) {
  const ast::RealSrcSpan* real = span.get_if();
  if (real == nullptr) return 0;
  // The file name's length stands for it: the spans of one compile are of few files, and a
  // node's span is often a cell of its own (merged from its operands') whose name would be
  // hashed byte by byte; equal hashes compare in full.
  return KeyHash(1)
      .add(real->filename.size())
      .add((std::uint64_t{real->start.line} << 32) ^ real->start.column)
      .add((std::uint64_t{real->end.line} << 32) ^ real->end.column)
      .value();
}

std::size_t occurrence_hash(NodeId node, SpanId span, ChildRange children) {
  return KeyHash((std::uint64_t{node} << 32) | span)
      .add((std::uint64_t{children.offset} << 32) | children.length)
      .value();
}

}  // namespace

SpanId SpanPool::intern(const ast::SrcSpan& span) {
  const ast::RealSrcSpan* cell = span.get_if();
  RecentSet* set = nullptr;
  if (cell != nullptr) {
    set = &recent_[support::mix64(reinterpret_cast<std::uintptr_t>(cell)) % kRecentSets];
    for (std::uint8_t way = 0; way < 2; ++way) {
      if (set->ways[way].span.get_if() == cell) {
        set->newest = way;
        return set->ways[way].id;
      }
    }
  }
  const std::size_t h = span_hash(span);
  const SpanId id = checked_u32(spans_.size(), "IR span pool overflow");
  const auto [at, fresh] =
      index_.find_or_append(h, [&](std::size_t at) { return spans_[at] == span; });
  if (fresh) spans_.push_back(span);
  if (set != nullptr) {
    set->newest = static_cast<std::uint8_t>(1 - set->newest);
    set->ways[set->newest] = Recent{span, static_cast<SpanId>(at)};
  }
  return fresh ? id : static_cast<SpanId>(at);
}

NodeId OccurrenceTree::node(OccurrenceId id) const {
  check_invariant(id < entries.size(), "IR occurrence id out of range");
  return entries[id].node;
}

SpanId OccurrenceTree::span_id(OccurrenceId id) const {
  check_invariant(id < entries.size(), "IR occurrence id out of range");
  return entries[id].span;
}

const ast::SrcSpan& OccurrenceTree::span_by_id(SpanId id) const {
  check_invariant(id < spans.size(), "IR span id out of range");
  return spans[id];
}

const ast::SrcSpan& OccurrenceTree::span(OccurrenceId id) const { return span_by_id(span_id(id)); }

std::vector<OccurrenceId> OccurrenceTree::children(OccurrenceId id) const {
  check_invariant(id < entries.size(), "IR occurrence id out of range");
  const auto slice = pool_slice(child_occurrences, entries[id].children);
  return {slice.begin(), slice.end()};
}

OccurrenceId OccurrenceTree::child(OccurrenceId id, std::size_t k) const {
  check_invariant(id < entries.size(), "IR occurrence id out of range");
  const auto slice = pool_slice(child_occurrences, entries[id].children);
  check_invariant(k < slice.size(), "IR child occurrence index out of range");
  return slice[k];
}

void OccurrenceBuilder::start_session() {
  check_invariant(!session_.has_value(),
                  "occurrence lowering started while another lowering session is active");
  session_.emplace(std::move(spare_session_));
  spare_session_ = LoweringSession{};
  session_->frames.reserve(64);
}

OccurrenceId OccurrenceBuilder::finish_session() {
  check_invariant(session_.has_value(), "occurrence lowering finished outside a lowering session");
  LoweringSession finished = std::move(*session_);
  session_.reset();
  check_invariant(finished.frames.empty(),
                  "occurrence lowering finished with unclosed occurrence frames");
  check_invariant(finished.pending.size() == 1,
                  "occurrence lowering must produce exactly one root");
  const OccurrenceId root = finished.pending.front();
  finished.pending.clear();
  spare_session_ = std::move(finished);  // its buffers serve the next session
  return root;
}

void OccurrenceBuilder::truncate_session(std::size_t pending, std::size_t frames) {
  check_invariant(session_.has_value() && pending <= session_->pending.size() &&
                      frames <= session_->frames.size(),
                  "occurrence session truncated past its state");
  session_->pending.resize(pending);
  session_->frames.resize(frames);
}

// Flattened with the span's and the occurrence's interning: every lowered node comes here, and
// the vectors' appends were calls of an out-of-line copy, some 25 instructions each.
[[gnu::flatten]] OccurrenceId OccurrenceBuilder::record(NodeId node, const ast::SrcSpan& span) {
  const SpanId span_id = span_pool_.intern(span);
  check_invariant(session_.has_value(),
                  "occurrence interning attempted outside a lowering session");
  LoweringSession& session = *session_;
  check_invariant(!session.frames.empty(),
                  "occurrence interning attempted without an open occurrence frame");
  // The frame's children are the occurrences completed since it opened; the new occurrence
  // takes their place in its parent's frame.
  const std::uint32_t start = session.frames.back();
  const OccurrenceId id = intern_occurrence(node, span_id, intern_child_list(start));
  session.frames.pop_back();
  session.pending.resize(start);
  session.pending.push_back(id);
  return id;
}

// What `record` does for a frame opened and closed with nothing lowered between.
[[gnu::flatten]] OccurrenceId OccurrenceBuilder::record_leaf(NodeId node,
                                                             const ast::SrcSpan& span) {
  const SpanId span_id = span_pool_.intern(span);
  check_invariant(session_.has_value(),
                  "occurrence interning attempted outside a lowering session");
  const OccurrenceId id = intern_occurrence(node, span_id, ChildRange{});
  session_->pending.push_back(id);
  return id;
}

void OccurrenceBuilder::reserve_more(std::size_t more) { reserve_more(more, more); }

void OccurrenceBuilder::reserve_more(std::size_t more, std::size_t more_placed) {
  support::reserve_more(tree_.entries, more);
  occurrence_index_.reserve(tree_.entries.capacity(),
                            occurrence_index_.placed_size() + more_placed);
}

ChildRange OccurrenceBuilder::intern_child_list(std::size_t start) {
  const std::vector<OccurrenceId>& pending = session_->pending;
  check_invariant(start <= pending.size(), "occurrence frame starts past its pending list");
  return child_lists_.intern(std::span<const OccurrenceId>(pending).subspan(start));
}

OccurrenceId OccurrenceBuilder::intern_occurrence(NodeId node, SpanId span, ChildRange children) {
  const OccurrenceId id = checked_u32(size(), "IR occurrence tree overflow");
  // An occurrence is new when no occurrence is of its node yet or none holds its child list:
  // appended without a lookup and, when it has children, without a probe, placed before the
  // next lookup that could find it (a leaf's finds none of them).
  const bool unmet =
      node >= met_below_ || (children.length > 0 && children.offset >= list_claimed_below_);
  if (unmet && support::fast_road(support::FastRoad::kFreshEntries)) {
    // A leaf's entry is placed at once, since a leaf's lookup places none.
    if (children.length > 0)
      occurrence_index_.append_unplaced();
    else
      occurrence_index_.append(occurrence_hash(node, span, children));
  } else {
    if (children.length > 0) {
      occurrence_index_.place_unplaced([&](std::size_t at) {
        const OccurrenceEntry& entry = tree_.entries[at];
        return occurrence_hash(entry.node, entry.span, entry.children);
      });
    }
    auto same = [&](std::size_t at) {
      return tree_.entries[at] == OccurrenceEntry{node, span, children};
    };
    const auto [at, fresh] =
        occurrence_index_.find_or_append(occurrence_hash(node, span, children), same);
    if (!fresh) return static_cast<OccurrenceId>(at);
  }
  tree_.entries.push_back({node, span, children});
  met_below_ = std::max<std::uint64_t>(met_below_, std::uint64_t{node} + 1);
  if (children.length > 0)
    list_claimed_below_ =
        std::max<std::uint64_t>(list_claimed_below_, std::uint64_t{children.offset} + 1);
  return id;
}

OccurrenceTree OccurrenceBuilder::freeze() && {
  check_invariant(!session_.has_value(),
                  "cannot freeze occurrences during an active lowering session");
  tree_.spans = std::move(span_pool_).take_spans();
  tree_.child_occurrences = std::move(child_lists_).take_ids();
  // Child lists are pooled, so the references are counted per parent, not per pool entry.
  std::vector<std::uint8_t> uses(tree_.size(), 0);
  for (const OccurrenceEntry& entry : tree_.entries) {
    for (const OccurrenceId child : pool_slice(tree_.child_occurrences, entry.children)) {
      if (child < uses.size() && uses[child] < 2) ++uses[child];
    }
  }
  for (OccurrenceId id = 0; id < uses.size(); ++id) {
    uses[id] = uses[id] > 1 && tree_.entries[id].children.length > 0 ? 1 : 0;
  }
  tree_.recurring = std::move(uses);
  return std::move(tree_);
}

}  // namespace bq::compiler_ir
