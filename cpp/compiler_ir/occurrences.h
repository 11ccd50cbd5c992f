// Where each node stood in the source. A node is shared by every appearance of its
// sub-expression; an occurrence is one appearance: the node, its span and the occurrences of
// its children there. Occurrences, their child lists and spans are interned like nodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ast/src_span.h"
#include "compiler_ir/id_list_pool.h"
#include "compiler_ir/ids.h"
#include "support/hash_index.h"

namespace bq::compiler_ir {

// The bracket around lowering one root expression: the occurrences completed but not yet
// claimed by a parent, and the positions in `pending` where the open nodes' children start.
struct LoweringSession {
  std::vector<OccurrenceId> pending;
  std::vector<std::uint32_t> frames;
};

// Every distinct span once; spans compare in full here, file names byte for byte.
class SpanPool {
 public:
  SpanId intern(const ast::SrcSpan& span);
  const std::vector<ast::SrcSpan>& spans() const { return spans_; }
  std::vector<ast::SrcSpan> take_spans() && { return std::move(spans_); }

 private:
  // The ids of spans interned lately, by their cells: a place in the user's code is one cell,
  // which the nodes written there share, so most spans are found here without hashing their
  // file name. A cell kept here stays alive, so its address names no other span. Two ways a
  // set, the older one replaced: a loop's few places, one way each, took turns evicting each
  // other wherever their cells fell on the same slot, and a term's spans were all hashed. As many
  // sets as make three of a loop's dozen places on one set rare: with 16, where the cells of the
  // tree fell decided whether a term's spans were hashed (a tenth of a loop's lowering).
  struct Recent {
    ast::SrcSpan span;
    SpanId id = 0;
  };
  struct RecentSet {
    std::array<Recent, 2> ways;
    std::uint8_t newest = 0;
  };
  static constexpr std::size_t kRecentSets = 64;

  std::vector<ast::SrcSpan> spans_;
  support::HashIndex index_;
  std::array<RecentSet, kRecentSets> recent_;
};

// One occurrence: its node, its span and the list of its child occurrences.
struct OccurrenceEntry {
  NodeId node = 0;
  SpanId span = 0;
  ChildRange children;
  friend bool operator==(const OccurrenceEntry&, const OccurrenceEntry&) = default;
};

// What a frozen module keeps of the occurrences; every read is bounds-checked.
struct OccurrenceTree {
  // By occurrence id. One entry of the three parts, not a table each: every lowered node
  // appends an occurrence, which three tables took three appends to write.
  std::vector<OccurrenceEntry> entries;
  std::vector<OccurrenceId> child_occurrences;
  std::vector<ast::SrcSpan> spans;
  // Per occurrence: whether it has children and is met as a child more than once (of several
  // parents, or twice of one), as a shared sub-expression is; evaluation computes such an
  // occurrence once. Leaves (literals, names) are never marked: they cost less than a lookup.
  std::vector<std::uint8_t> recurring;

  std::size_t size() const { return entries.size(); }
  bool recurs(OccurrenceId id) const { return id < recurring.size() && recurring[id] != 0; }
  NodeId node(OccurrenceId id) const;
  SpanId span_id(OccurrenceId id) const;
  const ast::SrcSpan& span(OccurrenceId id) const;
  const ast::SrcSpan& span_by_id(SpanId id) const;
  // The child occurrences of an occurrence, in the order its node's children were lowered.
  std::vector<OccurrenceId> children(OccurrenceId id) const;
  OccurrenceId child(OccurrenceId id, std::size_t k) const;
};

// The occurrence part of a module builder, with the lowering-session slot.
class OccurrenceBuilder {
 public:
  OccurrenceBuilder() = default;

  // Session bracket (one session at a time per builder).
  void start_session();
  OccurrenceId finish_session();
  bool session_active() const { return session_.has_value(); }

  // Called once per source node: before lowering its children, and after the node exists.
  // Inline: the lowering opens a frame at every node.
  [[gnu::always_inline]] void open_frame() {
    support::check_invariant(session_.has_value(),
                             "occurrence frame opened outside a lowering session");
    session_->frames.push_back(
        checked_u32(session_->pending.size(), "IR occurrence tree overflow"));
  }
  OccurrenceId record(NodeId node, const ast::SrcSpan& span);
  // The same for a leaf, without a frame: a child of the open frame, if any.
  OccurrenceId record_leaf(NodeId node, const ast::SrcSpan& span);
  // Room for `more` occurrences past those there are, the index's for `more_placed` more of
  // them placed (all of them when not given).
  void reserve_more(std::size_t more);
  void reserve_more(std::size_t more, std::size_t more_placed);
  // Room for `more_ids` child occurrences in `more_lists` child lists past those there are, the
  // index's for `more_placed` more of them placed.
  void reserve_child_lists(std::size_t more_ids, std::size_t more_lists, std::size_t more_placed) {
    child_lists_.reserve_more(more_ids, more_lists, more_placed);
  }
  std::size_t placed_count() const { return occurrence_index_.placed_size(); }
  std::size_t placed_child_list_count() const { return child_lists_.placed_list_count(); }
  // A sub-expression met again in this session (a shared cell): its occurrence, recorded
  // before, is a child of the open frame once more, as if it had been lowered again.
  // Inline: a loop's shared differences and its names at their places come here once a term
  // each, where the call cost more than the append.
  [[gnu::always_inline]] void record_again(OccurrenceId id) {
    support::check_invariant(session_.has_value() && id < size(),
                             "occurrence recorded again outside its lowering session");
    session_->pending.push_back(id);
  }

  std::size_t size() const { return tree_.entries.size(); }
  std::size_t child_pool_size() const { return child_lists_.ids().size(); }
  std::size_t child_list_count() const { return child_lists_.list_count(); }
  std::size_t span_count() const { return span_pool_.spans().size(); }
  // The session's state, for a traversal that must be restarted from a known point.
  const LoweringSession* session() const { return session_ ? &*session_ : nullptr; }
  void truncate_session(std::size_t pending, std::size_t frames);

  // Aborts during an active session; drops the build-time indexes.
  OccurrenceTree freeze() &&;

 private:
  // The occurrence of `node` at `span` with the child list `children`.
  OccurrenceId intern_occurrence(NodeId node, SpanId span, ChildRange children);
  ChildRange intern_child_list(std::size_t start);

  OccurrenceTree tree_;  // its child-occurrence pool and spans are filled at freezing
  SpanPool span_pool_;
  LoweringSession spare_session_;
  std::optional<LoweringSession> session_;
  support::HashIndex occurrence_index_;  // positions are occurrence ids
  // No occurrence is of a node at or above `met_below_`, nor holds a child list at or above the
  // offset `list_claimed_below_`: a node's occurrence is recorded once the node is made, after
  // its children's, so a fresh node and its children's fresh list are above these bounds.
  std::uint64_t met_below_ = 0;
  std::uint64_t list_claimed_below_ = 0;
  // An occurrence's child list is new but for a tree written again, place for place.
  IdListPool child_lists_{"IR occurrence child buffer overflow",
                          "IR occurrence child range overflow", false};
};

}  // namespace bq::compiler_ir
