// Rebuilding: after unions, the rows that hold merged classes (directly or inside container
// values) are re-canonicalised, merging entries whose inputs became equal, to a fixpoint.

#include <new>

#include "eqsat/internal/state.h"

namespace eqsat {

Res<void> EGraph::State::rebuild() {
  // A conflict keeps the entry already there and the rebuild goes on, so the database is
  // canonical again even when the first conflict is reported.
  std::optional<Error> first_error;
  std::vector<Val> buf;
  // Re-inserts a row with canonical values when one of them changed.
  auto recanon = [&](const Use& u) {
    Table& t = tables[u.table];
    if (!t.is_live(u.row)) return;
    const Val* r = t.row(u.row);
    buf.assign(r, r + t.arity + 1);
    bool changed = false;
    for (uint32_t c = 0; c <= t.arity; ++c) {
      if (!t.col_is_eq[c] && !t.col_holds_classes[c]) continue;
      Val v = canon(c < t.arity ? t.inputs[c] : t.output, buf[c]);
      changed |= v != buf[c];
      buf[c] = v;
    }
    if (!changed) return;
    const bool sub = t.is_subsumed(u.row);
    kill_row(u.table, u.row);
    if (auto res = insert(u.table, buf.data(), buf[t.arity], sub); !res && !first_error)
      first_error = res.error();
  };
  // Each id was merged into another class: the rows that hold it, directly or inside a
  // container value, are the only ones that can have become non-canonical. A merged id and a
  // container holding it never become canonical again, so their lists are consumed.
  while (classes.has_merged()) {
    const uint32_t id = classes.take_merged();
    std::vector<Use> list = std::move(uses[id]);
    uses[id] = {};
    for (const Use& u : list) recanon(u);
    std::vector<std::pair<SortId, uint32_t>> holders = std::move(class_containers[id]);
    class_containers[id] = {};
    for (auto [sort, handle] : holders) {
      std::vector<Use>& listed = container_cells[sort][handle];
      std::vector<Use> cells = std::move(listed);
      listed = {};
      for (const Use& u : cells) recanon(u);
    }
  }
  compact();
  if (first_error) return std::unexpected(*first_error);
  return {};
}

void EGraph::State::compact() {
  size_t dead = 0, live = 0;
  for (const Table& t : tables) {
    dead += t.dead();
    live += t.live();
  }
  if (dead < 1024 || 2 * dead < live) return;
  ++compactions;
  for (Table& t : tables) t.compact();
  // Row numbers changed: the cells are listed again.
  for (auto& u : uses) u.clear();
  for (auto& [sort, cells] : container_cells)
    for (auto& u : cells) u.clear();
  for (uint32_t ti = 0; ti < tables.size(); ++ti) {
    const Table& t = tables[ti];
    for (uint32_t r = 0; r < t.rows(); ++r) {
      const Val* row = t.row(r);
      for (uint32_t c = 0; c <= t.arity; ++c) {
        if (t.col_is_eq[c])
          uses[row[c]].push_back(Use{ti, r, c});
        else if (t.col_holds_classes[c])
          container_uses(t, c, row[c]).push_back(Use{ti, r, c});
      }
    }
  }
}

void EGraph::State::recover_from_exhaustion() {
  extract_cache.reset();
  match_buffers = {};
  try {
    (void)rebuild();
  } catch (const std::bad_alloc&) {
    // Nothing more can be done; the error reported to the caller says so.
  }
}

}  // namespace eqsat
