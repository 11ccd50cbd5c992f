// Evaluation of compiled expressions and actions against the database.

#include "eqsat/internal/state.h"
#include "eqsat/printer.h"

namespace eqsat {

using State = EGraph::State;

Res<Val> State::eval(const CExpr& e, std::vector<Val>& regs) {
  switch (e.k) {
    case CExpr::K::Reg: return canon(e.sort, regs[e.index]);
    case CExpr::K::Const: return canon(e.sort, e.value);
    case CExpr::K::Table:
    case CExpr::K::Prim: break;
  }
  Val small[8];
  std::vector<Val> big;
  Val* args = small;
  if (e.args.size() > 8) {
    big.resize(e.args.size());
    args = big.data();
  }
  for (size_t i = 0; i < e.args.size(); ++i) {
    auto v = eval(e.args[i], regs);
    if (!v) return v;
    args[i] = *v;
  }
  if (e.k == CExpr::K::Table) return lookup_or_create(e.index, args);
  const Primitive& p = prims[e.index];
  auto r = p.body(*this, args, e.args.size());
  if (!r) {
    std::string text = "(" + p.name;
    for (size_t i = 0; i < e.args.size(); ++i) text += " " + value_text(e.args[i].sort, args[i]);
    return std::unexpected(make_error(Error::Kind::Runtime,
                                      "primitive " + p.name + " has no value for " + text + ")",
                                      p.name));
  }
  return *r;
}

Res<void> State::run_actions(const std::vector<CAction>& actions, std::vector<Val>& regs) {
  std::vector<Val> args;
  auto eval_args = [&](const CAction& a) -> Res<void> {
    args.resize(a.args.size());
    for (size_t i = 0; i < a.args.size(); ++i) {
      auto v = eval(a.args[i], regs);
      if (!v) return std::unexpected(v.error());
      args[i] = *v;
    }
    return {};
  };
  for (const CAction& a : actions) {
    switch (a.k) {
      case CAction::K::Let: {
        auto v = eval(a.a, regs);
        if (!v) return std::unexpected(v.error());
        regs[a.reg] = *v;
        break;
      }
      case CAction::K::Set: {
        if (auto r = eval_args(a); !r) return r;
        auto v = eval(a.b, regs);
        if (!v) return std::unexpected(v.error());
        if (auto r = insert(a.table, args.data(), *v); !r) return r;
        break;
      }
      case CAction::K::Union: {
        auto x = eval(a.a, regs);
        if (!x) return std::unexpected(x.error());
        auto y = eval(a.b, regs);
        if (!y) return std::unexpected(y.error());
        union_classes(*x, *y);
        break;
      }
      case CAction::K::Subsume: {
        if (auto r = eval_args(a); !r) return r;
        if (auto v = lookup_or_create(a.table, args.data()); !v) return std::unexpected(v.error());
        Table& t = tables[a.table];
        uint32_t row = *find_row(t, args.data());
        if (!(t.flags[row] & kSubsumed)) {
          t.flags[row] |= kSubsumed;
          ++changes;
        }
        break;
      }
      case CAction::K::Delete: {
        if (auto r = eval_args(a); !r) return r;
        if (auto row = find_row(tables[a.table], args.data())) {
          kill_row(a.table, *row);
          ++changes;
        }
        break;
      }
      case CAction::K::Insert: {
        auto v = eval(a.a, regs);
        if (!v) return std::unexpected(v.error());
        break;
      }
    }
  }
  return {};
}

}  // namespace eqsat
