// Join orders made on a query's first match and kept in it: plans depend only on the query and
// the shapes of its tables, so a plan made by one clone of an instance serves them all.

#include "eqsat/internal/join_plans.h"

#include <atomic>
#include <cstddef>
#include <memory>

#include "eqsat/internal/table.h"

namespace eqsat {
namespace {

// Places, in turn, each primitive of `prims_left` whose inputs (all its terms but the last, its
// output) are bound, again while one was placed (placing binds its output); the primitives not
// placed stay in `prims_left`, in their order.
template <class TermBound, class Place>
void place_ready_primitives(const Query& q, std::pmr::vector<uint32_t>& prims_left,
                            const TermBound& term_bound, const Place& place) {
  bool progress = true;
  while (progress && !prims_left.empty()) {
    progress = false;
    size_t kept = 0;
    for (const uint32_t i : prims_left) {
      const QAtom& a = q.atoms[i];
      bool ready = true;
      for (size_t k = 0; k + 1 < a.terms.size(); ++k) ready &= term_bound(a.terms[k]);
      if (!ready) {
        prims_left[kept++] = i;
        continue;
      }
      place(i);
      progress = true;
    }
    prims_left.resize(kept);
  }
}

// Orders the atoms of one query, once per plan wanted.
class JoinPlanner {
 public:
  JoinPlanner(const Query& q, const std::vector<Table>& tables, std::pmr::memory_resource* memory)
      : q_(q),
        tables_(tables),
        memory_(memory),
        ordinal_(q.atoms.size(), -1, memory),
        var_atoms_start_(memory),
        var_atoms_(memory) {
    int32_t table_atoms = 0;
    for (size_t i = 0; i < q.atoms.size(); ++i)
      if (!q.atoms[i].is_prim) ordinal_[i] = table_atoms++;
    index_table_atoms_by_variable();
  }

  // Orders the atoms greedily: primitives as soon as their inputs are bound, then the table
  // atom expected to visit the fewest rows (join_score; `first`, when given, comes first
  // among table atoms). Runs once per table atom of a rule, so it walks lists of the atoms
  // still to place, in their order, and scores again only the atoms of newly bound variables.
  // The query binds every input (bind_query_variables, checked as it was compiled).
  std::vector<PlanStep> plan(int32_t first) {
    const Query& q = q_;
    std::vector<PlanStep> plan;
    plan.reserve(q.atoms.size());
    std::pmr::vector<uint8_t> bound(q.nvars, false, memory_);
    std::pmr::vector<uint32_t> prims_left(memory_), tables_left(memory_);
    prims_left.reserve(q.atoms.size());
    tables_left.reserve(q.atoms.size());
    for (size_t i = 0; i < q.atoms.size(); ++i)
      (q.atoms[i].is_prim ? prims_left : tables_left).push_back(static_cast<uint32_t>(i));
    // Variables bound by the atom being placed, cleared again after it.
    std::pmr::vector<uint8_t> bound_here(q.nvars, false, memory_);
    auto term_bound = [&](const QTerm& t) { return !t.is_var || bound[t.var]; };
    std::pmr::vector<int> score(q.atoms.size(), 0, memory_);
    std::pmr::vector<uint8_t> stale(q.atoms.size(), true, memory_);
    auto bind = [&](uint32_t v) {
      bound[v] = true;
      for (uint32_t k = var_atoms_start_[v]; k < var_atoms_start_[v + 1]; ++k)
        stale[var_atoms_[k]] = true;
    };
    bool any_table = false;
    while (!prims_left.empty() || !tables_left.empty()) {
      place_ready_primitives(q, prims_left, term_bound,
                             [&](uint32_t i) { plan.push_back(primitive_step(i, bound, bind)); });
      if (tables_left.empty()) break;  // no primitive is left: the query binds every input
      size_t best_at = 0;              // in tables_left
      if (first >= 0 && !any_table) {
        while (tables_left[best_at] != static_cast<uint32_t>(first)) ++best_at;
      } else {
        int best_score = -1;
        for (size_t j = 0; j < tables_left.size(); ++j) {
          const uint32_t i = tables_left[j];
          if (stale[i]) {
            score[i] = join_score(q.atoms[i], term_bound);
            stale[i] = false;
          }
          if (score[i] > best_score) {
            best_at = j;
            best_score = score[i];
          }
        }
      }
      const uint32_t best = tables_left[best_at];
      tables_left.erase(tables_left.begin() + static_cast<std::ptrdiff_t>(best_at));
      any_table = true;
      plan.push_back(table_step(best, term_bound, bind, bound_here));
    }
    return plan;
  }

