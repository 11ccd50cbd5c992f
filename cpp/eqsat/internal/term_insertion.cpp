/*
 * Puts terms of a term DAG into an e-graph as values, function entries or global names. Each
 * operation first tries direct insertion, which takes term ids as they are; when that yields
 * neither a result nor an error, the terms are spelled out as expressions and take the general
 * evaluation or action path. Impl keeps the DAG source between calls, so a term inserted earlier
 * is answered without starting a command.
 */
#include "eqsat/term_insertion.h"

#include <utility>
#include <vector>

#include "eqsat/internal/commands.h"
#include "eqsat/internal/direct_insertion.h"
#include "eqsat/internal/guarded.h"

namespace eqsat {

using State = EGraph::State;

struct TermInsertion::Impl {
  Impl(State& s, const TermDag& dag) : st(s), source(dag), direct(s, source) {}
  State& st;
  DagSource source;
  DirectInsertion<DagSource> direct;
};

TermInsertion::TermInsertion(EGraph& egraph, const TermDag& dag)
    : impl_(std::make_unique<Impl>(*egraph.state_, dag)) {}
TermInsertion::~TermInsertion() = default;

std::expected<TypedValue, Error> TermInsertion::insert(TermId term) {
  State& st = impl_->st;
  // A term inserted before is found as it is: inserting it again would change nothing.
  impl_->source.prepare();
  // Its class may have merged since it was inserted, so the stored bits are made canonical again.
  if (const TypedValue* known = impl_->source.inserted(term))
    return TypedValue{known->sort, st.canon(known->sort, known->bits)};
  return guarded(st, [&]() -> Res<TypedValue> {
    st.runner.begin("command");
    auto v = impl_->direct.value(term, kNoSort);
    if (!v) return std::unexpected(v.error());
    if (!*v) {
      Expr spelled = impl_->source.dag.to_expr(term);
      auto value = eval_ground_expr(st, spelled);
      if (!value) st.runner.release_if_interrupted(std::move(spelled));
      return value;
    }
    if (auto r = st.rebuild(); !r) return std::unexpected(r.error());
    return **v;
  });
}

std::expected<void, Error> TermInsertion::set(std::string_view function,
                                              std::span<const TermId> args, TermId value) {
  State& st = impl_->st;
  return guarded(st, [&]() -> Res<void> {
    st.runner.begin("command");
    // A name that is no table, or an entry that direct insertion declines, falls through to the
    // general action below.
    if (auto t = st.table_ids.find(function); t != st.table_ids.end()) {
      auto done = set_directly(st, impl_->direct, t->second, args, value);
      if (!done) return std::unexpected(done.error());
      if (*done) return {};
    }
    const TermDag& dag = impl_->source.dag;
    std::vector<Expr> arg_exprs;
    arg_exprs.reserve(args.size());
    for (TermId a : args) arg_exprs.push_back(dag.to_expr(a));
    return run_ground_action(
        st, action_set(call(std::string(function), std::move(arg_exprs)), dag.to_expr(value)));
  });
}

std::expected<void, Error> TermInsertion::let(const std::string& name, TermId term) {
  State& st = impl_->st;
  return guarded(st, [&]() -> Res<void> {
    st.runner.begin("command");
    auto compiled = [&] {
      return run_ground_action(st, action_let(name, impl_->source.dag.to_expr(term)));
    };
    // Tested before anything is inserted, so a name already taken reaches the general path with
    // the database untouched.
    if (st.bound_names.contains(name) || st.prim_ids.contains(name)) return compiled();
    auto v = impl_->direct.value(term, kNoSort);
    if (!v) return std::unexpected(v.error());
    if (!*v) return compiled();
    if (auto r = st.rebuild(); !r) return r;
    // The rebuild may have merged the class of the value, so it is made canonical only afterwards.
    bind_global(st, name, TypedValue{(*v)->sort, st.canon((*v)->sort, (*v)->bits)});
    return {};
  });
}

}  // namespace eqsat
