#pragma once
// Ground terms inserted without compiling them: a typing pass that takes each node's sort from
// its place (a table's declaration, the one primitive overload of that output sort), then the
// insertion in the order compiled actions evaluate (arguments before their call, left to
// right). Where the declarations do not type a node by its place alone, the caller compiles
// the action instead, so the result and the errors are always the compiled action's. Both
// passes use explicit stacks: cons lists are deep chains.
//
// A source is an expression tree (each node inserted where it stands) or a term DAG (each
// distinct term inserted once and remembered across calls).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eqsat/internal/state.h"
#include "eqsat/program.h"
#include "eqsat/term_dag.h"

namespace eqsat {

enum class NodeKind : uint8_t { Lit, Var, Call };

// An expression tree: nothing is remembered between nodes.
struct ExprSource {
  using Node = const Expr*;
  static NodeKind kind(Node n) {
    switch (n->kind) {
      case Expr::Kind::Lit:
        return NodeKind::Lit;
      case Expr::Kind::Var:
        return NodeKind::Var;
      case Expr::Kind::Call:
        break;
    }
    return NodeKind::Call;
  }
  static const Literal& lit(Node n) { return n->lit; }
  static const std::string& name(Node n) { return n->name; }
  static size_t arity(Node n) { return n->args.size(); }
  static Node child(Node n, size_t i) { return &n->args[i]; }

  void prepare() {}
  const TypedValue* inserted(Node) const { return nullptr; }
  SortId planned(Node) const { return kNoSort; }
  void mark(Node, SortId) {}
  void unmark_all() {}
  void remember(Node, TypedValue) {}
  Val earlier(Node) const { return 0; }
};

// A term DAG that may grow between calls: every term inserted is remembered by its id.
struct DagSource {
  using Node = TermId;
  explicit DagSource(const TermDag& d) : dag(d) {}
  static NodeKind kind_of(const Term& t) {
    switch (t.kind) {
      case Term::Kind::Lit:
        return NodeKind::Lit;
      case Term::Kind::Var:
        return NodeKind::Var;
      case Term::Kind::App:
        break;
    }
    return NodeKind::Call;
  }
  NodeKind kind(Node n) const { return kind_of(dag.get(n)); }
  const Literal& lit(Node n) const { return dag.get(n).lit; }
  const std::string& name(Node n) const { return dag.get(n).name; }
  size_t arity(Node n) const { return dag.get(n).children.size(); }
  Node child(Node n, size_t i) const { return dag.get(n).children[i]; }

  void prepare() {
    if (values.size() < dag.size()) {
      values.resize(dag.size(), TypedValue{kNoSort, 0});
      planned_sorts.resize(dag.size(), kNoSort);
    }
  }
  const TypedValue* inserted(Node n) const {
    return values[n].sort != kNoSort ? &values[n] : nullptr;
  }
  SortId planned(Node n) const { return planned_sorts[n]; }
  void mark(Node n, SortId sort) {
    if (planned_sorts[n] != kNoSort) return;
    planned_sorts[n] = sort;
    planned_ids.push_back(n);
  }
  void unmark_all() {
    for (TermId id : planned_ids) planned_sorts[id] = kNoSort;
    planned_ids.clear();
  }
  void remember(Node n, TypedValue v) { values[n] = v; }
  Val earlier(Node n) const { return values[n].bits; }

  const TermDag& dag;
  std::vector<TypedValue> values;     // per term: its sort and value once inserted
  std::vector<SortId> planned_sorts;  // per term: the sort it was typed at in this plan
  std::vector<TermId> planned_ids;
};

template <class Source>
class DirectInsertion {
 public:
  using Node = typename Source::Node;

  DirectInsertion(EGraph::State& st, Source& source) : st_(st), source_(source) {}

