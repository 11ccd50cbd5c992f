/*
 * Turns the variable and constraint-instance sets of detected hints into trees over the compiler's
 * expressions, and rewrites those trees' variables. A public conversion starts a walk under the
 * deep-stack guard; the walk converts subscripts and conditions, then closes a family's body over
 * the names its conditions bind. Closing turns free names into bound variables, and instantiation
 * goes the other way on typed sets, putting arguments in place of bound variables. Both count
 * depth alike: one more for each family body entered, none for its domain. Destructors empty deep
 * trees with a loop, and the last function wraps detection errors for the compiler.
 */
#include "compiler/hints/hint_descriptions.h"

#include <string>
#include <utility>

#include "ast/binders.h"
#include "ast/deep_recursion.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "egraph/tree/from_bq_expr.h"
#include "support/interrupt.h"
#include "support/iterative_release.h"

namespace bq::compiler {

namespace {

using constraint_detection::ConstraintInstances;
using constraint_detection::DetCondition;
using constraint_detection::DetExpr;
using constraint_detection::Variables;
using LatexRef = ast::ExprRef<ast::LatexPhase>;
using Binder = HintBinder<ast::LatexPhase>;

// Converts in order and stops at the first failure; what was converted before it is dropped, so a
// caller never sees a shortened list.
egraph::Converted<std::vector<LatexRef>> convert_subscripts(const std::vector<DetExpr>& subs) {
  std::vector<LatexRef> out;
  out.reserve(subs.size());
  for (const DetExpr& s : subs) {
    egraph::Converted<LatexRef> e = egraph::convert_expr_boxed(s);
    if (!e) return std::unexpected(std::move(e.error()));
    out.push_back(std::move(*e));
  }
  return out;
}

// The order of the names matters: a name's position in this list becomes the index of the bound
// variable that replaces it in the body. The last field, the destructuring, stays null because
// nothing is typed yet.
egraph::Converted<std::unique_ptr<Binder>> binder_of(const std::vector<DetCondition>& conditions) {
  egraph::Converted<egraph::ComprehensionHead> head =
      egraph::bq_conditions_to_expression(conditions);
  if (!head) return std::unexpected(std::move(head.error()));
  return std::make_unique<Binder>(
      Binder{std::move(head->source), std::move(head->pattern), std::move(head->names), nullptr});
}

// Binds names in each expression. With names [i, j] and depth 0, a subscript `j` becomes the bound
// variable (0, 1), while a name not in the list stays free.
template <class P>
std::vector<ast::ExprRef<P>> closed(std::vector<ast::ExprRef<P>> exprs, std::size_t depth,
                                    std::span<const support::Symbol> names) {
  for (ast::ExprRef<P>& e : exprs) e = ast::abstract_free_vars_located(*e, depth, names);
  return exprs;
}

// Only the domain is rewritten. It is evaluated outside the binder it belongs to, so the caller
// passes the depth of the surroundings, not that of the body.
template <class P>
void close_binder(HintBinder<P>& binder, std::size_t depth,
                  std::span<const support::Symbol> names) {
  binder.domain = ast::abstract_free_vars_located(*binder.domain, depth, names);
}

// The recursive walks, each step on the deep stack's budget (unions nest as deep as sums).
struct Walks {
  // Shared by every node of one walk, so the count runs on through the recursion instead of
  // starting again in each call.
  support::InterruptCountdown countdown;

  // Reads the set without moving anything out of it, so a walk started over meets the same input.
  egraph::Converted<VariablesExpr> variables(Variables& v) {
    // Must live until the call returns: it stands for this level of the recursion while the
    // children are walked.
    ast::RecursionStep step;
    countdown.tick();
    if (auto* var = std::get_if<Variables::Var>(&v.node)) {
      const support::Symbol name = support::Symbol::intern(var->var.text());
      // An empty subscript list has to become the plain variable here, since the subscripted form
      // is promised never to hold one.
      if (var->subs.empty()) return VariablesExpr{VariablesExpr::Var{name}};
      auto subs = convert_subscripts(var->subs);
      if (!subs) return std::unexpected(std::move(subs.error()));
      return VariablesExpr{VariablesExpr::SubscriptedVar{name, std::move(*subs)}};
    }
    if (auto* stream = std::get_if<Variables::Stream>(&v.node))
      return VariablesExpr{VariablesExpr::Stream{stream->body}};
    if (auto* u = std::get_if<Variables::Union>(&v.node)) {
      auto left = variables(*u->left);
      if (!left) return std::unexpected(std::move(left.error()));
      auto right = variables(*u->right);
      if (!right) return std::unexpected(std::move(right.error()));
      return VariablesExpr{
          VariablesExpr::Union{std::make_unique<VariablesExpr>(std::move(*left)),
                               std::make_unique<VariablesExpr>(std::move(*right))}};
    }
    // The last alternative left. A new kind of node not handled above would make this `std::get`
    // throw.
    auto& family = std::get<Variables::Family>(v.node);
    auto binder = binder_of(family.condition);
    if (!binder) return std::unexpected(std::move(binder.error()));
    auto body = variables(*family.body);
    if (!body) return std::unexpected(std::move(body.error()));
    // Inner families are already closed when the outer one gets here. For x[i, j] with an outer
    // binder of i and an inner one of j, the inner close makes j (0, 0); the outer close then
    // enters the inner body at depth 1 and makes i (1, 0). If both bind the same name, the inner
    // binder has taken it and the outer finds nothing free.
    close(*body, 0, (*binder)->names);
    return VariablesExpr{VariablesExpr::Family{std::move(*binder),
                                               std::make_unique<VariablesExpr>(std::move(*body))}};
  }

