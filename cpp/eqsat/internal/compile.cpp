/*
 * Turns typed rules, ground expressions and merge expressions into the numbered form that gets
 * executed. A Typer first gives each expression node a slot and a sort; a QueryBuilder then
 * flattens the body facts into atoms over terms, and an ActionCompiler turns the head into
 * expressions over registers. The two halves meet in a table indexed by typer slot: the query's
 * final variable numbers become the first registers, and lets take the numbers after them. Sorts
 * are read only after the typer has solved, and both builders size their tables from its slot
 * count, so building and solving must come first. Type errors are returned as values and end the
 * compile at once.
 */
#include "eqsat/internal/compile.h"

#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eqsat/internal/join_plans.h"
#include "eqsat/internal/typer.h"
#include "eqsat/printer.h"

namespace eqsat {
namespace {

using State = EGraph::State;

// Flattens typed facts into atoms over variables and constants, then orders the atoms.
// The term of each variable, by the typer's slot of the variable: every occurrence of a name
// has the same slot, so compiling looks names up by number instead of by text.
using SlotTerms = std::pmr::vector<std::optional<QTerm>>;

// Call add_fact for each fact, then finish once, since finish moves the atoms out. Variables get
// raw numbers while facts are added; equalities only merge those numbers in a union-find, and
// finish rewrites the atoms with the merged, dense ones. The builder keeps pointers to the typed
// nodes, so these must stay where they are until finish returns.
class QueryBuilder {
 public:
  QueryBuilder(State& st, Typer& ty, std::pmr::memory_resource* memory)
      : st_(st),
        ty_(ty),
        memory_(memory),
        frames_(memory),
        terms_(memory),
        uf_(memory),
        sorts_(memory),
        consts_(memory),
        atoms_(memory),
        slot_terms_(ty.slot_count(), std::nullopt, memory),
        var_nodes_(memory),
        bound_(memory) {
    // A typical rule has a handful of variables and atoms: no regrowth.
    uf_.reserve(16);
    frames_.reserve(8);
    var_nodes_.reserve(8);
    terms_.reserve(16);
    sorts_.reserve(16);
    consts_.reserve(16);
    atoms_.reserve(8);
  }

  // A fact without a right side still matters for the atoms its calls add; its output term is
  // dropped. An equality adds the atoms of both sides and then merges the two output terms instead
  // of adding an atom for the equality. For (= x (f y)), x is raw variable 0, y is 1 and the
  // output of f is 2, and 2 is merged into 0.
  Res<void> add_fact(const TNode* lhs, const TNode* rhs) {
    QTerm l = flatten(*lhs);
    if (!rhs) return {};
    QTerm r = flatten(*rhs);
    unify(l, r);
    return {};
  }

  // Finishes the query; `named` (by slot) receives the term of every named variable.
  Res<Query> finish(SlotTerms& named) {
    Query q;
    q.unsat = unsat_;
    // Maps a union-find root to its final number, with -1 for not numbered yet. Numbers are given
    // by first appearance in the atoms: for (= x (f y)) the atom of f lists y and then its output,
    // so y becomes 0 and x, merged with the output, becomes 1.
    std::pmr::vector<int32_t> dense(uf_.size(), -1, memory_);
    q.atoms.reserve(atoms_.size());
    auto resolve = [&](QTerm t) -> QTerm {
      if (!t.is_var) return t;
      uint32_t r = root(t.var);
      // The constant is tested before numbering, so a variable equal to a constant uses up no
      // number: after (= x 3), each x in the atoms is the constant 3 itself.
      if (consts_[r]) return QTerm{false, 0, *consts_[r], sorts_[r]};
      if (dense[r] < 0) {
        dense[r] = static_cast<int32_t>(q.nvars++);
      }
      return QTerm{true, static_cast<uint32_t>(dense[r]), 0, sorts_[r]};
    };
    for (QAtom& a : atoms_) {
      for (QTerm& t : a.terms) {
        // Equality-sort and container constants are listed apart as well, one entry per occurrence
        // with duplicates kept.
        t = resolve(t);
        if (!t.is_var && (st_.is_eq(t.sort) || st_.sorts[t.sort].is_container()))
          q.class_consts.push_back(t);
      }
      q.atoms.push_back(std::move(a));
    }
    // Slots that belong to no variable of the query stay empty.
    named.assign(slot_terms_.size(), std::nullopt);
    // Resolved before the binding check, because a variable found in no atom gets its number only
    // here, and nvars must count it by then.
    for (const TNode* n : var_nodes_) named[n->slot] = resolve(*slot_terms_[n->slot]);
    for (const QAtom& a : q.atoms) q.table_atoms += a.is_prim ? 0 : 1;
    // The plans are made when the query is first matched; what they will bind is known now.
    if (const int64_t unready = bind_query_variables(q, bound_); unready >= 0)
      return std::unexpected(type_error("the arguments of primitive " +
                                        st_.prims[q.atoms[unready].id].name +
                                        " are not bound by the query"));
    // Every named variable must be bound by some atom.
    for (const TNode* n : var_nodes_) {
      // A variable that resolved to a constant needs no atom to bind it.
      const QTerm& t = *named[n->slot];
      if (t.is_var && !bound_[t.var])
        return std::unexpected(
            type_error("variable " + n->expr->name + " is not bound by the query"));
    }
    return q;
  }