  // The lead of the plan of each table atom (plan(first) up to and through `first`), in table
  // order: every plan places the primitives of constants first, the same way, then its atom.
  std::vector<std::vector<PlanStep>> leads() {
    const Query& q = q_;
    std::pmr::vector<uint8_t> bound(q.nvars, false, memory_);
    std::pmr::vector<uint8_t> bound_here(q.nvars, false, memory_);
    std::pmr::vector<uint32_t> prims_left(memory_);
    for (size_t i = 0; i < q.atoms.size(); ++i)
      if (q.atoms[i].is_prim) prims_left.push_back(static_cast<uint32_t>(i));
    auto term_bound = [&](const QTerm& t) { return !t.is_var || bound[t.var]; };
    auto bind = [&](uint32_t v) { bound[v] = true; };
    std::vector<PlanStep> prefix;
    place_ready_primitives(q, prims_left, term_bound,
                           [&](uint32_t i) { prefix.push_back(primitive_step(i, bound, bind)); });
    std::vector<std::vector<PlanStep>> out;
    out.reserve(q.table_atoms);
    // An atom's step binds its variables: unbound again before the next atom's.
    std::pmr::vector<uint32_t> bound_by_atom(memory_);
    auto bind_in_atom = [&](uint32_t v) {
      bound[v] = true;
      bound_by_atom.push_back(v);
    };
    for (size_t i = 0; i < q.atoms.size(); ++i) {
      if (ordinal_[i] < 0) continue;
      std::vector<PlanStep> lead;
      lead.reserve(prefix.size() + 1);
      lead.insert(lead.end(), prefix.begin(), prefix.end());
      lead.push_back(table_step(static_cast<uint32_t>(i), term_bound, bind_in_atom, bound_here));
      for (const uint32_t v : bound_by_atom) bound[v] = false;
      bound_by_atom.clear();
      out.push_back(std::move(lead));
    }
    return out;
  }

  // The plan led by the table atom at `atom` (semi-naive matching starts it with that atom's new
  // rows). The one the full plan starts its joins with is the full plan again, since the greedy
  // order then meets the same choices.
  std::vector<PlanStep> delta_plan(uint32_t atom, const std::vector<PlanStep>& full) {
    for (const PlanStep& step : full)
      if (step.table_ordinal >= 0) {
        if (step.atom == atom) return full;
        break;
      }
    return plan(static_cast<int32_t>(atom));
  }

  // The query's atom of table ordinal `d`.
  uint32_t atom_of(uint32_t d) const {
    for (size_t i = 0; i < q_.atoms.size(); ++i)
      if (ordinal_[i] == static_cast<int32_t>(d)) return static_cast<uint32_t>(i);
    return 0;  // unreachable: `d` is below the query's table atoms
  }

 private:
  // The step of the primitive at `i`, its inputs bound: its output bound by it, or checked.
  template <class Bind>
  PlanStep primitive_step(uint32_t i, const std::pmr::vector<uint8_t>& bound, const Bind& bind) {
    const QAtom& a = q_.atoms[i];
    PlanStep step;
    step.atom = i;
    step.cols.assign(a.terms.size(), PlanStep::Col::Key);
    const QTerm& out = a.terms.back();
    if (out.is_var && !bound[out.var]) {
      step.cols.back() = PlanStep::Col::Bind;
      bind(out.var);
    } else {
      step.cols.back() = PlanStep::Col::Check;
    }
    return step;
  }

