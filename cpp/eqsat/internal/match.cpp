// Indexed nested-loop joins over the tables, with semi-naive restriction to new rows.

#include <algorithm>

#include "eqsat/internal/join_plans.h"
#include "eqsat/internal/state.h"

namespace eqsat {
namespace {

using State = EGraph::State;

struct Matcher {
  State& st;
  const Query& q;
  const std::vector<PlanStep>* plan = nullptr;
  MatchSink emit;
  std::vector<Val> regs;
  int32_t delta = -1;  // the table atom restricted to new rows; earlier ones to old rows
  uint32_t since = 0;
  uint64_t budget = UINT64_MAX;  // matches still wanted
  bool stopped = false;
  bool limited = false;  // stopped by a limit, recorded in st.runner.stopped()

  // Counts a visited row against the match limit and watches the memory limit.
  bool charge() {
    if (st.runner.charge_row() && !st.over_memory()) return true;
    stopped = limited = true;
    return false;
  }

  // The first row of a table since `since`, found once per join (tables do not grow while
  // it runs).
  std::vector<std::pair<uint32_t, uint32_t>> splits = {};
  uint32_t split_row(uint32_t table) {
    for (auto [t, row] : splits)
      if (t == table) return row;
    const uint32_t row = st.tables[table].first_row_since(since);
    splits.emplace_back(table, row);
    return row;
  }

  Val term_value(const QTerm& t) { return t.is_var ? regs[t.var] : st.canon(t.sort, t.value); }

  void step(size_t i) {
    if (stopped) return;
    if (i == plan->size()) {
      if (!emit(regs.data()))
        stopped = limited = true;
      else if (--budget == 0)
        stopped = true;
      return;
    }
    const PlanStep& ps = (*plan)[i];
    const QAtom& atom = q.atoms[ps.atom];
    if (atom.is_prim) {
      const Primitive& p = st.prims[atom.id];
      Val args[16];
      std::vector<Val> big;
      const size_t n = atom.terms.size() - 1;
      Val* a = args;
      if (n > 16) {
        big.resize(n);
        a = big.data();
      }
      for (size_t k = 0; k < n; ++k) a[k] = term_value(atom.terms[k]);
      std::optional<Val> r = p.body(st, a, n);
      if (!r) {
        if (st.runner.stopped()) stopped = limited = true;  // a value refused by the memory limit
        return;
      }
      const QTerm& out = atom.terms.back();
      if (ps.cols.back() == PlanStep::Col::Bind) {
        regs[out.var] = *r;
      } else if (term_value(out) != *r) {
        return;
      }
      step(i + 1);
      return;
    }
    Table& t = st.tables[atom.id];
    const uint32_t width = t.arity + 1;
    Val key[32];
    size_t nkey = 0;
    for (uint32_t c = 0; c < width; ++c)
      if (ps.cols[c] == PlanStep::Col::Key) key[nkey++] = term_value(atom.terms[c]);

    enum class Range { All, New, Old } range = Range::All;
    if (delta >= 0) {
      if (ps.table_ordinal == delta)
        range = Range::New;
      else if (ps.table_ordinal < delta)
        range = Range::Old;
    }
    auto visit = [&](uint32_t row) {
      if (stopped || !charge() || !t.is_matchable(row)) return;
      const Val* r = t.row(row);
      size_t k = 0;
      for (uint32_t c = 0; c < width; ++c) {
        const QTerm& term = atom.terms[c];
        switch (ps.cols[c]) {
          case PlanStep::Col::Key:
            if (r[c] != key[k++]) return;
            break;
          case PlanStep::Col::Bind:
            regs[term.var] = r[c];
            break;
          case PlanStep::Col::Check:
            if (r[c] != term_value(term)) return;
            break;
          case PlanStep::Col::Ignore:
            break;
        }
      }
      step(i + 1);
    };
    // Row numbers grow with timestamps: the new rows are those from the first row since.
    const uint32_t split = range == Range::All ? 0 : split_row(atom.id);
    if (ps.mask == 0) {
      uint32_t begin = 0, end = t.rows();
      if (range != Range::All) {
        if (range == Range::New)
          begin = split;
        else
          end = split;
      }
      for (uint32_t row = begin; row < end && !stopped; ++row) visit(row);
      return;
    }
    const std::vector<uint32_t>& rows =
        st.tables[atom.id].index_rows(ps.mask, hash_values(key, nkey));
    auto begin = rows.begin(), end = rows.end();
    if (range != Range::All) {
      auto at = std::lower_bound(rows.begin(), rows.end(), split);
      if (range == Range::New)
        begin = at;
      else
        end = at;
    }
    const size_t from = static_cast<size_t>(begin - rows.begin());
    const size_t to = static_cast<size_t>(end - rows.begin());
    for (size_t k = from; k < to && !stopped; ++k) visit(rows[k]);
  }
};

}  // namespace

bool State::match(const Query& q, bool semi_naive, uint32_t since, MatchSink emit,
                  uint64_t max_matches) {
  if (q.unsat || max_matches == 0) return true;
  if (semi_naive && since != 0 && q.table_atoms != 0) {
    // Each semi-naive match holds a row added since `since`, and its join starts from that
    // row: with none in any table of the query there is nothing to find (and no row to
    // charge), and the indexes can catch up when a join next needs them. Saturating loops
    // try every rule of a set again after each pass, most of them with nothing new.
    bool any_new = false;
    for (const QAtom& a : q.atoms) any_new |= !a.is_prim && tables[a.id].has_rows_since(since);
    if (!any_new) return true;
  }
  for (const QAtom& a : q.atoms)
    if (!a.is_prim) tables[a.id].refresh_indexes();
  Matcher m{*this, q, &full_plan(q, tables), emit, std::vector<Val>(q.nvars, 0)};
  m.since = since;
  m.budget = max_matches;
  if (!semi_naive || since == 0 || q.table_atoms == 0) {
    m.step(0);
    return !m.limited;
  }
  // Each match with at least one new row is found once: under the plan of the first of its
  // table atoms (in query order) that holds a new row. A plan led by an atom whose table holds
  // none stops at that atom: its lead alone is run, to the same effect.
  uint32_t d = 0;
  for (const QAtom& a : q.atoms) {
    if (a.is_prim) continue;
    m.delta = static_cast<int32_t>(d);
    if (q.table_atoms > 1)
      m.plan = tables[a.id].has_rows_since(since) ? &delta_plan(q, d, tables)
                                                  : &delta_lead(q, d, tables);
    m.step(0);
    if (m.stopped) return !m.limited;
    ++d;
  }
  return true;
}

}  // namespace eqsat
