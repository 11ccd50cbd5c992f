/*
 * Infers the sorts of expressions by unification. A slot stands for a sort, known or not yet
 * known, and slots that must agree are joined in a union-find. build makes the node tree from the
 * leaves up: occurrences of a variable share a slot through vars, table calls take their declared
 * sorts at once, and primitive calls keep a list of candidate overloads. solve then narrows those
 * lists until one overload is left for each call. check_vars belongs after solve, since a variable
 * may get its sort only from a chosen overload.
 */
#include "eqsat/internal/typer.h"

#include "eqsat/printer.h"

namespace eqsat {

using State = EGraph::State;

Error type_error(std::string message) { return make_error(Error::Kind::Type, std::move(message)); }

int Typer::new_slot(SortId s) {
  parent_.push_back(static_cast<int>(parent_.size()));
  sort_.push_back(s);
  return parent_.back();
}

// Halves the path while walking it. With the chain 3 to 2 to 1 to 0, root(3) points 3 at 1, then 1
// at 0, and returns 0.
int Typer::root(int s) {
  while (parent_[s] != s) s = parent_[s] = parent_[parent_[s]];
  return s;
}

// Only the sort stored at the root counts, so giving it one settles every slot joined to it.
Res<void> Typer::assign(int slot, SortId s, const Expr& where) {
  int r = root(slot);
  if (sort_[r] == kNoSort) {
    sort_[r] = s;
    return {};
  }
  if (sort_[r] != s)
    return std::unexpected(type_error("type mismatch in " + to_string(where) + ": expected " +
                                      st_.sorts[s].name + ", found " + st_.sorts[sort_[r]].name));
  return {};
}

// The root of a stays the root and takes over the sort of b when it had none. On false the two
// sets stay apart and keep their sorts.
bool Typer::try_unify(int a, int b) {
  int ra = root(a), rb = root(b);
  if (ra == rb) return true;
  SortId sa = sort_[ra], sb = sort_[rb];
  if (sa != kNoSort && sb != kNoSort && sa != sb) return false;
  parent_[rb] = ra;
  if (sa == kNoSort) sort_[ra] = sb;
  return true;
}

Res<void> Typer::unify(int a, int b, const std::string& where) {
  if (try_unify(a, b)) return {};
  // Unifying fails only when both sorts are known and differ, so neither lookup here is made with
  // kNoSort.
  return std::unexpected(type_error("type mismatch in " + where + ": " +
                                    st_.sorts[sort_of(a)].name + " and " +
                                    st_.sorts[sort_of(b)].name));
}

Res<int> Typer::define(const std::string& name, int slot) {
  if (vars.contains(name) || (globals_visible() && st_.globals.contains(name)))
    return std::unexpected(type_error("let binds the name " + name + " a second time"));
  vars.emplace(name, slot);
  return slot;
}

// The nodes point into e, which must outlive them. The explicit stack keeps deep expressions from
// exhausting the call stack.
Res<TNode> Typer::build(const Expr& e) {
  TNode root;
  root.expr = &e;
  // Each frame is a node and the number of its arguments already built. Argument nodes are
  // allocated before any is visited, so the pointers into them stay valid.
  auto& stack = build_stack_;
  stack.clear();
  stack.emplace_back(&root, 0);
  while (!stack.empty()) {
    // An expression inserted whole may have millions of nodes.
    if (st_.runner.interrupted_now_and_then()) return std::unexpected(*st_.runner.stopped());
    TNode* n = stack.back().first;
    const Expr& x = *n->expr;
    if (x.kind != Expr::Kind::Call) {
      if (auto r = leaf(*n); !r) return std::unexpected(r.error());
      stack.pop_back();
      continue;
    }
    size_t& next = stack.back().second;
    if (next == 0 && n->args.size() != x.args.size()) {
      n->args = allocate<TNode>(x.args.size());
      for (size_t i = 0; i < x.args.size(); ++i) {
        new (&n->args[i]) TNode();
        n->args[i].expr = &x.args[i];
      }
    }
    if (next < x.args.size()) {
      // next refers into the stack, so it is advanced before emplace_back, which may move the
      // frames.
      TNode* child = &n->args[next++];
      stack.emplace_back(child, 0);
      continue;
    }
    if (auto r = resolve_call(*n); !r) return std::unexpected(r.error());
    stack.pop_back();
  }
  return root;
}

Res<void> Typer::leaf(TNode& n) {
  const Expr& e = *n.expr;
  if (e.kind == Expr::Kind::Lit) {
    n.slot = new_slot(State::literal_sort(e.lit));
    return {};
  }
  // Variables are looked up before globals, so a name in vars hides a global of the same name.
  if (const int* slot = vars.find(e.name)) {
    n.slot = *slot;
    return {};
  }
  // Most instances have no globals: no need to hash the name for them.
  if (auto g =
          st_.globals.empty() || !globals_visible() ? st_.globals.end() : st_.globals.find(e.name);
      g != st_.globals.end()) {
    n.is_global = true;
    n.global = g->second;
    n.slot = new_slot(g->second.sort);
    return {};
  }
  if (!query_mode)
    return std::unexpected(make_error(Error::Kind::Unbound, "unbound variable " + e.name, e.name));
  // In a query the first mention of an unknown name declares a variable with an open sort; later
  // mentions find this slot in vars and so share what is learned about it.
  n.slot = new_slot();
  vars.insert_new(e.name, n.slot);  // looked for above
  return {};
}

Res<void> Typer::resolve_call(TNode& n) {
  const Expr& e = *n.expr;
  n.slot = new_slot();
  // Tables come before primitives: when a visible table has the name, primitives of that name are
  // not considered.
  if (auto t = st_.table_ids.find(e.name);
      t != st_.table_ids.end() && (!st_.typing_horizon || t->second < st_.typing_horizon->tables)) {
    const Table& table = st_.tables[t->second];
    if (table.arity != e.args.size())
      return std::unexpected(type_error(e.name + " takes " + std::to_string(table.arity) +
                                        " argument" + (table.arity == 1 ? "" : "s") + ", got " +
                                        std::to_string(e.args.size()) + " in " + to_string(e)));
    n.is_table = true;
    n.resolved = true;
    n.target = t->second;
    for (size_t i = 0; i < n.args.size(); ++i)
      if (auto r = assign(n.args[i].slot, table.inputs[i], e); !r) return r;
    return assign(n.slot, table.output, e);
  }
  auto p = st_.prim_ids.find(e.name);
  // Past a deferred rule's horizon, a name was unknown when the rule was declared.
  if (p == st_.prim_ids.end() ||
      (st_.typing_horizon && p->second.front() >= st_.typing_horizon->prims))
    return std::unexpected(make_error(Error::Kind::Unbound, "unknown function " + e.name, e.name));
  n.candidates = allocate<uint32_t>(p->second.size());
  size_t kept = 0;
  for (uint32_t id : p->second) {
    if (st_.typing_horizon && id >= st_.typing_horizon->prims) continue;
    const Primitive& prim = st_.prims[id];
    // Only the number of arguments is tested here, as their sorts may still be open. Of overloads
    // with one, two and two inputs, a call with two arguments keeps the last two.
    bool ok = prim.variadic    ? true
              : prim.same_sort ? e.args.size() == 2
                               : prim.inputs.size() == e.args.size();
    if (ok) n.candidates[kept++] = id;
  }
  n.candidates = n.candidates.first(kept);
  if (n.candidates.empty())
    return std::unexpected(type_error("no primitive " + e.name + " takes " +
                                      std::to_string(e.args.size()) + " arguments in " +
                                      to_string(e)));
  return {};
}

Res<void> Typer::solve(std::pmr::vector<TNode*>& roots) {
  std::pmr::vector<TNode*> prims(memory_);
  std::pmr::vector<TNode*> stack(roots.begin(), roots.end(), memory_);
  while (!stack.empty()) {
    if (st_.runner.interrupted_now_and_then()) return std::unexpected(*st_.runner.stopped());
    TNode* n = stack.back();
    stack.pop_back();
    if (!n->is_table && !n->candidates.empty()) prims.push_back(n);
    for (TNode& a : n->args) stack.push_back(&a);
  }
  for (TNode* n : prims) {
    const Primitive& p = st_.prims[n->candidates[0]];
    // Settled before the passes below, so that a sort found for one argument at once holds for the
    // other.
    if (p.same_sort) {
      if (auto r = unify(n->args[0].slot, n->args[1].slot, to_string(*n->expr)); !r) return r;
      if (auto r = assign(n->slot, kUnit, *n->expr); !r) return r;
      n->resolved = true;
      n->target = n->candidates[0];
    }
  }
  // Repeats passes until no call is pending. Fixing one call can give sorts to the arguments of
  // another, so any progress earns a further pass. The first pass without progress sets relaxed,
  // and the next one then reports calls whose arguments are all known as ambiguous; a second pass
  // without progress ends the loop.
  for (bool relaxed = false;;) {
    bool progress = false, pending = false;
    for (TNode* n : prims) {
      // Each pass walks every primitive left, and a deep expression may take many passes.
      if (st_.runner.interrupted_now_and_then()) return std::unexpected(*st_.runner.stopped());
      if (n->resolved) continue;
      // The candidates that still fit, kept in place.
      size_t kept = 0;
      // A known sort never changes, so a candidate dropped here could not fit in a later pass.
      for (uint32_t id : n->candidates)
        if (compatible(st_.prims[id], *n)) n->candidates[kept++] = id;
      n->candidates = n->candidates.first(kept);
      const std::span<uint32_t> keep = n->candidates;
      if (keep.empty())
        return std::unexpected(type_error("no primitive " + n->expr->name + " fits the sorts in " +
                                          to_string(*n->expr)));
      bool args_known = true;
      for (TNode& a : n->args) args_known &= sort_of(a.slot) != kNoSort;
      if (keep.size() > 1 && relaxed && args_known) {
        // Overloads left that differ only in their result: nothing tells them apart.
        std::string sorts;
        for (uint32_t id : keep)
          sorts += (sorts.empty() ? "" : " or ") + st_.sorts[st_.prims[id].output].name;
        return std::unexpected(
            type_error("the sort of " + to_string(*n->expr) + " is ambiguous: it can be " + sorts));
      }
      if (keep.size() == 1) {
        if (auto r = fix(*n, keep[0]); !r) return r;
        progress = true;
      } else {
        pending = true;
      }
    }
    if (!pending) return {};
    if (progress) {
      relaxed = false;
      continue;
    }
    if (relaxed) break;
    relaxed = true;
  }
  // Reached when a call still has several candidates and an argument of unknown sort.
  for (TNode* n : prims)
    if (!n->resolved)
      return std::unexpected(type_error("cannot infer the sorts of " + to_string(*n->expr)));
  return {};
}

Res<void> Typer::check_vars() {
  for (auto& [name, slot] : vars)
    if (sort_of(slot) == kNoSort)
      return std::unexpected(type_error("cannot infer the sort of variable " + std::string(name)));
  return {};
}

// An open sort fits anything, so this only rules out contradictions. Indexing inputs by argument
// relies on resolve_call having matched the counts.
bool Typer::compatible(const Primitive& p, TNode& n) {
  for (size_t i = 0; i < n.args.size(); ++i) {
    SortId s = sort_of(n.args[i].slot);
    SortId want = p.variadic ? p.inputs[0] : p.inputs[i];
    if (s != kNoSort && s != want) return false;
  }
  SortId o = sort_of(n.slot);
  return o == kNoSort || o == p.output;
}

Res<void> Typer::fix(TNode& n, uint32_t id) {
  const Primitive& p = st_.prims[id];
  n.resolved = true;
  n.target = id;
  // Assigning can fail even after compatible agreed, since that tests each argument alone. For
  // inputs (I64, F64) and a call with the same open variable twice, both tests pass, then the
  // first assign makes it I64 and the second reports the mismatch.
  for (size_t i = 0; i < n.args.size(); ++i)
    if (auto r = assign(n.args[i].slot, p.variadic ? p.inputs[0] : p.inputs[i], *n.expr); !r)
      return r;
  return assign(n.slot, p.output, *n.expr);
}

}  // namespace eqsat