  egraph::Converted<ConstraintInstancesExpr> instances(ConstraintInstances& c) {
    using C = ConstraintInstancesExpr;
    ast::RecursionStep step;
    countdown.tick();
    if (auto* i = std::get_if<ConstraintInstances::Instance>(&c.node)) {
      const support::Symbol name = support::Symbol::intern(i->instance.name);
      // An instance without subscripts keeps its empty list; unlike variables, it has no separate
      // form.
      auto subs = convert_subscripts(i->instance.subscripts);
      if (!subs) return std::unexpected(std::move(subs.error()));
      return C{C::Instance{std::move(*subs), name}};
    }
    if (std::holds_alternative<ConstraintInstances::Empty>(c.node)) return C{C::Empty{}};
    if (auto* u = std::get_if<ConstraintInstances::Union>(&c.node)) {
      auto left = instances(*u->left);
      if (!left) return std::unexpected(std::move(left.error()));
      auto right = instances(*u->right);
      if (!right) return std::unexpected(std::move(right.error()));
      return C{
          C::Union{std::make_unique<C>(std::move(*left)), std::make_unique<C>(std::move(*right))}};
    }
    auto& family = std::get<ConstraintInstances::Family>(c.node);
    auto binder = binder_of(family.conditions);
    if (!binder) return std::unexpected(std::move(binder.error()));
    auto body = instances(*family.body);
    if (!body) return std::unexpected(std::move(body.error()));
    // The binder's own domain is left out: a name in it that equals one bound here means an outer
    // variable, and stays free for an enclosing family to bind.
    close(*body, 0, (*binder)->names);
    return C{C::Family{std::move(*binder), std::make_unique<C>(std::move(*body))}};
  }

  // In place: closing again what is closed changes nothing, so an abandoned walk can rerun.
  void close(VariablesExpr& d, std::size_t depth, std::span<const support::Symbol> names) {
    ast::RecursionStep step;
    countdown.tick();
    if (auto* s = std::get_if<VariablesExpr::SubscriptedVar>(&d.node)) {
      s->subscripts = closed(std::move(s->subscripts), depth, names);
    } else if (auto* e = std::get_if<VariablesExpr::Expr>(&d.node)) {
      // Typed expressions are closed as well. The two kinds not tested for, a whole variable and a
      // stream, hold no expression, so they pass through untouched.
      e->expr = ast::abstract_free_vars_located(*e->expr, depth, names);
    } else if (auto* u = std::get_if<VariablesExpr::Union>(&d.node)) {
      close(*u->left, depth, names);
      close(*u->right, depth, names);
    } else if (auto* f = std::get_if<VariablesExpr::Family>(&d.node)) {
      // Domain at the current depth, body one deeper: closing over [k] at depth 0 gives (0, 0) for
      // a k in the domain and (1, 0) for a k in the body.
      close_binder(*f->binder, depth, names);
      close(*f->body, depth + 1, names);
    }
  }

  // Same rules as for variables; an empty set or an instance without subscripts has nothing to
  // bind.
  void close(ConstraintInstancesExpr& d, std::size_t depth,
             std::span<const support::Symbol> names) {
    using C = ConstraintInstancesExpr;
    ast::RecursionStep step;
    countdown.tick();
    if (auto* i = std::get_if<C::Instance>(&d.node)) {
      i->subscripts = closed(std::move(i->subscripts), depth, names);
    } else if (auto* u = std::get_if<C::Union>(&d.node)) {
      close(*u->left, depth, names);
      close(*u->right, depth, names);
    } else if (auto* f = std::get_if<C::Family>(&d.node)) {
      close_binder(*f->binder, depth, names);
      close(*f->body, depth + 1, names);
    }
  }

