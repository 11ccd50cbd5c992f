/*
 * Measures expressions as if each shared cell were written out as a tree, either as a yes or no
 * (far larger than the cells) or as a sum that stops at the caller's limit. Constraints go through
 * one helper that picks out their two expressions and calls a visitor on each; a visitor that
 * returns true ends the walk. The visitors carry state from one expression to the next, so a walk
 * has to use one visitor throughout.
 */
#include "model/shared_expansion.h"

#include "ast/expanded_size.h"
#include "model/namespace_graph.h"
#include "support/saturating.h"

namespace bq::model {
namespace {

// Calls `visit` on the constraint's expressions: both sides, or a family's domain and body;
// true as soon as a call is.
template <class Visit>
bool any_constraint_expression(const Constraint& constraint, Visit&& visit) {
  const ConstraintBody& body = constraint.body;
  if (const auto* simple = std::get_if<SimpleComparison>(&body.node))
    return visit(simple->left()) || visit(simple->right());
  // A body that is no single comparison has to be a family: std::get throws on anything else.
  const auto& family = std::get<ComparisonFamily>(body.node);
  return visit(family.domain.expr()) || visit(family.body.expr());
}

// The same over every named expression's body and every constraint of the problem.
template <class Visit>
bool any_named_or_constraint_expression(const Problem& problem, Visit&& visit) {
  for (const auto& [name, item] : problem.namespace_.named_exprs()) {
    if (visit(item.inner.definition)) return true;
  }
  for (const auto& [name, definitions] : problem.constraint_map) {
    for (const auto& definition : definitions) {
      if (any_constraint_expression(definition.inner, visit)) return true;
    }
  }
  return false;
}

// Sums what the expressions visited stand for written out, stopping once past `limit`.
class WrittenOutTotal {
 public:
  explicit WrittenOutTotal(std::uint64_t limit) : limit_(limit) {}
  bool operator()(const typing::Expr& expr) {
    // Only what is left of the limit is allowed to the next expression: with a limit of 10 and 7
    // counted, it is measured against 3, and a size of 4 makes 11 and stops the walk. The
    // subtraction cannot wrap as long as nobody calls again after a true.
    total_ = support::saturating_add(total_, ast::expanded_size(expr, limit_ - total_).expanded);
    return total_ > limit_;
  }
  bool operator()(const typing::ExprRef& expr) { return (*this)(expr->inner); }
  bool parts(const PartIdentifiers& parts) {
    for (const typing::Expr* part : parts.parts())
      if ((*this)(*part)) return true;
    return false;
  }
  // How far the sum overshoots is hidden from callers. `limit_ + 1` cannot wrap: with the largest
  // limit, no total is greater than it.
  std::uint64_t total() const { return total_ > limit_ ? limit_ + 1 : total_; }

 private:
  std::uint64_t limit_;
  std::uint64_t total_ = 0;
};

}  // namespace

bool problem_expands_far_beyond_its_cells(const Problem& problem) {
  FarExpansion far;
  if (far.named_expressions(problem.namespace_)) return true;
  for (const auto& [name, definitions] : problem.constraint_map)
    for (const auto& definition : definitions)
      if (far.constraint(definition.inner)) return true;
  return false;
}

bool FarExpansion::named_expressions(const Namespace& ns) {
  for (const auto& [name, item] : ns.named_exprs())
    if (check_(item.inner.definition)) return true;
  return false;
}

bool FarExpansion::constraint(const Constraint& constraint) {
  return any_constraint_expression(constraint, check_);
}

std::uint64_t constraint_written_out_size(const Constraint& constraint, std::uint64_t limit) {
  WrittenOutTotal total(limit);
  // `total` is bound by reference, so the sum is still here after the walk; the returned bool adds
  // nothing to it.
  any_constraint_expression(constraint, total);
  return total.total();
}

std::uint64_t problem_written_out_size(const Problem& problem, std::uint64_t limit) {
  WrittenOutTotal total(limit);
  const auto declarations = [&] {
    for (const auto& [name, item] : problem.namespace_.placeholders())
      if (total.parts(item_dependency_iter(item.inner))) return true;
    for (const auto& [name, item] : problem.namespace_.decision_vars())
      if (total.parts(item_dependency_iter_2(item.inner))) return true;
    return false;
  };
  // The short circuits are needed for the result, not just for speed: after a true, `limit_ -
  // total_` would wrap round to a huge allowance.
  if (!total(problem.objective.expr()) && !declarations())
    any_named_or_constraint_expression(problem, total);
  return total.total();
}

}  // namespace bq::model
