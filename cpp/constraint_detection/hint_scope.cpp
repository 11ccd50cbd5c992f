#include "constraint_detection/hint_scope.h"

#include <deque>
#include <utility>
#include <vector>

#include "egraph/expr_vars.h"

namespace bq::constraint_detection {

namespace {

using egraph::ExprVars;
using egraph::Var;
using egraph::VarSet;

// The parts of the two kinds of description: a leaf's subscripts, a family's conditions and
// body, a union's two sides.
const std::vector<DetExpr>* leaf_subscripts(const Variables& v) {
  const auto* var = std::get_if<Variables::Var>(&v.node);
  return var ? &var->subs : nullptr;
}
const std::vector<DetExpr>* leaf_subscripts(const ConstraintInstances& c) {
  const auto* one = std::get_if<ConstraintInstances::Instance>(&c.node);
  return one ? &one->instance.subscripts : nullptr;
}
std::pair<const std::vector<DetCondition>*, const Variables*> family_parts(const Variables& v) {
  const auto* family = std::get_if<Variables::Family>(&v.node);
  return family ? std::pair{&family->condition, &*family->body} : std::pair{nullptr, nullptr};
}
std::pair<const std::vector<DetCondition>*, const ConstraintInstances*> family_parts(
    const ConstraintInstances& c) {
  const auto* family = std::get_if<ConstraintInstances::Family>(&c.node);
  return family ? std::pair{&family->conditions, &*family->body} : std::pair{nullptr, nullptr};
}
template <class Tree>
std::pair<const Tree*, const Tree*> union_sides(const Tree& t) {
  const auto* both = std::get_if<typename Tree::Union>(&t.node);
  return both ? std::pair{&*both->left, &*both->right} : std::pair<const Tree*, const Tree*>{};
}

// The variables a description mentions outside the binders that enclose the mention. Unions
// nest as deep as a model's sums, so the walk is a work list; each family opens a scope of its
// own, shared by everything below it.
class FreeVars {
 public:
  template <class Tree>
  void add(const Tree& root) {
    std::vector<std::pair<const Tree*, const VarSet*>> todo{{&root, &outermost_}};
    while (!todo.empty()) {
      auto [node, scope] = todo.back();
      todo.pop_back();
      if (const std::vector<DetExpr>* subscripts = leaf_subscripts(*node)) {
        mentioned(*subscripts, *scope);
      } else if (auto [conditions, body] = family_parts(*node); conditions != nullptr) {
        todo.emplace_back(body, &opened(*conditions, *scope));
      } else if (auto [left, right] = union_sides(*node); left != nullptr) {
        todo.emplace_back(right, scope);
        todo.emplace_back(left, scope);
      }
    }
  }

  const VarSet& vars() const { return free_; }

 private:
  void note_unbound(const ExprVars& vars, const VarSet& scope) {
    for (const Var& v : vars.used)
      if (!vars.bound.contains(v) && !scope.contains(v)) free_.insert(v);
  }
  void mentioned(const std::vector<DetExpr>& exprs, const VarSet& scope) {
    ExprVars vars;
    for (const DetExpr& e : exprs) egraph::collect_expr_vars(e, vars);
    note_unbound(vars, scope);
  }
  // A family's conditions bind in order; a later one may use what an earlier one binds.
  const VarSet& opened(const std::vector<DetCondition>& conditions, const VarSet& scope) {
    ExprVars vars;
    for (const DetCondition& c : conditions) egraph::collect_expr_vars(c, vars);
    note_unbound(vars, scope);
    VarSet& inner = scopes_.emplace_back(scope);
    for (const Var& v : vars.bound) inner.insert(v);
    return inner;
  }

  VarSet outermost_;
  std::deque<VarSet> scopes_;  // stable addresses for the work list
  VarSet free_;
};

bool closed(const DetExpr& e) {
  ExprVars vars;
  egraph::collect_expr_vars(e, vars);
  return vars.unbound().empty();
}

// What a source binds for the descriptions (a family's element pattern), or none when the
// source's own expressions mention a variable they do not bind.
std::optional<VarSet> source_binds(const ConstraintSource& source) {
  if (const auto* family = std::get_if<ConstraintDomain::Family>(&source.domain.node)) {
    if (!closed(*family->domain)) return std::nullopt;
    VarSet pattern;
    for (const Var& v : egraph::pattern_bound_vars(*family->elements)) pattern.insert(v);
    return pattern;
  }
  if (const auto* one = std::get_if<ConstraintDomain::Instantiated>(&source.domain.node)) {
    for (const DetExpr& e : one->subscripts)
      if (!closed(e)) return std::nullopt;
  }
  return VarSet{};
}

// The sources under which the free variables are bound; the set's order is kept.
ConstraintSources binding_sources(const ConstraintSources& sources, const VarSet& free) {
  std::vector<ConstraintSource> kept;
  for (const ConstraintSource& source : sources.items()) {
    std::optional<VarSet> binds = source_binds(source);
    if (!binds) continue;
    bool all = true;
    for (const Var& v : free) all = all && binds->contains(v);
    if (all) kept.push_back(source);
  }
  return ConstraintSources(std::move(kept));
}

}  // namespace

std::optional<ConstraintHint> scoped_hint(ConstraintHint hint) {
  FreeVars free;
  ConstraintSources* sources = nullptr;
  if (auto* one_hot = std::get_if<ConstraintHint::OneHot>(&hint.node)) {
    free.add(one_hot->binary_sum);
    sources = &one_hot->sources;
  } else {
    auto& sos1 = std::get<ConstraintHint::Sos1>(hint.node);
    free.add(sos1.variables);
    free.add(sos1.big_m_source);
    sources = &sos1.binary_var_source;
  }
  *sources = binding_sources(*sources, free.vars());
  if (sources->empty()) return std::nullopt;
  return hint;
}

}  // namespace bq::constraint_detection
