// Evaluation of compiled expressions and actions against the database.

#include "eqsat/internal/state.h"
#include "eqsat/internal/tree_teardown.h"
#include "eqsat/printer.h"

namespace eqsat {

using State = EGraph::State;

CExpr::~CExpr() {
  if (!args.empty()) tear_down(args, &CExpr::args);
}

namespace {

Error no_value(State& st, const Primitive& p, const CExpr& e, const Val* args) {
  std::string text = "(" + p.name;
  for (size_t i = 0; i < e.args.size(); ++i)
    text.append(" ").append(st.value_text(e.args[i].sort, args[i]));
  return make_error(Error::Kind::Runtime, "primitive " + p.name + " has no value for " + text + ")",
                    p.name);
}

}  // namespace

namespace {

// Below this depth evaluation recurses with arguments on the machine stack (the common, fast
// case); deeper expressions continue with an explicit stack.
constexpr int kRecursionDepth = 64;

}  // namespace

// Applies one call to its evaluated arguments.
Res<Val> State::apply(const CExpr& e, const Val* args) {
  if (e.k == CExpr::K::Table) return lookup_or_create(e.index, args);
  const Primitive& p = prims[e.index];
  auto r = p.body(*this, args, e.args.size());
  if (r) return *r;
  // A primitive that refused to grow a value past the memory limit reports that limit.
  if (runner.stopped()) return std::unexpected(*runner.stopped());
  return std::unexpected(no_value(*this, p, e, args));
}

Res<Val> State::eval(const CExpr& e, std::vector<Val>& regs) {
  Val v = 0;
  if (try_eval(e, regs.data(), v)) return v;
  return eval_at(e, regs, 0);
}

bool State::try_eval(const CExpr& e, const Val* regs, Val& out, int depth) {
  switch (e.k) {
    case CExpr::K::Reg:
      out = canon(e.sort, regs[e.index]);
      return true;
    case CExpr::K::Const:
      out = canon(e.sort, e.value);
      return true;
    case CExpr::K::Table:
    case CExpr::K::Prim:
      break;
  }
  constexpr size_t kMaxArgs = 8;
  if (depth >= kRecursionDepth || e.args.size() > kMaxArgs) return false;
  Val args[kMaxArgs];
  for (size_t i = 0; i < e.args.size(); ++i) {
    const CExpr& a = e.args[i];
    if (a.k == CExpr::K::Reg)
      args[i] = canon(a.sort, regs[a.index]);
    else if (a.k == CExpr::K::Const)
      args[i] = canon(a.sort, a.value);
    // A nested call: an expression inserted whole may be a tree of millions of them. A stop
    // fails this road, and the full one below returns it.
    else if (runner.interrupted_now_and_then() || !try_eval(a, regs, args[i], depth + 1))
      return false;
  }
  if (e.k == CExpr::K::Table) return find_or_create(e.index, args, out);
  std::optional<Val> r = prims[e.index].body(*this, args, e.args.size());
  if (!r) return false;
  out = *r;
  return true;
}

const CExpr* State::leading_lookup(const std::vector<CAction>& actions, uint32_t nvars) {
  if (actions.empty()) return nullptr;
  const CAction& first = actions.front();
  const CExpr* e = nullptr;
  switch (first.k) {
    case CAction::K::Let:
    case CAction::K::Insert:
    case CAction::K::Union:
      e = &first.a;
      break;
    case CAction::K::Set:
      e = first.args.empty() ? &first.b : &first.args.front();
      break;
    case CAction::K::Subsume:
    case CAction::K::Delete:
      return nullptr;
  }
  // Evaluation goes down the first argument that is a call, until a call of leaves.
  for (;;) {
    if (e->k == CExpr::K::Reg || e->k == CExpr::K::Const) {
      if (&first.a != e || first.k != CAction::K::Union) return nullptr;
      e = &first.b;  // a union of a variable and a term: the term's lookups come first
      continue;
    }
    const CExpr* inner = nullptr;
    for (const CExpr& a : e->args) {
      if (a.k == CExpr::K::Reg && a.index >= nvars) return nullptr;
      if (a.k != CExpr::K::Reg && a.k != CExpr::K::Const) {
        inner = &a;
        break;
      }
    }
    if (!inner) return e->k == CExpr::K::Table && e->args.size() <= 8 ? e : nullptr;
    e = inner;
  }
}

Res<Val> State::eval_at(const CExpr& e, std::vector<Val>& regs, int depth) {
  switch (e.k) {
    case CExpr::K::Reg:
      return canon(e.sort, regs[e.index]);
    case CExpr::K::Const:
      return canon(e.sort, e.value);
    case CExpr::K::Table:
    case CExpr::K::Prim:
      break;
  }
  if (const auto& stop = runner.stopped(); stop && stop->kind == Error::Kind::Interrupted)
    return std::unexpected(*stop);
  if (depth >= kRecursionDepth) return eval_deep(e, regs);
  Val small[8];
  std::vector<Val> big;
  Val* args = small;
  if (e.args.size() > 8) {
    big.resize(e.args.size());
    args = big.data();
  }
  for (size_t i = 0; i < e.args.size(); ++i) {
    // Registers and constants inline: most arguments are one or the other.
    const CExpr& a = e.args[i];
    if (a.k == CExpr::K::Reg) {
      args[i] = canon(a.sort, regs[a.index]);
    } else if (a.k == CExpr::K::Const) {
      args[i] = canon(a.sort, a.value);
    } else {
      auto v = eval_at(a, regs, depth + 1);
      if (!v) return v;
      args[i] = *v;
    }
  }
  return apply(e, args);
}

// Arguments before their call with an explicit stack: expressions inserted through the API
// can be of any depth.
Res<Val> State::eval_deep(const CExpr& root, std::vector<Val>& regs) {
  auto leaf = [&](const CExpr& e) {
    return canon(e.sort, e.k == CExpr::K::Reg ? regs[e.index] : e.value);
  };
  struct Frame {
    const CExpr* e;
    size_t next;
    size_t base;  // where its arguments start in `values`
  };
  std::vector<Val> values;
  std::vector<Frame> stack{{&root, 0, 0}};
  for (;;) {
    Frame& f = stack.back();
    if (f.next < f.e->args.size()) {
      const CExpr& a = f.e->args[f.next++];
      if (a.k == CExpr::K::Reg || a.k == CExpr::K::Const)
        values.push_back(leaf(a));
      else
        stack.push_back(Frame{&a, 0, values.size()});
      continue;
    }
    // An expression inserted whole may have millions of nodes, each an insertion.
    if (runner.interrupted_now_and_then()) return std::unexpected(*runner.stopped());
    auto r = apply(*f.e, values.data() + f.base);
    if (!r) return r;
    values.resize(f.base);
    stack.pop_back();
    if (stack.empty()) return *r;
    values.push_back(*r);
  }
}

Res<void> State::run_actions(const std::vector<CAction>& actions, std::vector<Val>& regs) {
  // Arguments of set, subsume and delete; most tables have few inputs.
  Val small[8];
  std::vector<Val> big;
  Val* args = small;
  // One value, on the full path only when the common one fails; false with `failure` set
  // when evaluation fails.
  std::optional<Error> failure;
  auto value = [&](const CExpr& e, Val& out) {
    if (try_eval(e, regs.data(), out)) return true;
    auto v = eval_at(e, regs, 0);
    if (!v) {
      failure = std::move(v.error());
      return false;
    }
    out = *v;
    return true;
  };
  auto failed = [&] { return std::unexpected(std::move(*failure)); };
  auto eval_args = [&](const CAction& a) {
    if (a.args.size() > 8) {
      big.resize(a.args.size());
      args = big.data();
    }
    for (size_t i = 0; i < a.args.size(); ++i)
      if (!value(a.args[i], args[i])) return false;
    return true;
  };
  for (const CAction& a : actions) {
    switch (a.k) {
      case CAction::K::Let: {
        Val v = 0;
        if (!value(a.a, v)) return failed();
        regs[a.reg] = v;
        break;
      }
      case CAction::K::Set: {
        if (!eval_args(a)) return failed();
        Val v = 0;
        if (!value(a.b, v)) return failed();
        if (auto r = insert(a.table, args, v); !r) return r;
        break;
      }
      case CAction::K::Union: {
        Val x = 0, y = 0;
        if (!value(a.a, x)) return failed();
        const CExpr& b = a.b;
        if (b.k == CExpr::K::Table && tables[b.index].kind == Table::Kind::Constructor &&
            b.args.size() <= 8) {
          // A node that does not exist yet joins x's class directly: the same database as
          // creating it in a fresh class and merging that into the older x, without the
          // fresh class and without re-canonicalising the row in the rebuild.
          Val inputs[8];
          for (size_t i = 0; i < b.args.size(); ++i)
            if (!value(b.args[i], inputs[i])) return failed();
          y = find_or_insert(b.index, inputs, find(static_cast<uint32_t>(x)));
        } else if (!value(b, y)) {
          return failed();
        }
        union_classes(x, y);
        break;
      }
      case CAction::K::Subsume: {
        if (!eval_args(a)) return failed();
        if (auto v = lookup_or_create(a.table, args); !v) return std::unexpected(v.error());
        Table& t = tables[a.table];
        if (t.subsume(*t.find(args))) ++changes;
        break;
      }
      case CAction::K::Delete: {
        if (!eval_args(a)) return failed();
        if (auto row = tables[a.table].find(args)) {
          kill_row(a.table, *row);
          ++changes;
        }
        break;
      }
      case CAction::K::Insert: {
        Val v = 0;
        if (!value(a.a, v)) return failed();
        break;
      }
    }
  }
  return {};
}

}  // namespace eqsat