  // Whether the node is typed by its place alone (`want`: the place's sort, or kNoSort), its
  // plan kept (after those kept since the last forget_kept) for run_kept. Typing asks the
  // interrupt check as it goes (a value of a million labels is typed here before it is
  // inserted): false then, and stopped() tells. Other nodes may be inserted between the typing
  // and the run (some of its terms among them, which its plan then finds).
  bool type_and_keep(Node n, SortId want) {
    source_.prepare();
    const bool ok = type(n, want);
    source_.unmark_all();
    if (ok) {
      if (kept_count_ == kept_.size()) kept_.emplace_back();
      kept_[kept_count_++].swap(plan_);
    }
    return ok;
  }
  void forget_kept() { kept_count_ = 0; }
  // Whether the last typing was stopped by the interrupt check.
  bool stopped() const { return interrupted_; }
  // Kept plan i run: the node inserted (nothing when a term has no value).
  Res<std::optional<TypedValue>> run_kept(size_t i) {
    plan_.swap(kept_[i]);
    source_.prepare();
    return run_plan();
  }
  // The node inserted, or nothing when the compiled action must insert it (the place does not
  // type it, or a term has no value: the compiled action reports that as it would); errors
  // are an interrupt or a limit.
  Res<std::optional<TypedValue>> value(Node n, SortId want) {
    source_.prepare();
    if (!type(n, want)) {
      if (interrupted_) return std::unexpected(*st_.runner.stopped());
      return std::optional<TypedValue>{};
    }
    return run_plan();
  }

 private:
  struct Step {
    // Known: inserted before this plan (or a global); Earlier: by an earlier step of it.
    enum class K : uint8_t { Known, Earlier, Lit, Table, Prim };
    K k = K::Known;
    Node node{};
    SortId sort = kNoSort;
    uint32_t target = 0;  // table or primitive
    uint32_t nargs = 0;
    Val known = 0;
  };

  // The one primitive overload of this name and arity whose output is `want`.
  std::optional<uint32_t> primitive_for(const std::string& name, size_t arity, SortId want) const {
    auto p = st_.prim_ids.find(name);
    if (p == st_.prim_ids.end()) return std::nullopt;
    std::optional<uint32_t> found;
    for (uint32_t id : p->second) {
      const Primitive& prim = st_.prims[id];
      if (prim.same_sort) continue;  // its arguments' sort comes from nowhere here
      if (prim.variadic ? prim.inputs.empty() : prim.inputs.size() != arity) continue;
      if (want != kNoSort && prim.output != want) continue;
      if (found) return std::nullopt;  // overloads its place does not tell apart
      found = id;
    }
    return found;
  }

  // Plans `root` and what it reaches that is not inserted yet, post-order. A large term (a
  // million labels) is planned asking the interrupt check now and then: false and
  // `interrupted_` when it says to stop.
  bool type(Node root, SortId want) {
    plan_.clear();
    frames_.clear();
    interrupted_ = false;
    bool ok = true;
    auto enter = [&](Node n, SortId sort) {
      if (const TypedValue* v = source_.inserted(n); v && (sort == kNoSort || v->sort == sort)) {
        plan_.push_back(Step{Step::K::Known, n, v->sort, 0, 0, v->bits});
        return;
      }
      if (SortId planned = source_.planned(n); planned != kNoSort) {
        // One term at two sorts (a container primitive in two places) is left to the
        // compiled action.
        ok = sort == kNoSort || planned == sort;
        if (ok) plan_.push_back(Step{Step::K::Earlier, n, planned, 0, 0, 0});
        return;
      }
      Step s{Step::K::Lit, n, kNoSort, 0, static_cast<uint32_t>(source_.arity(n)), 0};
      switch (source_.kind(n)) {
        case NodeKind::Lit:
          s.sort = EGraph::State::literal_sort(source_.lit(n));
          break;
        case NodeKind::Var: {
          auto g = st_.globals.find(source_.name(n));
          if (g == st_.globals.end()) {
            ok = false;
            return;
          }
          s.k = Step::K::Known;
          s.sort = g->second.sort;
          s.known = g->second.bits;
          break;
        }
        case NodeKind::Call: {
          const std::string& name = source_.name(n);
          if (auto t = st_.table_ids.find(name); t != st_.table_ids.end()) {
            const Table& table = st_.tables[t->second];
            if (table.arity != s.nargs) {
              ok = false;
              return;
            }
            s.k = Step::K::Table;
            s.target = t->second;
            s.sort = table.output;
          } else if (std::optional<uint32_t> p = primitive_for(name, s.nargs, sort)) {
            s.k = Step::K::Prim;
            s.target = *p;
            s.sort = st_.prims[*p].output;
          } else {
            ok = false;
            return;
          }
          break;
        }
      }
      if (sort != kNoSort && s.sort != sort) {
        ok = false;
        return;
      }
      if (s.k == Step::K::Table || s.k == Step::K::Prim) {
        frames_.push_back(Frame{s, 0});
        return;
      }
      plan_.push_back(s);
      if (s.k == Step::K::Lit) source_.mark(n, s.sort);
    };
    enter(root, want);
    while (ok && !frames_.empty()) {
      if (st_.runner.interrupted_now_and_then()) {
        interrupted_ = true;
        ok = false;
        break;
      }
      Frame& f = frames_.back();
      if (f.next < f.step.nargs) {
        const uint32_t i = f.next++;
        SortId child_sort;
        if (f.step.k == Step::K::Table) {
          child_sort = st_.tables[f.step.target].inputs[i];
        } else {
          const Primitive& p = st_.prims[f.step.target];
          child_sort = p.variadic ? p.inputs[0] : p.inputs[i];
        }
        enter(source_.child(f.step.node, i), child_sort);
        continue;
      }
      plan_.push_back(f.step);
      source_.mark(f.step.node, f.step.sort);
      frames_.pop_back();
    }
    if (!ok) source_.unmark_all();
    return ok;
  }