  // Builds a new tree and leaves the source as it was. With depth 0 and one argument a, (0, 0)
  // outside any family becomes a; inside a family's body the same variable is written (1, 0), and
  // (0, 0) there belongs to the family and stays.
  TypedConstraintInstancesExpr instantiate(const TypedConstraintInstancesExpr& d, std::size_t depth,
                                           std::span<const typing::ExprRef> args) {
    using T = TypedConstraintInstancesExpr;
    ast::RecursionStep step;
    countdown.tick();
    if (const auto* i = std::get_if<T::Instance>(&d.node)) {
      std::vector<typing::ExprRef> subs;
      subs.reserve(i->subscripts.size());
      for (const typing::ExprRef& s : i->subscripts)
        subs.push_back(ast::instantiate_bound_vars(*s, depth, args));
      return T{T::Instance{std::move(subs), i->name}};
    }
    if (const auto* u = std::get_if<T::Union>(&d.node))
      return T{T::Union{std::make_unique<T>(instantiate(*u->left, depth, args)),
                        std::make_unique<T>(instantiate(*u->right, depth, args))}};
    if (const auto* f = std::get_if<T::Family>(&d.node)) {
      // Pattern, names and destructuring are carried over as they are; of the binder's parts only
      // the domain has bound variables replaced.
      auto binder = std::make_unique<HintBinder<ast::TypedPhase>>(HintBinder<ast::TypedPhase>{
          ast::instantiate_bound_vars(*f->binder->domain, depth, args), f->binder->pattern,
          f->binder->names, f->binder->destructuring});
      return T{T::Family{std::move(binder),
                         std::make_unique<T>(instantiate(*f->body, depth + 1, args))}};
    }
    return T{T::Empty{}};
  }
};

// Moves the children of a node out, so that each is released by the loop below instead of by
// a nested destructor call.
void take_children(VariablesExpr& d, std::vector<std::unique_ptr<VariablesExpr>>& out) {
  // A child pointer is null once the node has been moved from or its children were already taken,
  // hence the tests. A node emptied this way has nothing left to release when its own destructor
  // runs. The binder stays behind, as it holds no nested set.
  if (auto* u = std::get_if<VariablesExpr::Union>(&d.node)) {
    if (u->left) out.push_back(std::move(u->left));
    if (u->right) out.push_back(std::move(u->right));
  } else if (auto* f = std::get_if<VariablesExpr::Family>(&d.node)) {
    if (f->body) out.push_back(std::move(f->body));
  }
}
template <class P>
void take_children(ConstraintInstancesExprOf<P>& d,
                   std::vector<std::unique_ptr<ConstraintInstancesExprOf<P>>>& out) {
  using C = ConstraintInstancesExprOf<P>;
  if (auto* u = std::get_if<typename C::Union>(&d.node)) {
    if (u->left) out.push_back(std::move(u->left));
    if (u->right) out.push_back(std::move(u->right));
  } else if (auto* f = std::get_if<typename C::Family>(&d.node)) {
    if (f->body) out.push_back(std::move(f->body));
  }
}
template <class T>
void release_iteratively(T& root) {
  // The generic lambda picks the `take_children` overload by node type, so one helper serves both
  // kinds of set.
  support::release_iteratively(root, [](T& node, auto& out) { take_children(node, out); });
}

}  // namespace

VariablesExpr::~VariablesExpr() { release_iteratively(*this); }
template <class P>
ConstraintInstancesExprOf<P>::~ConstraintInstancesExprOf() {
  release_iteratively(*this);
}
// The destructor template is defined only in this source file, so each phase in use needs its
// instantiation here; a further phase without one would fail to link.
template struct ConstraintInstancesExprOf<ast::LatexPhase>;
template struct ConstraintInstancesExprOf<ast::TypedPhase>;

egraph::Converted<VariablesExpr> variables_into_expr(Variables variables) {
  // The walker is created inside the guarded call, so each run begins with a fresh countdown,
  // while the set itself stays in the outer frame until the result is made.
  return ast::run_guarded([&] { return Walks{}.variables(variables); });
}

egraph::Converted<ConstraintInstancesExpr> constraint_instances_into_expr(
    ConstraintInstances instances) {
  return ast::run_guarded([&] { return Walks{}.instances(instances); });
}

VariablesExpr close_over_names(VariablesExpr description, std::size_t depth,
                               std::span<const support::Symbol> names) {
  // With no names there is nothing to bind, so the whole walk is skipped and the set is handed
  // back by move.
  if (!names.empty()) ast::run_guarded([&] { Walks{}.close(description, depth, names); });
  return description;
}

ConstraintInstancesExpr close_over_names(ConstraintInstancesExpr description, std::size_t depth,
                                         std::span<const support::Symbol> names) {
  if (!names.empty()) ast::run_guarded([&] { Walks{}.close(description, depth, names); });
  return description;
}

TypedConstraintInstancesExpr instantiate_instances(const TypedConstraintInstancesExpr& description,
                                                   std::size_t depth,
                                                   std::span<const typing::ExprRef> args) {
  return ast::run_guarded([&] { return Walks{}.instantiate(description, depth, args); });
}

// The first function wraps the message and the second wraps the call stack items, so detection's
// own records stay whole inside the compiler's and can still be told apart from its other errors.
values::EvalError lift_detection_error(constraint_detection::DetectionError error) {
  using diagnostics::CompilerCallStackItem;
  return diagnostics::lift<diagnostics::CompilerErrorMessage, CompilerCallStackItem>(
      std::move(error),
      [](diagnostics::ConstraintDetectionErrorMessage e) {
        return diagnostics::CompilerErrorMessage{
            diagnostics::CompilerErrorMessage::ConstraintDetectionError{std::move(e)}};
      },
      [](diagnostics::ConstraintDetectionCallStackItem item) {
        return CompilerCallStackItem{
            CompilerCallStackItem::ConstraintDetectionCallstack{std::move(item)}};
      });
}

}  // namespace bq::compiler
