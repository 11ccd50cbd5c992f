// The state's glue between the parts: sorts and names, literal and container values, and
// classes with their canonical values.

#include <algorithm>

#include "eqsat/internal/state.h"
#include "eqsat/printer.h"

namespace eqsat {

EGraph::State::State() {
  sorts.reserve(64);
  tables.reserve(256);
  // Ids follow the order of these calls, so it has to agree with the constants kI64 to kUnit that
  // literal_sort returns.
  add_sort("i64", SortKind::I64);
  add_sort("f64", SortKind::F64);
  add_sort("String", SortKind::String);
  add_sort("bool", SortKind::Bool);
  add_sort("Unit", SortKind::Unit);
  for (SortInfo& s : sorts) s.value_type = s.name;
  // The unnamed rule set sits at index 0, where a run without a rule set name finds it.
  rulesets.push_back(Ruleset{"", {}, {}});
  ruleset_ids.emplace("", 0);
  register_builtin_primitives();
}

// The name is recorded only after both checks pass, so a refused name leaves the state unchanged.
Res<void> EGraph::State::bind_name(const std::string& name) {
  if (name.empty())
    return std::unexpected(make_error(Error::Kind::Type, "a name must not be empty"));
  if (bound_names.contains(name) || prim_ids.contains(name))
    return std::unexpected(
        make_error(Error::Kind::AlreadyBound, "the name " + name + " is already bound", name));
  bound_names.insert(name);
  return {};
}

// The id is the sort's index in sorts. The name must be new: for a known one, emplace would keep
// the old id while a second entry is appended.
SortId EGraph::State::add_sort(std::string name, SortKind kind, SortId element) {
  SortId id = static_cast<SortId>(sorts.size());
  sort_ids.emplace(name, id);
  bound_names.insert(name);
  sorts.push_back(SortInfo{std::move(name), kind, element, {}, 0});
  // The flag passes through nesting, so a container of containers of classes has it too. The
  // element sort must therefore be added first.
  if (element != kNoSort)
    sorts[id].holds_classes = sorts[element].kind == SortKind::Eq || sorts[element].holds_classes;
  return id;
}

std::optional<SortId> EGraph::State::find_sort(std::string_view name) const {
  auto it = sort_ids.find(name);
  if (it == sort_ids.end()) return std::nullopt;
  return it->second;
}

// The cases follow the order of Literal's alternatives, as does the table in literal_sort.
// Integers are stored by a plain cast that literal_of reverses, so -1 comes back as -1.
Val EGraph::State::intern_literal(const Literal& lit) {
  switch (lit.index()) {
    case 0:
      return static_cast<Val>(std::get<int64_t>(lit));
    case 1:
      return values.intern_float(std::get<double>(lit));
    case 2:
      return values.intern_string(std::get<std::string>(lit));
    case 3:
      return std::get<bool>(lit) ? 1 : 0;
    default:
      return 0;
  }
}

SortId EGraph::State::literal_sort(const Literal& lit) {
  static constexpr SortId by_index[] = {kI64, kF64, kString, kBool, kUnit};
  return by_index[lit.index()];
}

// Sorts without a literal form give Unit; value_text handles those sorts itself before calling
// this.
Literal EGraph::State::literal_of(SortId sort, Val v) const {
  switch (sorts[sort].kind) {
    case SortKind::I64:
      return static_cast<int64_t>(v);
    case SortKind::F64:
      return values.float_of(v);
    case SortKind::String:
      return values.string(v);
    case SortKind::Bool:
      return v != 0;
    case SortKind::Unit:
    case SortKind::Eq:
    case SortKind::Vec:
    case SortKind::Set:
    case SortKind::Custom:
      break;
  }
  return Unit{};
}

Val EGraph::State::intern_container(SortId sort, std::vector<Val> elements) {
  // Sets are sorted and stripped of duplicates so that equal sets get the same id: 5, 2, 5 becomes
  // 2, 5. Other containers keep their order.
  if (sorts[sort].kind == SortKind::Set) {
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  }
  auto [id, fresh] = values.intern_container(sort, std::move(elements));
  // Only a fresh container is registered with its classes; doing it again for a known one would
  // list it twice.
  if (fresh && sorts[sort].holds_classes) {
    std::vector<std::vector<Use>>& cells = container_cells[sort];
    if (cells.size() <= id) cells.resize(id + 1);
    std::vector<uint32_t> leaves;
    container_leaves(sort, id, leaves);
    for (uint32_t c : leaves) class_containers[c].emplace_back(sort, static_cast<uint32_t>(id));
  }
  return id;
}

// Column c counts the inputs first, and c equal to the arity means the output. Growing cells can
// move its lists, so don't keep the returned reference across another call for the same sort.
std::vector<Use>& EGraph::State::container_uses(const Table& t, uint32_t c, Val v) {
  std::vector<std::vector<Use>>& cells = container_cells[c < t.arity ? t.inputs[c] : t.output];
  if (cells.size() <= v) cells.resize(v + 1);
  return cells[v];
}

void EGraph::State::container_leaves(SortId sort, Val v, std::vector<uint32_t>& out) const {
  // Only the part appended here is sorted and made unique. If out holds 9 and the leaves are 4, 2,
  // 4, it ends as 9, 2, 4.
  const size_t start = out.size();
  const SortInfo& info = sorts[sort];
  for (Val e : container_of(sort, v)) {
    if (sorts[info.element].kind == SortKind::Eq)
      out.push_back(static_cast<uint32_t>(e));
    else if (sorts[info.element].holds_classes)
      container_leaves(info.element, e, out);
  }
  std::sort(out.begin() + static_cast<ptrdiff_t>(start), out.end());
  out.erase(std::unique(out.begin() + static_cast<ptrdiff_t>(start), out.end()), out.end());
}

std::string EGraph::State::value_text(SortId sort, Val v) const {
  switch (sorts[sort].kind) {
    case SortKind::Eq:
    case SortKind::Vec:
    case SortKind::Set:
    case SortKind::Custom:
      return sorts[sort].name + "#" + std::to_string(v);
    case SortKind::I64:
    case SortKind::F64:
    case SortKind::String:
    case SortKind::Bool:
    case SortKind::Unit:
      break;
  }
  return to_string(literal_of(sort, v));
}

// The three lists are indexed by class id, so each new class must add one entry to all of them.
Val EGraph::State::fresh_class(SortId sort) {
  const uint32_t id = classes.make();
  class_sort.push_back(sort);
  uses.emplace_back();
  class_containers.emplace_back();
  return id;
}

Val EGraph::State::canon_container(SortId sort, Val v) {
  const SortInfo& info = sorts[sort];
  {
    const std::vector<Val>& elems = container_of(sort, v);
    // Most values are canonical already: look before copying.
    size_t first = 0;
    Val first_canon = 0;
    for (; first < elems.size(); ++first) {
      first_canon = canon(info.element, elems[first]);
      if (first_canon != elems[first]) break;
    }
    // With no element changed, or none at all, the value keeps its id.
    if (first == elems.size()) return v;
    std::vector<Val> c(elems.begin(), elems.end());
    c[first] = first_canon;
    // Elements before first are known to be canonical. If 3, 7, 8 has 7 now standing for 2, first
    // is 1 and only 8 is still looked up. Interning then sorts a set again and drops elements that
    // became equal.
    for (size_t k = first + 1; k < c.size(); ++k) c[k] = canon(info.element, c[k]);
    return intern_container(sort, std::move(c));
  }
}

// Only a union that unite reports as new counts as a change. run_iteration compares this counter
// to tell whether anything happened, so counting repeated unions would keep a saturating loop
// going.
bool EGraph::State::union_classes(Val a, Val b) {
  if (!classes.unite(static_cast<uint32_t>(a), static_cast<uint32_t>(b))) return false;
  ++changes;
  return true;
}

}  // namespace eqsat
