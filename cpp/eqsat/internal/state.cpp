#include <algorithm>
#include <bit>
#include <cmath>

#include "eqsat/internal/state.h"
#include "eqsat/printer.h"

namespace eqsat {

uint64_t hash_values(const Val* v, size_t n) {
  uint64_t h = 0x243f6a8885a308d3ull ^ n;
  for (size_t i = 0; i < n; ++i) {
    uint64_t x = v[i] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    h ^= x;
  }
  return h;
}

EGraph::State::State() {
  sorts.reserve(64);
  tables.reserve(256);
  add_sort("i64", SortKind::I64);
  add_sort("f64", SortKind::F64);
  add_sort("String", SortKind::String);
  add_sort("bool", SortKind::Bool);
  add_sort("Unit", SortKind::Unit);
  for (SortInfo& s : sorts) s.value_type = s.name;
  rulesets.push_back(Ruleset{"", {}});
  ruleset_ids.emplace("", 0);
  register_builtin_primitives();
}

Res<void> EGraph::State::bind_name(const std::string& name) {
  if (name.empty()) return std::unexpected(make_error(Error::Kind::Type, "a name must not be empty"));
  if (bound_names.contains(name) || prim_ids.contains(name))
    return std::unexpected(
        make_error(Error::Kind::AlreadyBound, "the name " + name + " is already bound", name));
  bound_names.insert(name);
  return {};
}

SortId EGraph::State::add_sort(std::string name, SortKind kind, SortId element) {
  SortId id = static_cast<SortId>(sorts.size());
  sort_ids.emplace(name, id);
  bound_names.insert(name);
  sorts.push_back(SortInfo{std::move(name), kind, element, {}, 0});
  if (element != kNoSort)
    sorts[id].holds_classes = sorts[element].kind == SortKind::Eq || sorts[element].holds_classes;
  return id;
}

std::optional<SortId> EGraph::State::find_sort(std::string_view name) const {
  auto it = sort_ids.find(name);
  if (it == sort_ids.end()) return std::nullopt;
  return it->second;
}

Error EGraph::State::limit_reached(const char* name, uint64_t limit, bool bytes) const {
  return make_error(Error::Kind::LimitReached,
                    std::string(activity) + " stopped: the " + name + " limit of " +
                        std::to_string(limit) + (bytes ? " bytes" : "") + " was reached",
                    name);
}

void EGraph::State::recover_from_exhaustion() {
  extract_cache.reset();
  try {
    (void)rebuild();
  } catch (const std::bad_alloc&) {
    // Nothing more can be done; the error reported to the caller says so.
  }
}

bool EGraph::State::over_memory(uint64_t extra) {
  if (value_bytes <= limits.memory && extra <= limits.memory - value_bytes) return false;
  if (!limit_error) limit_error = limit_reached("memory", limits.memory, true);
  return true;
}

// Approximate bytes of an interned value beyond its payload: the index entry and bookkeeping.
constexpr uint64_t kValueOverhead = 48;

Val EGraph::State::intern_string(std::string_view s) {
  auto it = string_ids.find(s);
  if (it != string_ids.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(strings.size());
  const std::string& stored = strings.emplace_back(s);
  string_ids.emplace(stored, id);
  value_bytes += s.size() + kValueOverhead;
  return id;
}

Val EGraph::State::intern_float(double d) {
  // Equal floats share one handle: -0.0 joins 0.0 and every NaN joins one NaN; the first
  // stored representative is the one read back.
  uint64_t key = std::isnan(d) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(d + 0.0);
  auto it = float_ids.find(key);
  if (it != float_ids.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(floats.size());
  floats.push_back(d);
  float_ids.emplace(key, id);
  value_bytes += kValueOverhead;
  return id;
}

Val EGraph::State::intern_literal(const Literal& lit) {
  switch (lit.index()) {
    case 0: return static_cast<Val>(std::get<int64_t>(lit));
    case 1: return intern_float(std::get<double>(lit));
    case 2: return intern_string(std::get<std::string>(lit));
    case 3: return std::get<bool>(lit) ? 1 : 0;
    default: return 0;
  }
}

SortId EGraph::State::literal_sort(const Literal& lit) {
  static constexpr SortId by_index[] = {kI64, kF64, kString, kBool, kUnit};
  return by_index[lit.index()];
}

Literal EGraph::State::literal_of(SortId sort, Val v) const {
  switch (sorts[sort].kind) {
    case SortKind::I64: return static_cast<int64_t>(v);
    case SortKind::F64: return floats[v];
    case SortKind::String: return strings[v];
    case SortKind::Bool: return v != 0;
    default: return Unit{};
  }
}

Val EGraph::State::intern_container(SortId sort, std::vector<Val> elements) {
  if (sorts[sort].kind == SortKind::Set) {
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  }
  ContainerStore& store = containers[sort];
  uint64_t h = hash_values(elements.data(), elements.size());
  auto& bucket = store.by_hash[h];
  for (uint32_t id : bucket)
    if (store.values[id] == elements) return id;
  uint32_t id = static_cast<uint32_t>(store.values.size());
  value_bytes += elements.size() * sizeof(Val) + kValueOverhead;
  store.values.push_back(std::move(elements));
  bucket.push_back(id);
  if (sorts[sort].holds_classes) {
    store.uses.emplace_back();
    std::vector<uint32_t> leaves;
    container_leaves(sort, id, leaves);
    for (uint32_t c : leaves) class_containers[c].emplace_back(sort, id);
  }
  return id;
}

void EGraph::State::container_leaves(SortId sort, Val v, std::vector<uint32_t>& out) const {
  const size_t start = out.size();
  const SortInfo& info = sorts[sort];
  for (Val e : container_of(sort, v)) {
    if (sorts[info.element].kind == SortKind::Eq) out.push_back(static_cast<uint32_t>(e));
    else if (sorts[info.element].holds_classes) container_leaves(info.element, e, out);
  }
  std::sort(out.begin() + static_cast<ptrdiff_t>(start), out.end());
  out.erase(std::unique(out.begin() + static_cast<ptrdiff_t>(start), out.end()), out.end());
}

Val EGraph::State::intern_custom(SortId sort, uint64_t payload) {
  CustomStore& store = customs[sorts[sort].custom];
  uint64_t key = store.spec.key ? store.spec.key(payload) : payload;
  auto it = store.by_key.find(key);
  if (it != store.by_key.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(store.payloads.size());
  store.payloads.push_back(payload);
  store.by_key.emplace(key, id);
  value_bytes += kValueOverhead;
  return id;
}

std::string EGraph::State::value_text(SortId sort, Val v) const {
  switch (sorts[sort].kind) {
    case SortKind::Eq:
    case SortKind::Vec:
    case SortKind::Set:
    case SortKind::Custom: return sorts[sort].name + "#" + std::to_string(v);
    default: return to_string(literal_of(sort, v));
  }
}

const std::vector<Val>& EGraph::State::container_of(SortId sort, Val v) const {
  return containers.at(sort).values[v];
}

Val EGraph::State::fresh_class(SortId sort) {
  uint32_t id = static_cast<uint32_t>(parent.size());
  parent.push_back(id);
  class_sort.push_back(sort);
  uses.emplace_back();
  class_containers.emplace_back();
  return id;
}

uint32_t EGraph::State::find(uint32_t id) {
  while (parent[id] != id) {
    parent[id] = parent[parent[id]];
    id = parent[id];
  }
  return id;
}

Val EGraph::State::canon(SortId sort, Val v) {
  const SortInfo& info = sorts[sort];
  if (info.kind == SortKind::Eq) return find(static_cast<uint32_t>(v));
  if (info.holds_classes) {
    const std::vector<Val>& elems = container_of(sort, v);
    // Most values are canonical already: look before copying.
    size_t first = 0;
    Val first_canon = 0;
    for (; first < elems.size(); ++first) {
      first_canon = canon(info.element, elems[first]);
      if (first_canon != elems[first]) break;
    }
    if (first == elems.size()) return v;
    std::vector<Val> c(elems.begin(), elems.end());
    c[first] = first_canon;
    for (size_t k = first + 1; k < c.size(); ++k) c[k] = canon(info.element, c[k]);
    return intern_container(sort, std::move(c));
  }
  return v;
}

bool EGraph::State::union_classes(Val a, Val b) {
  uint32_t ra = find(static_cast<uint32_t>(a));
  uint32_t rb = find(static_cast<uint32_t>(b));
  if (ra == rb) return false;
  // The older class stays the representative, so representatives are deterministic.
  if (rb < ra) std::swap(ra, rb);
  parent[rb] = ra;
  pending.push_back(rb);
  ++changes;
  return true;
}

namespace {
constexpr uint32_t kTomb = UINT32_MAX;

bool inputs_equal(const Table& t, uint32_t row, const Val* inputs) {
  const Val* r = t.row(row);
  for (uint32_t i = 0; i < t.arity; ++i)
    if (r[i] != inputs[i]) return false;
  return true;
}

// Rehashes the live rows into a table at most a quarter full, dropping removal marks.
void grow_slots(Table& t) {
  size_t cap = 16;
  while (cap < (t.live + 1) * 4) cap *= 2;
  t.slots.assign(cap, 0);
  t.slots_used = 0;
  size_t mask = cap - 1;
  for (uint32_t r = 0; r < t.rows(); ++r) {
    if (!(t.flags[r] & kLive)) continue;
    size_t i = hash_values(t.row(r), t.arity) & mask;
    while (t.slots[i] != 0) i = (i + 1) & mask;
    t.slots[i] = r + 1;
    ++t.slots_used;
  }
}
}  // namespace

std::optional<uint32_t> EGraph::State::find_row(const Table& t, const Val* inputs) const {
  if (t.slots.empty()) return std::nullopt;
  size_t mask = t.slots.size() - 1;
  size_t i = hash_values(inputs, t.arity) & mask;
  for (;;) {
    uint32_t s = t.slots[i];
    if (s == 0) return std::nullopt;
    if (s != kTomb && inputs_equal(t, s - 1, inputs)) return s - 1;
    i = (i + 1) & mask;
  }
}

uint32_t EGraph::State::append_row(uint32_t table, const Val* inputs, Val output, uint8_t extra) {
  Table& t = tables[table];
  if ((t.slots_used + 1) * 2 > t.slots.size()) grow_slots(t);
  uint32_t row = t.rows();
  t.cols.insert(t.cols.end(), inputs, inputs + t.arity);
  t.cols.push_back(output);
  t.ts.push_back(clock);
  t.flags.push_back(static_cast<uint8_t>(kLive | extra));
  ++t.live;
  for (auto& [mask, index] : t.indexes) {
    if (index.version != t.version) continue;
    Val key[32];
    size_t n = 0;
    const Val* r = t.row(row);
    for (uint32_t c = 0; c <= t.arity && c < 32; ++c)
      if (mask & (1u << c)) key[n++] = r[c];
    index.rows[hash_values(key, n)].push_back(row);
    ++index.entries;
  }
  size_t mask = t.slots.size() - 1;
  size_t i = hash_values(inputs, t.arity) & mask;
  while (t.slots[i] != 0 && t.slots[i] != kTomb) i = (i + 1) & mask;
  if (t.slots[i] == 0) ++t.slots_used;
  t.slots[i] = row + 1;
  ++live_rows;
  const Val* r = t.row(row);
  for (uint32_t c = 0; c <= t.arity; ++c) {
    if (t.col_is_eq[c]) uses[r[c]].push_back(Use{table, row, c});
    else if (t.col_holds_classes[c]) container_uses(t, c, r[c]).push_back(Use{table, row, c});
  }
  return row;
}

void EGraph::State::kill_row(uint32_t table, uint32_t row) {
  Table& t = tables[table];
  size_t mask = t.slots.size() - 1;
  size_t i = hash_values(t.row(row), t.arity) & mask;
  while (t.slots[i] != row + 1) i = (i + 1) & mask;
  t.slots[i] = kTomb;
  t.flags[row] &= static_cast<uint8_t>(~kLive);
  --t.live;
  ++t.dead;
  --live_rows;
}

static std::string entry_text(EGraph::State& st, const Table& t, const Val* inputs) {
  std::string out = "(" + t.name;
  for (uint32_t i = 0; i < t.arity; ++i) out += " " + st.value_text(t.inputs[i], inputs[i]);
  return out + ")";
}

Res<void> EGraph::State::insert(uint32_t table, const Val* inputs, Val output, bool subsumed) {
  Table& t = tables[table];
  auto existing = find_row(t, inputs);
  if (!existing) {
    append_row(table, inputs, output, subsumed ? kSubsumed : 0);
    ++changes;
    return {};
  }
  uint32_t row = *existing;
  if (subsumed) t.flags[row] |= kSubsumed;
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
    std::vector<Val> regs{old, output};
    auto m = eval(*t.merge, regs);
    if (!m) return std::unexpected(m.error());
    merged = *m;
  } else {
    return std::unexpected(make_error(
        Error::Kind::MergeConflict,
        "function " + t.name + " has two different outputs for " + entry_text(*this, t, inputs) +
            ": " + value_text(t.output, old) + " and " + value_text(t.output, output) +
            ", and no merge expression",
        t.name));
  }
  if (merged == old) return {};
  uint8_t keep = t.flags[row] & kSubsumed;
  std::vector<Val> key(inputs, inputs + t.arity);
  kill_row(table, row);
  append_row(table, key.data(), merged, keep);
  ++changes;
  return {};
}

Res<Val> EGraph::State::lookup_or_create(uint32_t table, const Val* inputs) {
  Table& t = tables[table];
  if (auto row = find_row(t, inputs)) return canon(t.output, t.row(*row)[t.arity]);
  switch (t.kind) {
    case Table::Kind::Constructor: {
      Val id = fresh_class(t.output);
      append_row(table, inputs, id, 0);
      ++changes;
      return id;
    }
    case Table::Kind::Relation:
      append_row(table, inputs, 0, 0);
      ++changes;
      return Val{0};
    case Table::Kind::Function:
      return std::unexpected(make_error(Error::Kind::Runtime,
                                        "function " + t.name + " has no entry for " +
                                            entry_text(*this, t, inputs),
                                        t.name));
  }
  return Val{0};
}

size_t EGraph::State::total_rows() const { return live_rows; }

Res<void> EGraph::State::rebuild() {
  // A conflict keeps the entry already there and the rebuild goes on, so the database is
  // canonical again even when the first conflict is reported.
  std::optional<Error> first_error;
  std::vector<Val> buf;
  // Re-inserts a row with canonical values when one of them changed.
  auto recanon = [&](const Use& u) {
    Table& t = tables[u.table];
    if (!(t.flags[u.row] & kLive)) return;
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
    bool sub = t.flags[u.row] & kSubsumed;
    kill_row(u.table, u.row);
    if (auto res = insert(u.table, buf.data(), buf[t.arity], sub); !res && !first_error)
      first_error = res.error();
  };
  // Each id was merged into another class: the rows that hold it, directly or inside a
  // container value, are the only ones that can have become non-canonical. A merged id and a
  // container holding it never become canonical again, so their lists are consumed.
  while (!pending.empty()) {
    uint32_t id = pending.back();
    pending.pop_back();
    std::vector<Use> list = std::move(uses[id]);
    uses[id] = {};
    for (const Use& u : list) recanon(u);
    std::vector<std::pair<SortId, uint32_t>> holders = std::move(class_containers[id]);
    class_containers[id] = {};
    for (auto [sort, handle] : holders) {
      std::vector<Use> cells = std::move(containers[sort].uses[handle]);
      containers[sort].uses[handle] = {};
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
    dead += t.dead;
    live += t.live;
  }
  if (dead < 4096 || dead < live) return;
  ++compactions;
  for (Table& t : tables) {
    if (t.dead == 0) continue;
    uint32_t w = 0;
    const uint32_t width = t.arity + 1;
    for (uint32_t r = 0; r < t.rows(); ++r) {
      if (!(t.flags[r] & kLive)) continue;
      if (w != r) {
        std::copy_n(t.cols.begin() + static_cast<size_t>(r) * width, width,
                    t.cols.begin() + static_cast<size_t>(w) * width);
        t.ts[w] = t.ts[r];
        t.flags[w] = t.flags[r];
      }
      ++w;
    }
    t.cols.resize(static_cast<size_t>(w) * width);
    t.ts.resize(w);
    t.flags.resize(w);
    t.dead = 0;
    ++t.version;
    t.slots.clear();
    grow_slots(t);
  }
  for (auto& u : uses) u.clear();
  for (auto& [sort, store] : containers)
    for (auto& u : store.uses) u.clear();
  for (uint32_t ti = 0; ti < tables.size(); ++ti) {
    const Table& t = tables[ti];
    for (uint32_t r = 0; r < t.rows(); ++r) {
      const Val* row = t.row(r);
      for (uint32_t c = 0; c <= t.arity; ++c) {
        if (t.col_is_eq[c]) uses[row[c]].push_back(Use{ti, r, c});
        else if (t.col_holds_classes[c]) container_uses(t, c, row[c]).push_back(Use{ti, r, c});
      }
    }
  }
}

}  // namespace eqsat