  // The step of the table atom at `i` with the variables bound so far: it binds the others.
  // `bound_here` is left as it was found (none).
  template <class TermBound, class Bind>
  PlanStep table_step(uint32_t i, const TermBound& term_bound, const Bind& bind,
                      std::pmr::vector<uint8_t>& bound_here) {
    const QAtom& a = q_.atoms[i];
    const Table& t = tables_[a.id];
    PlanStep step;
    step.atom = i;
    step.table_ordinal = ordinal_[i];
    step.cols.reserve(a.terms.size());
    for (size_t c = 0; c < a.terms.size(); ++c) {
      const QTerm& term = a.terms[c];
      bool relation_out = c == t.arity && t.kind == Table::Kind::Relation;
      PlanStep::Col mode;
      if (relation_out) {
        mode = PlanStep::Col::Ignore;
      } else if (!term_bound(term)) {
        mode = PlanStep::Col::Bind;
        bind(term.var);
        bound_here[term.var] = true;
      } else if (term.is_var && bound_here[term.var]) {
        mode = PlanStep::Col::Check;  // a variable repeated within this atom
      } else {
        mode = c < 32 ? PlanStep::Col::Key : PlanStep::Col::Check;
      }
      if (mode == PlanStep::Col::Key) step.mask |= 1u << c;
      step.cols.push_back(mode);
    }
    for (const QTerm& term : a.terms)
      if (term.is_var) bound_here[term.var] = false;
    return step;
  }

  // The table atoms in which each variable occurs (once per occurrence), so that binding a
  // variable tells which scores to compute again.
  void index_table_atoms_by_variable() {
    const Query& q = q_;
    var_atoms_start_.assign(q.nvars + 1, 0);
    for (const QAtom& a : q.atoms)
      if (!a.is_prim)
        for (const QTerm& t : a.terms)
          if (t.is_var) ++var_atoms_start_[t.var + 1];
    for (uint32_t v = 0; v < q.nvars; ++v) var_atoms_start_[v + 1] += var_atoms_start_[v];
    var_atoms_.resize(var_atoms_start_[q.nvars]);
    std::pmr::vector<uint32_t> filled(var_atoms_start_.begin(), var_atoms_start_.end() - 1,
                                      memory_);
    for (size_t i = 0; i < q.atoms.size(); ++i)
      if (!q.atoms[i].is_prim)
        for (const QTerm& t : q.atoms[i].terms)
          if (t.is_var) var_atoms_[filled[t.var]++] = static_cast<uint32_t>(i);
  }

  // How few rows a table atom is expected to visit with the variables bound so far, higher
  // for fewer: every input bound finds at most one row (a table of no inputs has one), a
  // bound output finds the entries of one class, some bound inputs an index list, none every
  // row. Within a tier, more bound columns select more. A relation's output column holds no
  // value to select by, so binding nothing there counts for nothing.
  template <class TermBound>
  int join_score(const QAtom& a, const TermBound& term_bound) const {
    const Table& t = tables_[a.id];
    uint32_t bound_inputs = 0;
    for (uint32_t c = 0; c < t.arity; ++c) bound_inputs += term_bound(a.terms[c]) ? 1 : 0;
    const bool has_output = t.kind != Table::Kind::Relation;
    const bool output_bound = has_output && term_bound(a.terms[t.arity]);
    const int tier = bound_inputs == t.arity ? 3 : output_bound ? 2 : bound_inputs > 0 ? 1 : 0;
    return tier * 64 + static_cast<int>(bound_inputs) + (output_bound ? 1 : 0);
  }

