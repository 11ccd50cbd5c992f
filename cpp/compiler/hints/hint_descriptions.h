// Detected hints' variable and constraint-instance sets in the compiler's own expression
// vocabulary. Detection speaks of engine-side expressions and a family's conditions; here a
// family is a binder (the stream it ranges over, its pattern, the names it binds) whose body
// refers to the bound names as bound variables, and every other expression is an expression
// of the model (LaTeX-phase trees, as the engine-to-expression converter makes them).
// Unions nest as deep as a model's sums: conversions run on the deep stack and teardown is
// iterative; the sets are moved, never copied.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "ast/dictionary.h"
#include "ast/expr.h"
#include "constraint_detection/detection_error.h"
#include "constraint_detection/detection_records.h"
#include "egraph/conversion.h"
#include "support/interner.h"
#include "typing/type_terms.h"
#include "values/value.h"

namespace bq::compiler {

// What a family's conditions become: the stream iterated, the pattern an element is taken
// apart by, and the names it binds, in binding order.
template <class P>
struct HintBinder {
  ast::ExprRef<P> domain;
  ast::PatternRef<P> pattern;
  std::vector<support::Symbol> names;
  // How an element is taken apart into the pattern's variables (a typing::PatternDict); set
  // once the binder is typed, null before.
  ast::DictionaryRef destructuring;
};

struct VariablesExpr {
  struct Var {  // a whole variable without subscripts
    support::Symbol name;
  };
  struct SubscriptedVar {  // never with an empty list
    support::Symbol name;
    std::vector<ast::ExprRef<ast::LatexPhase>> subscripts;
  };
  struct Stream {
    support::Symbol name;
  };
  struct Union {
    std::unique_ptr<VariablesExpr> left, right;
  };
  struct Family {
    std::unique_ptr<HintBinder<ast::LatexPhase>> binder;
    std::unique_ptr<VariablesExpr> body;
  };
  struct Expr {  // one typed expression, carried along unchanged
    typing::ExprRef expr;
  };
  std::variant<Var, SubscriptedVar, Stream, Union, Family, Expr> node;

  template <class N>
  VariablesExpr(N n) : node(std::move(n)) {}  // NOLINT: implicit by design
  VariablesExpr(VariablesExpr&&) noexcept = default;
  VariablesExpr& operator=(VariablesExpr&&) noexcept = default;
  ~VariablesExpr();  // without recursion
};

// A set of constraint instances over expressions of phase P: the converted set (LaTeX phase)
// or its typed form.
template <class P>
struct ConstraintInstancesExprOf {
  struct Instance {
    std::vector<ast::ExprRef<P>> subscripts;  // empty for a constraint without subscripts
    support::Symbol name;
  };
  struct Union {
    std::unique_ptr<ConstraintInstancesExprOf> left, right;
  };
  struct Family {
    std::unique_ptr<HintBinder<P>> binder;
    std::unique_ptr<ConstraintInstancesExprOf> body;
  };
  struct Empty {};
  std::variant<Instance, Union, Family, Empty> node;

  template <class N>
  ConstraintInstancesExprOf(N n) : node(std::move(n)) {}  // NOLINT: implicit by design
  ConstraintInstancesExprOf(ConstraintInstancesExprOf&&) noexcept = default;
  ConstraintInstancesExprOf& operator=(ConstraintInstancesExprOf&&) noexcept = default;
  ~ConstraintInstancesExprOf();  // without recursion
};
using ConstraintInstancesExpr = ConstraintInstancesExprOf<ast::LatexPhase>;
using TypedConstraintInstancesExpr = ConstraintInstancesExprOf<ast::TypedPhase>;

// The conversions consume the detection-side set; the first failing subscript or condition is
// the result ("at least one condition" / "empty conditions", "first condition to be
// BelongTo", or the expression converter's error). A family's body is closed over its
// binder's names at depth 0.
egraph::Converted<VariablesExpr> variables_into_expr(constraint_detection::Variables variables);
egraph::Converted<ConstraintInstancesExpr> constraint_instances_into_expr(
    constraint_detection::ConstraintInstances instances);

// Every free variable named by the i-th of `names` (the first match wins) becomes the bound
// variable (depth, i); a family's binder expressions are closed at `depth`, its body at
// depth + 1. An empty list changes nothing.
VariablesExpr close_over_names(VariablesExpr description, std::size_t depth,
                               std::span<const support::Symbol> names);
ConstraintInstancesExpr close_over_names(ConstraintInstancesExpr description, std::size_t depth,
                                         std::span<const support::Symbol> names);

// A new typed set in which every bound variable of the binder at `depth` is replaced by the
// argument at its position (a family's body is entered at depth + 1). A position without an
// argument is a broken invariant (support::InternalError).
TypedConstraintInstancesExpr instantiate_instances(const TypedConstraintInstancesExpr& description,
                                                   std::size_t depth,
                                                   std::span<const typing::ExprRef> args);

// A detection error as the compiler's `ConstraintDetectionError`, each item of its call stack
// carried as `ConstraintDetectionCallstack`.
values::EvalError lift_detection_error(constraint_detection::DetectionError error);

}  // namespace bq::compiler
