// Rows of the database: appending and removing them with the cross-references of the
// classes and container values they hold, setting entries (with merges), and looking them up.

#include "eqsat/internal/state.h"

namespace eqsat {

// Does not look for an existing entry: callers first make sure that no live row has these inputs.
// The row is stamped with the current clock, which lets semi-naive matching see it as new. A
// caller that has already hashed the inputs passes the hash to save doing it twice.
uint32_t EGraph::State::append_row(uint32_t table, const Val* inputs, Val output, uint8_t extra,
                                   std::optional<uint64_t> hash) {
  Table& t = tables[table];
  const uint32_t row = t.append(inputs, output, clock, extra, hash ? *hash : t.input_hash(inputs));
  ++live_rows;
  const Val* r = t.row(row);
  // Lists each cell that holds a class or a container of classes, so that rebuild can find the row
  // when a class is merged. A cell left out would stay non-canonical.
  for (uint32_t c = 0; c <= t.arity; ++c) {
    if (t.col_is_eq[c])
      uses[r[c]].push_back(Use{table, row, c});
    else if (t.col_holds_classes[c])
      container_uses(t, c, r[c]).push_back(Use{table, row, c});
  }
  return row;
}

// The row's entries in uses and container_cells stay behind; rebuild skips them with is_live, and
// compact clears them.
void EGraph::State::kill_row(uint32_t table, uint32_t row) {
  tables[table].kill(row);
  --live_rows;
}

namespace {

std::string entry_text(EGraph::State& st, const Table& t, const Val* inputs) {
  std::string out = "(" + t.name;
  for (uint32_t i = 0; i < t.arity; ++i)
    out.append(" ").append(st.value_text(t.inputs[i], inputs[i]));
  return out + ")";
}

}  // namespace

Res<void> EGraph::State::insert(uint32_t table, const Val* inputs, Val output, bool subsumed) {
  Table& t = tables[table];
  const uint64_t hash = t.input_hash(inputs);
  auto existing = t.find(inputs, hash);
  if (!existing) {
    append_row(table, inputs, output, subsumed ? kSubsumed : 0, hash);
    ++changes;
    return {};
  }
  uint32_t row = *existing;
  // Done before the outputs are compared, so the mark stays even if the merge below fails. Passing
  // false never clears it.
  if (subsumed) t.subsume(row);
  // The stored output may have been merged since it was written, so it is canonicalised first;
  // `output` is compared as given.
  Val old = canon(t.output, t.row(row)[t.arity]);
  if (old == output) return {};
  // An equality-sort output unions the two classes unless a merge expression decides (a
  // merge of `new` lets the later value replace the earlier one).
  if (is_eq(t.output) && !t.merge) {
    union_classes(old, output);
    return {};
  }
  Val merged;
  if (t.merge) {
    // The merge expression reads the old value from register 0 and the new one from register 1.
    std::vector<Val> regs{old, output};
    auto m = eval(*t.merge, regs);
    if (!m) return std::unexpected(m.error());
    merged = *m;
  } else {
    return std::unexpected(
        make_error(Error::Kind::MergeConflict,
                   "function " + t.name + " has two different outputs for " +
                       entry_text(*this, t, inputs) + ": " + value_text(t.output, old) + " and " +
                       value_text(t.output, output) + ", and no merge expression",
                   t.name));
  }
  // With a merge that takes the maximum, old 5 and new 3 give 5: the row keeps its timestamp and
  // is not matched again as new.
  if (merged == old) return {};
  const uint8_t keep = t.is_subsumed(row) ? kSubsumed : 0;
  std::vector<Val> key(inputs, inputs + t.arity);
  // A changed output replaces the row instead of overwriting it, so the entry gets a new
  // timestamp. The subsumed flag is read before this and carried over.
  kill_row(table, row);
  append_row(table, key.data(), merged, keep);
  ++changes;
  return {};
}

// Returns false, with out untouched, when a Function has no entry, as there is no default output
// to give it.
bool EGraph::State::find_or_create(uint32_t table, const Val* inputs, Val& out) {
  Table& t = tables[table];
  const uint64_t hash = t.input_hash(inputs);
  if (auto row = t.find(inputs, hash)) {
    out = canon(t.output, t.row(*row)[t.arity]);
    return true;
  }
  switch (t.kind) {
    case Table::Kind::Constructor:
      out = fresh_class(t.output);
      append_row(table, inputs, out, 0, hash);
      ++changes;
      return true;
    case Table::Kind::Relation:
      out = 0;
      append_row(table, inputs, 0, 0, hash);
      ++changes;
      return true;
    case Table::Kind::Function:
      break;
  }
  return false;
}

// An existing entry wins: its canonical output is returned and `output` is ignored, with no merge
// or union.
Val EGraph::State::find_or_insert(uint32_t table, const Val* inputs, Val output) {
  Table& t = tables[table];
  const uint64_t hash = t.input_hash(inputs);
  if (auto row = t.find(inputs, hash)) return canon(t.output, t.row(*row)[t.arity]);
  append_row(table, inputs, output, 0, hash);
  ++changes;
  return output;
}

Res<Val> EGraph::State::lookup_or_create(uint32_t table, const Val* inputs) {
  Val out = 0;
  if (find_or_create(table, inputs, out)) return out;
  const Table& t = tables[table];
  return std::unexpected(make_error(
      Error::Kind::Runtime,
      "function " + t.name + " has no entry for " + entry_text(*this, t, inputs), t.name));
}

}  // namespace eqsat