  const Query& q_;
  const std::vector<Table>& tables_;
  std::pmr::memory_resource* memory_;
  std::pmr::vector<int32_t> ordinal_;           // by atom: its number among the table atoms, or -1
  std::pmr::vector<uint32_t> var_atoms_start_;  // by variable, into var_atoms_
  std::pmr::vector<uint32_t> var_atoms_;
};

// Publishes `made` in `slot` unless another thread did first; the plans are equal either way.
template <class Plans>
const Plans& published(std::atomic<const Plans*>& slot, std::unique_ptr<const Plans> made) {
  const Plans* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                   std::memory_order_acquire))
    return *made.release();
  return *expected;
}

}  // namespace

DeltaPlans::DeltaPlans(std::vector<std::vector<PlanStep>> made_leads)
    : leads(std::move(made_leads)),
      led(new std::atomic<const std::vector<PlanStep>*>[leads.size()]) {
  for (std::size_t d = 0; d < leads.size(); ++d) led[d].store(nullptr, std::memory_order_relaxed);
}

DeltaPlans::~DeltaPlans() {
  for (std::size_t d = 0; d < leads.size(); ++d) delete led[d].load(std::memory_order_relaxed);
}

JoinPlans::~JoinPlans() {
  delete full.load(std::memory_order_relaxed);
  delete delta.load(std::memory_order_relaxed);
}

const std::vector<PlanStep>& full_plan(const Query& q, const std::vector<Table>& tables) {
  if (const auto* made = q.plans->full.load(std::memory_order_acquire)) return *made;
  alignas(std::max_align_t) std::byte buffer[4096];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  JoinPlanner planner(q, tables, &arena);
  return published(q.plans->full, std::make_unique<const std::vector<PlanStep>>(planner.plan(-1)));
}

namespace {

const DeltaPlans& delta_plans(const Query& q, const std::vector<Table>& tables) {
  if (const auto* made = q.plans->delta.load(std::memory_order_acquire)) return *made;
  alignas(std::max_align_t) std::byte buffer[4096];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  JoinPlanner planner(q, tables, &arena);
  return published(q.plans->delta, std::make_unique<const DeltaPlans>(planner.leads()));
}

}  // namespace

const std::vector<PlanStep>& delta_plan(const Query& q, uint32_t d,
                                        const std::vector<Table>& tables) {
  const DeltaPlans& plans = delta_plans(q, tables);
  if (const auto* made = plans.led[d].load(std::memory_order_acquire)) return *made;
  const std::vector<PlanStep>& full = full_plan(q, tables);
  alignas(std::max_align_t) std::byte buffer[4096];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  JoinPlanner planner(q, tables, &arena);
  return published(plans.led[d], std::make_unique<const std::vector<PlanStep>>(
                                     planner.delta_plan(planner.atom_of(d), full)));
}

const std::vector<PlanStep>& delta_lead(const Query& q, uint32_t d,
                                        const std::vector<Table>& tables) {
  return delta_plans(q, tables).leads[d];
}

int64_t bind_query_variables(const Query& q, std::pmr::vector<uint8_t>& bound) {
  bound.assign(q.nvars, false);
  for (const QAtom& a : q.atoms)
    if (!a.is_prim)
      for (const QTerm& t : a.terms)
        if (t.is_var) bound[t.var] = true;
  auto term_bound = [&](const QTerm& t) { return !t.is_var || bound[t.var]; };
  std::pmr::vector<uint32_t> prims_left(bound.get_allocator());
  for (size_t i = 0; i < q.atoms.size(); ++i)
    if (q.atoms[i].is_prim) prims_left.push_back(static_cast<uint32_t>(i));
  place_ready_primitives(q, prims_left, term_bound, [&](uint32_t i) {
    const QTerm& out = q.atoms[i].terms.back();
    if (out.is_var) bound[out.var] = true;
  });
  return prims_left.empty() ? -1 : int64_t{prims_left.front()};
}

}  // namespace eqsat