  Res<std::optional<TypedValue>> run_plan() {
    stack_.clear();
    bool ok = true;
    for (const Step& s : plan_) {
      if (st_.runner.interrupted_now_and_then()) {
        source_.unmark_all();
        return std::unexpected(*st_.runner.stopped());
      }
      Val v = 0;
      switch (s.k) {
        case Step::K::Known:
          v = st_.canon(s.sort, s.known);
          break;
        case Step::K::Earlier:
          v = source_.earlier(s.node);
          break;
        case Step::K::Lit:
          v = st_.intern_literal(source_.lit(s.node));
          break;
        case Step::K::Table:
          ok = st_.find_or_create(s.target, stack_.data() + (stack_.size() - s.nargs), v);
          break;
        case Step::K::Prim: {
          std::optional<Val> r =
              st_.prims[s.target].body(st_, stack_.data() + (stack_.size() - s.nargs), s.nargs);
          ok = r.has_value();
          if (ok) v = *r;
          break;
        }
      }
      if (!ok) break;
      if (s.k == Step::K::Table || s.k == Step::K::Prim) stack_.resize(stack_.size() - s.nargs);
      stack_.push_back(v);
      if (s.k != Step::K::Known && s.k != Step::K::Earlier)
        source_.remember(s.node, TypedValue{s.sort, v});
    }
    source_.unmark_all();
    if (!ok) return std::optional<TypedValue>{};
    return std::optional<TypedValue>{TypedValue{plan_.back().sort, stack_.back()}};
  }

  struct Frame {
    Step step;
    uint32_t next;
  };

  EGraph::State& st_;
  Source& source_;
  std::vector<Step> plan_;
  std::vector<std::vector<Step>> kept_;
  size_t kept_count_ = 0;
  std::vector<Frame> frames_;
  bool interrupted_ = false;  // the last type() was stopped by the interrupt check
  std::vector<Val> stack_;
};

// (set (table args...) value) inserted directly: false when the compiled action must run it
// (nothing inserted then unless a term had no value, as the compiled action would too).
template <class Source>
Res<bool> set_directly(EGraph::State& st, DirectInsertion<Source>& direct, uint32_t table,
                       std::span<const typename Source::Node> args, typename Source::Node value) {
  const Table& t = st.tables[table];
  if (t.kind != Table::Kind::Function || t.arity != args.size()) return false;
  // Typed whole before anything is inserted, as the compiled action is; the plans are kept
  // for the insertion, in the same order (each term is walked once more, not twice).
  auto untyped = [&]() -> Res<bool> {
    if (direct.stopped()) return std::unexpected(*st.runner.stopped());
    return false;
  };
  direct.forget_kept();
  for (size_t i = 0; i < args.size(); ++i)
    if (!direct.type_and_keep(args[i], t.inputs[i])) return untyped();
  if (!direct.type_and_keep(value, t.output)) return untyped();
  Val small[8];
  std::vector<Val> big;
  Val* inputs = small;
  if (args.size() > 8) {
    big.resize(args.size());
    inputs = big.data();
  }
  for (size_t i = 0; i < args.size(); ++i) {
    auto v = direct.run_kept(i);
    if (!v) return std::unexpected(v.error());
    if (!*v) return false;
    inputs[i] = (*v)->bits;
  }
  auto out = direct.run_kept(args.size());
  if (!out) return std::unexpected(out.error());
  if (!*out) return false;
  // Inserting finds or creates nodes and never merges classes: the inputs are still canonical.
  auto inserted = st.insert(table, inputs, (*out)->bits);
  auto rebuilt = st.rebuild();
  if (!inserted) return std::unexpected(inserted.error());
  if (!rebuilt) return std::unexpected(rebuilt.error());
  return true;
}

}  // namespace eqsat