 private:
  // Starts as its own root. uf_, sorts_ and consts_ grow together, so one raw number indexes all
  // three.
  uint32_t new_var(SortId s) {
    uf_.push_back(static_cast<uint32_t>(uf_.size()));
    sorts_.push_back(s);
    consts_.emplace_back();
    return uf_.back();
  }
  // Halves the path while walking up, so later lookups of the same variable are shorter. The
  // result holds only until the next unify.
  uint32_t root(uint32_t v) {
    while (uf_[v] != v) v = uf_[v] = uf_[uf_[v]];
    return v;
  }
  QTerm constant(Val v, SortId s) { return QTerm{false, 0, v, s}; }

  // The term of a literal or variable node; nothing for a call.
  std::optional<QTerm> leaf_term(const TNode& n) {
    const Expr& e = *n.expr;
    SortId sort = ty_.sort_of(n.slot);
    switch (e.kind) {
      case Expr::Kind::Lit:
        return constant(st_.intern_literal(e.lit), sort);
      case Expr::Kind::Var: {
        if (n.is_global) return constant(n.global.bits, sort);
        // A reference into the table: filling it here makes later occurrences of the variable
        // reuse the same term, and keeps var_nodes_ to one entry per variable.
        std::optional<QTerm>& known = slot_terms_[n.slot];
        if (known) return *known;
        known = QTerm{true, new_var(sort), 0, sort};
        var_nodes_.push_back(&n);  // its first occurrence, in query order
        return *known;
      }
      case Expr::Kind::Call:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Adds the atom of a call whose argument terms are known and returns its output term.
  QTerm call_term(const TNode& n, const QTerm* args, size_t nargs) {
    SortId sort = ty_.sort_of(n.slot);
    QAtom atom;
    atom.is_prim = !n.is_table;
    atom.id = n.target;
    atom.terms.reserve(nargs + 1);
    atom.terms.assign(args, args + nargs);
    QTerm out;
    if (n.is_table && st_.tables[n.target].kind == Table::Kind::Relation)
      out = constant(0, kUnit);
    else
      out = QTerm{true, new_var(sort), 0, sort};
    atom.terms.push_back(out);
    atoms_.push_back(std::move(atom));
    return out;
  }

  // Atoms in post-order (arguments before their call), with an explicit stack.
  QTerm flatten(const TNode& root) {
    if (auto t = leaf_term(root)) return *t;
    // The argument terms of the open calls share one stack; a frame knows where its start.
    auto& stack = frames_;
    auto& terms = terms_;
    stack.clear();
    terms.clear();
    stack.push_back(Frame{&root, 0, 0});
    for (;;) {
      // This reference dies when a child frame is pushed, which is why that branch goes straight
      // back to the top of the loop.
      Frame& f = stack.back();
      if (f.next < f.n->args.size()) {
        const TNode& child = f.n->args[f.next++];
        if (auto t = leaf_term(child))
          terms.push_back(*t);
        else
          stack.push_back(Frame{&child, 0, terms.size()});
        continue;
      }
      const size_t base = f.base;
      QTerm out = call_term(*f.n, terms.data() + base, terms.size() - base);
      // Drops the arguments of the finished call, so that its output lands where they began, as
      // the next argument of its parent. In (f (g x) y), g starts at 0, leaves its output there, y
      // follows at 1, and f then takes both.
      terms.resize(base);
      stack.pop_back();
      if (stack.empty()) return out;
      terms.push_back(out);
    }
  }

  // Records that two terms are equal. A contradiction does not stop compiling: it sets unsat_, and
  // finish still checks that the variables are bound. Constants are compared by canonical value,
  // so two different stored values of one class do not conflict.
  void unify(QTerm a, QTerm b) {
    if (a.is_var && b.is_var) {
      uint32_t ra = root(a.var), rb = root(b.var);
      if (ra == rb) return;
      uf_[rb] = ra;
      // Only the root's constant is ever read, so one held by the absorbed root has to move to the
      // surviving one. If only the surviving root has a constant, nothing needs to change.
      if (consts_[rb]) {
        if (consts_[ra] &&
            st_.canon(sorts_[ra], *consts_[ra]) != st_.canon(sorts_[rb], *consts_[rb]))
          unsat_ = true;
        consts_[ra] = consts_[rb];
      }
      return;
    }
    // Two constants leave nothing to bind: (= 1 1) adds no condition, while (= 1 2) makes the
    // query unsatisfiable.
    if (!a.is_var && !b.is_var) {
      if (st_.canon(a.sort, a.value) != st_.canon(b.sort, b.value)) unsat_ = true;
      return;
    }
    QTerm v = a.is_var ? a : b;
    QTerm c = a.is_var ? b : a;
    uint32_t r = root(v.var);
    if (consts_[r] && st_.canon(c.sort, *consts_[r]) != st_.canon(c.sort, c.value)) unsat_ = true;
    consts_[r] = c.value;
  }

  State& st_;
  Typer& ty_;
  std::pmr::memory_resource* memory_;
  struct Frame {
    const TNode* n;
    size_t next;
    size_t base;  // where its argument terms start in terms_
  };
  std::pmr::vector<Frame> frames_;
  std::pmr::vector<QTerm> terms_;
  // Union-find parents by raw variable number; a root is its own parent.
  std::pmr::vector<uint32_t> uf_;
  std::pmr::vector<SortId> sorts_;
  // The constant a variable must equal, if any; meaningful at roots only.
  std::pmr::vector<std::optional<Val>> consts_;
  std::pmr::vector<QAtom> atoms_;
  SlotTerms slot_terms_;
  std::pmr::vector<const TNode*> var_nodes_;
  // By final variable number, whether some atom binds it; filled in finish.
  std::pmr::vector<uint8_t> bound_;
  // Once set it stays set: later facts cannot undo a contradiction.
  bool unsat_ = false;
};

// Compiles typed action expressions against registers.
class ActionCompiler {
 public:
  ActionCompiler(State& st, Typer& ty,
                 std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : env(ty.slot_count(), std::nullopt, memory), st_(st), ty_(ty) {}

  SlotTerms env;  // variable slot -> register (is_var) or constant
  // The next free register. Query variables hold the numbers below it at the start, and each let
  // takes one more.
  uint32_t nregs = 0;

  // Compiles an expression of any depth, arguments before their call.
  CExpr compile(const TNode& root) { return *compile(root, false); }
  // The same, asking the interrupt check now and then (an expression inserted whole may have
  // millions of nodes): none when it says to stop.
  std::optional<CExpr> compile_stoppable(const TNode& root) { return compile(root, true); }

 private:
  // Uses its own stack, so nesting depth cannot overflow the call stack. Each frame owns a call
  // whose arguments are still being filled in; a finished call is moved into its parent. For (f (g
  // x) 1), g receives x, g is moved into f, f receives 1 and is returned. Nothing is returned only
  // when stoppable is set and the interrupt check says to stop.
  std::optional<CExpr> compile(const TNode& root, bool stoppable) {
    CExpr top = node(root);
    if (top.k == CExpr::K::Const || top.k == CExpr::K::Reg) return top;
    struct Frame {
      const TNode* n;
      CExpr c;
      size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{&root, std::move(top)});
    for (;;) {
      if (stoppable && st_.runner.interrupted_now_and_then()) return std::nullopt;
      Frame& f = stack.back();
      if (f.next < f.n->args.size()) {
        const TNode& child = f.n->args[f.next++];
        CExpr c = node(child);
        if (c.k == CExpr::K::Const || c.k == CExpr::K::Reg)
          f.c.args.push_back(std::move(c));
        else
          stack.push_back(Frame{&child, std::move(c)});
        continue;
      }
      CExpr done = std::move(f.c);
      stack.pop_back();
      if (stack.empty()) return done;
      stack.back().c.args.push_back(std::move(done));
    }
  }

  // A node without its arguments.
  CExpr node(const TNode& n) {
    const Expr& e = *n.expr;
    CExpr c;
    c.sort = ty_.sort_of(n.slot);
    switch (e.kind) {
      case Expr::Kind::Lit:
        c.k = CExpr::K::Const;
        c.value = st_.intern_literal(e.lit);
        return c;
      case Expr::Kind::Var: {
        if (n.is_global) {
          c.k = CExpr::K::Const;
          c.value = n.global.bits;
          return c;
        }
        // The entry may be a constant rather than a register, when the query made the variable
        // equal to one.
        const QTerm& t = *env[n.slot];  // the typer refused unbound names
        if (t.is_var) {
          c.k = CExpr::K::Reg;
          c.index = t.var;
        } else {
          c.k = CExpr::K::Const;
          c.value = t.value;
        }
        return c;
      }
      case Expr::Kind::Call:
        break;
    }
    c.k = n.is_table ? CExpr::K::Table : CExpr::K::Prim;
    c.index = n.target;
    c.args.reserve(n.args.size());
    return c;
  }

  State& st_;
  Typer& ty_;
};

// Checks the target of set, subsume and delete. With both flags false, as for delete, a table of
// any kind passes, but a primitive, variable or literal is still refused.
Res<void> check_table_call(State& st, const TNode& n, const char* what, bool want_function,
                           bool want_constructor) {
  if (n.expr->kind != Expr::Kind::Call || !n.is_table)
    return std::unexpected(
        type_error(std::string(what) + " needs a table call, got " + to_string(*n.expr)));
  const Table& t = st.tables[n.target];
  if (want_function && t.kind != Table::Kind::Function)
    return std::unexpected(
        type_error(std::string(what) + " needs a function, and " + t.name + " is not one"));
  if (want_constructor && t.kind != Table::Kind::Constructor)
    return std::unexpected(
        type_error(std::string(what) + " needs a constructor, and " + t.name + " is not one"));
  return {};
}

// The fact or action written out again, for an error's text.
Fact fact_of(const FactParts& f) { return Fact{f.is_eq, *f.lhs, f.is_eq ? *f.rhs : Expr{}}; }
// Copies whole expressions, so it is called only on the way to an error.
Action action_of(const ActionParts& a) {
  return Action{a.kind, a.name != nullptr ? *a.name : std::string(), *a.a,
                a.b != nullptr ? *a.b : Expr{}};
}

}  // namespace

// Only borrows: the fact must outlive the parts. The right side is null unless the fact is an
// equality.
FactParts parts_of(const Fact& fact) {
  return FactParts{fact.is_eq, &fact.lhs, fact.is_eq ? &fact.rhs : nullptr};
}

// The second expression is given for set and union alone, the two kinds for which compile_rule
// reads it.
ActionParts parts_of(const Action& action) {
  const bool two = action.kind == Action::Kind::Set || action.kind == Action::Kind::Union;
  return ActionParts{action.kind, &action.name, &action.a, two ? &action.b : nullptr};
}

Res<CompiledRule> compile_rule(State& st, const std::vector<Fact>& body,
                               const std::vector<Action>& head) {
  std::vector<FactParts> facts;
  facts.reserve(body.size());
  for (const Fact& f : body) facts.push_back(parts_of(f));
  std::vector<ActionParts> actions;
  actions.reserve(head.size());
  for (const Action& a : head) actions.push_back(parts_of(a));
  return compile_rule(st, facts, actions);
}

// Works in strict phases: type the body, type the head, solve all sorts together, flatten the
// body, compile the head. Solving once over both parts lets the sort of a body variable be settled
// by its use in the head.
Res<CompiledRule> compile_rule(State& st, std::span<const FactParts> body,
                               std::span<const ActionParts> head) {
  // The working memory of a typical rule fits this arena on the stack: compiling allocates
  // little besides the compiled rule itself (larger rules continue on the heap).
  alignas(std::max_align_t) std::byte buffer[8192];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  Typer ty(st, &arena);
  ty.query_mode = true;
  struct TFact {
    TNode lhs;
    std::optional<TNode> rhs;
  };
  std::pmr::vector<TFact> facts(&arena);
  // The nodes in this vector are pointed to later, by roots and by the query builder, so it must
  // be full before those pointers are taken.
  facts.reserve(body.size());
  for (const FactParts& f : body) {
    auto l = ty.build(*f.lhs);
    if (!l) return std::unexpected(l.error());
    TFact tf{std::move(*l), std::nullopt};
    if (f.is_eq) {
      auto r = ty.build(*f.rhs);
      if (!r) return std::unexpected(r.error());
      // The fact is printed only when its sides fail to unify, so rules that type correctly pay
      // nothing for the error text; the second call is there to produce the error.
      if (!ty.try_unify(tf.lhs.slot, r->slot))
        return std::unexpected(ty.unify(tf.lhs.slot, r->slot, to_string(fact_of(f))).error());
      tf.rhs = std::move(*r);
    }
    facts.push_back(std::move(tf));
  }
  // Head expressions are typed outside query mode, after the body, so they can use the variables
  // the body introduced.
  ty.query_mode = false;
  struct TAction {
    const ActionParts* action;
    TNode a;
    std::optional<TNode> b;
  };
  std::pmr::vector<TAction> actions(&arena);
  actions.reserve(head.size());
  for (const ActionParts& act : head) {
    auto a = ty.build(*act.a);
    if (!a) return std::unexpected(a.error());
    TAction ta{&act, std::move(*a), std::nullopt};
    if (act.kind == Action::Kind::Set || act.kind == Action::Kind::Union) {
      auto b = ty.build(*act.b);
      if (!b) return std::unexpected(b.error());
      if (!ty.try_unify(ta.a.slot, b->slot))
        return std::unexpected(ty.unify(ta.a.slot, b->slot, to_string(action_of(act))).error());
      ta.b = std::move(*b);
    }
    if (act.kind == Action::Kind::Let) {
      // Defined after its own expression was built and before the next action is, so a let name is
      // visible only to the actions that follow.
      if (auto d = ty.define(*act.name, ta.a.slot); !d) return std::unexpected(d.error());
    }
    actions.push_back(std::move(ta));
  }
  std::pmr::vector<TNode*> roots(&arena);
  roots.reserve(2 * (facts.size() + actions.size()));
  for (TFact& f : facts) {
    roots.push_back(&f.lhs);
    if (f.rhs) roots.push_back(&*f.rhs);
  }
  for (TAction& a : actions) {
    roots.push_back(&a.a);
    if (a.b) roots.push_back(&*a.b);
  }
  if (auto r = ty.solve(roots); !r) return std::unexpected(r.error());
  if (auto r = ty.check_vars(); !r) return std::unexpected(r.error());

  // Created after the head is typed too, since its table is sized by the slot count and the head's
  // let names need entries as well.
  QueryBuilder qb(st, ty, &arena);
  for (TFact& f : facts)
    if (auto r = qb.add_fact(&f.lhs, f.rhs ? &*f.rhs : nullptr); !r)
      return std::unexpected(r.error());
  SlotTerms named(&arena);
  auto q = qb.finish(named);
  if (!q) return std::unexpected(q.error());

  CompiledRule out;
  out.query = std::move(*q);
  ActionCompiler ac(st, ty, &arena);
  ac.env = std::move(named);
  // A rule with 2 query variables and one let keeps the variables in registers 0 and 1, puts the
  // let in 2 and ends with nregs 3.
  ac.nregs = out.query.nvars;
  for (TAction& ta : actions) {
    const ActionParts& act = *ta.action;
    CAction ca;
    switch (act.kind) {
      case Action::Kind::Let:
        ca.k = CAction::K::Let;
        ca.a = ac.compile(ta.a);
        // Taken after the value is compiled, so the value itself still reads the earlier
        // registers.
        ca.reg = ac.nregs++;
        // The typer gave the name the slot of its value.
        ac.env[ta.a.slot] = QTerm{true, ca.reg, 0, ca.a.sort};
        break;
      case Action::Kind::Set: {
        if (auto r = check_table_call(st, ta.a, "set", true, false); !r)
          return std::unexpected(r.error());
        ca.k = CAction::K::Set;
        ca.table = ta.a.target;
        // Only the arguments of the target call are compiled, not the call itself: they name the
        // row to write, and the second expression is the value to put there.
        for (const TNode& arg : ta.a.args) ca.args.push_back(ac.compile(arg));
        ca.b = ac.compile(*ta.b);
        break;
      }
      case Action::Kind::Union: {
        // Both sides were unified by the typer, so checking the sort of one is enough.
        SortId s = ty.sort_of(ta.a.slot);
        if (!st.is_eq(s))
          return std::unexpected(type_error("union needs values of an equality sort, not " +
                                            st.sorts[s].name + ", in " +
                                            to_string(action_of(act))));
        ca.k = CAction::K::Union;
        ca.a = ac.compile(ta.a);
        ca.b = ac.compile(*ta.b);
        break;
      }
      case Action::Kind::Subsume:
      case Action::Kind::Delete: {
        bool sub = act.kind == Action::Kind::Subsume;
        if (auto r = check_table_call(st, ta.a, sub ? "subsume" : "delete", false, sub); !r)
          return std::unexpected(r.error());
        ca.k = sub ? CAction::K::Subsume : CAction::K::Delete;
        ca.table = ta.a.target;
        for (const TNode& arg : ta.a.args) ca.args.push_back(ac.compile(arg));
        break;
      }
      case Action::Kind::Expr:
        ca.k = CAction::K::Insert;
        ca.a = ac.compile(ta.a);
        break;
    }
    out.actions.push_back(std::move(ca));
  }
  out.nregs = ac.nregs;
  return out;
}

// Expresses the rewrite as an ordinary rule: the left side equals a root variable, the conditions
// follow, and the head unions that root with the right side. For (mul x 1) to x, the root merges
// with the output of the mul atom, so the union joins the matched row's class with x. With
// subsume, a second action marks the matched left side, which must then be a constructor call.
Res<CompiledRule> compile_rewrite(State& st, const std::vector<Fact>& conditions, const Expr& lhs,
                                  const Expr& rhs, bool subsume) {
  const Expr root = var("__rewrite_root");
  const std::string unnamed;
  std::vector<FactParts> body;
  body.reserve(conditions.size() + 1);
  body.push_back(FactParts{true, &root, &lhs});
  for (const Fact& condition : conditions) body.push_back(parts_of(condition));
  std::array<ActionParts, 2> head{ActionParts{Action::Kind::Union, &unnamed, &root, &rhs}};
  std::size_t actions = 1;
  if (subsume) head[actions++] = ActionParts{Action::Kind::Subsume, &unnamed, &lhs, nullptr};
  // The span covers only the filled entries, so without subsume the empty second one is not
  // compiled. The parts point to locals here, which live until the call returns.
  return compile_rule(st, body, std::span<const ActionParts>(head.data(), actions));
}

// The sort is written once typing succeeds, so it may be set even when the compile is then
// interrupted.
Res<CExpr> compile_ground_expr(State& st, const Expr& e, SortId& sort) {
  alignas(std::max_align_t) std::byte buffer[2048];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  Typer ty(st, &arena);
  ty.query_mode = false;
  auto n = ty.build(e);
  if (!n) return std::unexpected(n.error());
  std::pmr::vector<TNode*> roots{&*n};
  if (auto r = ty.solve(roots); !r) return std::unexpected(r.error());
  ActionCompiler ac(st, ty, &arena);
  sort = ty.sort_of(n->slot);
  std::optional<CExpr> compiled = ac.compile_stoppable(*n);
  // Compiling gives nothing only after an interrupt, so the runner is asked for the error to
  // return.
  if (!compiled) return std::unexpected(*st.runner.stopped());
  return std::move(*compiled);
}

// The result expects the old value in register 0 and the new one in register 1; (min old new)
// becomes a call of min on registers 0 and 1.
Res<CExpr> compile_merge(State& st, const Expr& e, SortId output) {
  alignas(std::max_align_t) std::byte buffer[2048];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  Typer ty(st, &arena);
  ty.query_mode = false;
  // Both slots are made before the action compiler, whose table is sized by the slot count when it
  // is created.
  const int old_slot = ty.new_slot(output), new_slot = ty.new_slot(output);
  ty.vars.emplace("old", old_slot);
  ty.vars.emplace("new", new_slot);
  auto n = ty.build(e);
  if (!n) return std::unexpected(n.error());
  std::pmr::vector<TNode*> roots{&*n};
  // Ties the expression's own sort to the output's, so a merge giving another sort is refused
  // here.
  if (auto r = ty.assign(n->slot, output, e); !r) return std::unexpected(r.error());
  if (auto r = ty.solve(roots); !r) return std::unexpected(r.error());
  ActionCompiler ac(st, ty, &arena);
  ac.env[old_slot] = QTerm{true, 0, 0, output};
  ac.env[new_slot] = QTerm{true, 1, 0, output};
  return ac.compile(*n);
}

}  // namespace eqsat
