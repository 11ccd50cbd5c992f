// Extraction of the cheapest term of a value: costs are additive over the tree; a node costs
// its constructor's cost, or the row of `cost_table_<Constructor>` for its inputs when that row
// exists. Best nodes are found in one pass of a priority queue (a node is ready once all its
// child classes have their final cost), so deep terms cost no repeated sweeps.

#include <algorithm>
#include <queue>
#include <tuple>

#include "eqsat/internal/state.h"

namespace eqsat {

using State = EGraph::State;

namespace {

constexpr uint64_t kInf = UINT64_MAX;

uint64_t add_sat(uint64_t a, uint64_t b) { return a > kInf - b ? kInf : a + b; }

}  // namespace

// The best node of every class, computed once and kept while the database does not change.
struct ExtractCache {
  struct Node {
    uint32_t table = UINT32_MAX;
    uint32_t row = 0;
  };
  uint64_t changes = 0;
  uint64_t compactions = 0;
  size_t tables = 0;
  size_t classes = 0;
  std::vector<uint64_t> cost;
  std::vector<Node> best;
  std::vector<bool> done;
};

namespace {

using Node = ExtractCache::Node;

class Extractor {
 public:
  explicit Extractor(State& st) : st_(st) {}

  // The terms built so far, by class, given up.
  std::unordered_map<uint32_t, TermId> take_class_terms() { return std::move(memo_); }

  // Prices every class, or reuses the prices of an unchanged database. Stops (nothing kept)
  // when the interrupt check asks to: pricing a large database takes a while.
  Res<void> compute() {
    const size_t nclasses = st_.classes.size();
    auto& cache = st_.extract_cache;
    if (cache && cache->changes == st_.changes && cache->compactions == st_.compactions &&
        cache->tables == st_.tables.size() && cache->classes == nclasses) {
      c_ = cache.get();
      return {};
    }
    auto fresh = std::make_shared<ExtractCache>();
    fresh->cost.assign(nclasses, kInf);
    fresh->best.assign(nclasses, Node{});
    fresh->done.assign(nclasses, false);
    std::vector<uint64_t>& cost_ = fresh->cost;
    std::vector<Node>& best_ = fresh->best;
    std::vector<bool>& done_ = fresh->done;
    c_ = fresh.get();
    pending_.resize(st_.tables.size());
    // A node is ready once every class it holds, directly or inside a container value, has
    // its final cost; it is then priced and queued. Ties go to the older table and entry.
    using Item = std::tuple<uint64_t, uint32_t, uint32_t>;  // cost, table, row
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    std::vector<uint32_t> leaves;
    for (uint32_t ti = 0; ti < st_.tables.size(); ++ti) {
      const Table& t = st_.tables[ti];
      if (!extractable(t)) continue;
      pending_[ti].assign(t.rows(), 0);
      for (uint32_t r = 0; r < t.rows(); ++r) {
        if (st_.runner.interrupted_now_and_then()) return std::unexpected(*st_.runner.stopped());
        if (!t.is_matchable(r)) continue;
        const Val* row = t.row(r);
        uint32_t n = 0;
        for (uint32_t c = 0; c < t.arity; ++c) {
          if (t.col_is_eq[c]) {
            ++n;
          } else if (t.col_holds_classes[c]) {
            leaves.clear();
            st_.container_leaves(t.inputs[c], row[c], leaves);
            n += static_cast<uint32_t>(leaves.size());
          }
        }
        pending_[ti][r] = n;
        if (n == 0) queue.emplace(node_cost(ti, r), ti, r);
      }
    }
    auto release = [&](const Use& u) {
      const Table& pt = st_.tables[u.table];
      if (u.col >= pt.arity || !extractable(pt)) return;
      if (!pt.is_matchable(u.row)) return;
      if (--pending_[u.table][u.row] == 0) queue.emplace(node_cost(u.table, u.row), u.table, u.row);
    };
    while (!queue.empty()) {
      if (st_.runner.interrupted_now_and_then()) return std::unexpected(*st_.runner.stopped());
      auto [cost, ti, r] = queue.top();
      queue.pop();
      const Table& t = st_.tables[ti];
      uint32_t cls = static_cast<uint32_t>(t.row(r)[t.arity]);
      if (done_[cls]) continue;
      done_[cls] = true;
      cost_[cls] = cost;
      best_[cls] = Node{ti, r};
      for (const Use& u : st_.uses[cls]) release(u);
      for (auto [sort, handle] : st_.class_containers[cls])
        for (const Use& u : st_.container_cells[sort][handle]) release(u);
    }
    fresh->changes = st_.changes;
    fresh->compactions = st_.compactions;
    fresh->tables = st_.tables.size();
    fresh->classes = nclasses;
    cache = std::move(fresh);
    return {};
  }

  // The cost of a value: e-classes by their best node, base values 1, containers 1 plus their
  // elements.
  uint64_t value_cost(SortId sort, Val v) {
    const SortInfo& info = st_.sorts[sort];
    if (info.kind == SortKind::Eq) return c_->cost[v];
    if (info.is_container()) {
      uint64_t c = 1;
      for (Val e : st_.container_of(sort, v)) c = add_sat(c, value_cost(info.element, e));
      return c;
    }
    return 1;
  }

  // The nodes of a class that have a term, cheapest first, as terms.
  Res<std::vector<std::pair<uint64_t, TermId>>> variants(uint32_t cls, uint64_t n, TermDag& dag) {
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> nodes;
    for (const Use& u : st_.uses[cls]) {
      const Table& t = st_.tables[u.table];
      if (u.col != t.arity || !extractable(t)) continue;
      if (!t.is_matchable(u.row)) continue;
      if (node_ready(t, u.row)) nodes.emplace_back(node_cost(u.table, u.row), u.table, u.row);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::pair<uint64_t, TermId>> out;
    for (auto [cost, ti, r] : nodes) {
      if (out.size() >= n) break;
      const Table& t = st_.tables[ti];
      const Val* row = t.row(r);
      std::vector<TermId> kids;
      for (uint32_t c = 0; c < t.arity; ++c) {
        auto k = term(t.inputs[c], row[c], dag);
        if (!k) return std::unexpected(k.error());
        kids.push_back(*k);
      }
      out.emplace_back(cost, dag.add_app(t.name, std::move(kids)));
    }
    return out;
  }

  Res<TermId> term(SortId sort, Val v, TermDag& dag) {
    const SortInfo& info = st_.sorts[sort];
    if (info.kind == SortKind::Eq) {
      uint32_t cls = st_.find(static_cast<uint32_t>(v));
      if (!c_->done[cls])
        return std::unexpected(make_error(Error::Kind::NoExtraction,
                                          "Unable to find any valid extraction (likely due to "
                                          "subsume or delete)"));
      return class_term(cls, dag);
    }
    if (info.is_container()) {
      std::vector<TermId> kids;
      for (Val e : st_.container_of(sort, v)) {
        auto k = term(info.element, e, dag);
        if (!k) return k;
        kids.push_back(*k);
      }
      bool vec = info.kind == SortKind::Vec;
      if (kids.empty()) return dag.add_app(vec ? "vec-empty" : "set-empty", {});
      return dag.add_app(vec ? "vec-of" : "set-of", std::move(kids));
    }
    if (info.kind == SortKind::Custom) {
      const uint64_t payload = st_.values.payload(info.custom, v);
      const BaseSortSpec& spec = st_.values.custom_spec(info.custom);
      if (spec.to_term) return spec.to_term(payload, dag);
      return dag.add_app(info.name, {dag.add_lit(static_cast<int64_t>(payload))});
    }
    return dag.add_lit(st_.literal_of(sort, v));
  }

 private:
  // Whether every class a node holds, directly or inside a container, has a term.
  bool node_ready(const Table& t, uint32_t r) {
    const Val* row = t.row(r);
    for (uint32_t c = 0; c < t.arity; ++c) {
      if (t.col_is_eq[c] && !c_->done[row[c]]) return false;
      if (t.col_holds_classes[c]) {
        leaves_.clear();
        st_.container_leaves(t.inputs[c], row[c], leaves_);
        for (uint32_t l : leaves_)
          if (!c_->done[l]) return false;
      }
    }
    return true;
  }

  bool extractable(const Table& t) const {
    return t.kind == Table::Kind::Constructor && !t.unextractable;
  }

  uint64_t node_cost(uint32_t ti, uint32_t r) {
    const Table& t = st_.tables[ti];
    const Val* row = t.row(r);
    uint64_t c = static_cast<uint64_t>(std::max<int64_t>(t.cost, 0));
    if (int32_t ct = cost_table(ti); ct >= 0) {
      const Table& costs = st_.tables[static_cast<uint32_t>(ct)];
      if (auto cr = costs.find(row)) {
        int64_t v = static_cast<int64_t>(costs.row(*cr)[costs.arity]);
        c = static_cast<uint64_t>(std::max<int64_t>(v, 0));
      }
    }
    for (uint32_t k = 0; k < t.arity; ++k) c = add_sat(c, value_cost(t.inputs[k], row[k]));
    return c;
  }

  // The table `cost_table_<name>` of a constructor when it has the constructor's inputs and an
  // i64 output, else -1; looked up once per extraction.
  int32_t cost_table(uint32_t ti) {
    if (cost_tables_.empty()) cost_tables_.assign(st_.tables.size(), -2);
    if (cost_tables_[ti] == -2) {
      const Table& t = st_.tables[ti];
      cost_tables_[ti] = -1;
      auto it = st_.table_ids.find("cost_table_" + t.name);
      if (it != st_.table_ids.end()) {
        const Table& costs = st_.tables[it->second];
        if (costs.inputs == t.inputs && costs.output == kI64)
          cost_tables_[ti] = static_cast<int32_t>(it->second);
      }
    }
    return cost_tables_[ti];
  }

  // Builds the term of a class without recursion: children first, with an explicit stack.
  Res<TermId> class_term(uint32_t root, TermDag& dag) {
    std::vector<std::pair<uint32_t, bool>> stack{{root, false}};
    while (!stack.empty()) {
      if (st_.runner.interrupted_now_and_then()) return std::unexpected(*st_.runner.stopped());
      auto [cls, expanded] = stack.back();
      stack.pop_back();
      if (memo_.contains(cls)) continue;
      const Node& n = c_->best[cls];
      const Table& t = st_.tables[n.table];
      const Val* row = t.row(n.row);
      if (!expanded) {
        stack.emplace_back(cls, true);
        for (uint32_t k = 0; k < t.arity; ++k)
          if (t.col_is_eq[k]) {
            uint32_t child = st_.find(static_cast<uint32_t>(row[k]));
            if (!memo_.contains(child)) stack.emplace_back(child, false);
          }
        continue;
      }
      std::vector<TermId> kids;
      for (uint32_t k = 0; k < t.arity; ++k) {
        if (t.col_is_eq[k]) {
          kids.push_back(memo_.at(st_.find(static_cast<uint32_t>(row[k]))));
        } else {
          auto c = term(t.inputs[k], row[k], dag);
          if (!c) return c;
          kids.push_back(*c);
        }
      }
      memo_.emplace(cls, dag.add_app(t.name, std::move(kids)));
    }
    return memo_.at(root);
  }

  State& st_;
  const ExtractCache* c_ = nullptr;
  std::vector<uint32_t> leaves_;
  std::vector<std::vector<uint32_t>> pending_;
  std::unordered_map<uint32_t, TermId> memo_;
  std::vector<int32_t> cost_tables_;
};

}  // namespace

Res<Extraction> State::extract(SortId sort, Val value) {
  Extractor ex(*this);
  if (auto r = ex.compute(); !r) return std::unexpected(r.error());
  Extraction out;
  Val v = canon(sort, value);
  auto t = ex.term(sort, v, out.dag);
  if (!t) return std::unexpected(t.error());
  out.root = *t;
  out.cost = ex.value_cost(sort, v);
  return out;
}

Res<Output> State::extract_variants(SortId sort, Val value, uint64_t n) {
  Extractor ex(*this);
  if (auto r = ex.compute(); !r) return std::unexpected(r.error());
  Output out;
  out.kind = Output::Kind::Extracted;
  Val v = canon(sort, value);
  if (!is_eq(sort)) {
    auto t = ex.term(sort, v, out.dag);
    if (!t) return std::unexpected(t.error());
    out.root = *t;
    out.cost = ex.value_cost(sort, v);
    out.text = "(\n   ";
    if (auto r = append_term_text(out.text, out.dag, *t); !r) return std::unexpected(r.error());
    out.text += "\n)";
    out.rows.emplace_back(*t, *t);
    return out;
  }
  auto variants = ex.variants(static_cast<uint32_t>(v), n, out.dag);
  if (!variants) return std::unexpected(variants.error());
  if (variants->empty())
    return std::unexpected(make_error(Error::Kind::NoExtraction,
                                      "Unable to find any valid extraction (likely due to subsume "
                                      "or delete)"));
  out.root = variants->front().second;
  out.cost = variants->front().first;
  out.text = "(\n";
  for (auto& [cost, id] : *variants) {
    out.rows.emplace_back(id, id);
    out.text += "   ";
    if (auto r = append_term_text(out.text, out.dag, id); !r) return std::unexpected(r.error());
    out.text += "\n";
  }
  out.text += ")";
  return out;
}

Res<void> State::append_term_text(std::string& out, const TermDag& dag, TermId id) const {
  const uint64_t limit = runner.limits().output;
  const size_t room = out.size() < limit ? limit - out.size() : 0;
  auto text = dag.to_string(id, room);
  if (!text) return std::unexpected(runner.reached("output size", limit, true));
  out += *text;
  return {};
}

Res<Output> State::function_rows(uint32_t table, std::optional<uint64_t> limit, bool text) {
  Extractor ex(*this);
  // Pricing every class is most of a print of few rows: done at the first row shown, so that
  // a function without rows (no hint found in a large database) is printed at once.
  bool priced = false;
  Output out;
  auto stop = [&](Error error) -> Res<Output> {
    if (error.kind == Error::Kind::Interrupted)
      stopped_prints.push_back({std::move(out), ex.take_class_terms()});
    return std::unexpected(std::move(error));
  };
  // Without the text, its size is counted and held to the output limit as the text would be.
  size_t written = 0;
  std::vector<size_t> sizes;
  auto add_text = [&](std::string_view piece) {
    if (text)
      out.text += piece;
    else
      written += piece.size();
  };
  auto add_term_text = [&](TermId id) -> Res<void> {
    if (text) return append_term_text(out.text, out.dag, id);
    const uint64_t output_limit = runner.limits().output;
    const size_t room = written < output_limit ? output_limit - written : 0;
    const size_t size = out.dag.text_size(id, sizes);
    if (size > room) return std::unexpected(runner.reached("output size", output_limit, true));
    written += size;
    return {};
  };
  out.kind = Output::Kind::FunctionRows;
  const Table& t = tables[table];
  out.function = t.name;
  add_text("(\n");
  uint64_t shown = 0;
  for (uint32_t r = 0; r < t.rows(); ++r) {
    if (limit && shown >= *limit) break;
    if (runner.interrupted_now_and_then()) return stop(*runner.stopped());
    if (!t.is_live(r)) continue;
    if (!priced) {
      if (auto priced_now = ex.compute(); !priced_now) return std::unexpected(priced_now.error());
      priced = true;
    }
    const Val* row = t.row(r);
    std::vector<TermId> kids;
    for (uint32_t k = 0; k < t.arity; ++k) {
      auto c = ex.term(t.inputs[k], row[k], out.dag);
      if (!c) return stop(c.error());
      kids.push_back(*c);
    }
    TermId input = out.dag.add_app(t.name, std::move(kids));
    auto output = ex.term(t.output, row[t.arity], out.dag);
    if (!output) return stop(output.error());
    out.rows.emplace_back(input, *output);
    add_text("   ");
    if (auto r = add_term_text(input); !r) return std::unexpected(r.error());
    if (t.kind != Table::Kind::Relation) {
      add_text(" -> ");
      if (auto r = add_term_text(*output); !r) return std::unexpected(r.error());
    }
    add_text("\n");
    ++shown;
  }
  add_text(")");
  return out;
}

}  // namespace eqsat
