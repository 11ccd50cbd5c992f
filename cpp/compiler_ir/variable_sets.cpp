/*
 * Turns a tree of typed variables into the same tree of lowered roots by one recursive visit.
 * References by name, subscripted or not, are first built as typed expressions, then labelled and
 * lowered by `named`; unions and families recurse through `lower_owned`. All sessions go to the
 * one builder passed down, so the order of the calls is the order in which the module receives the
 * expressions.
 */
#include "compiler_ir/variable_sets.h"

#include <type_traits>
#include <utility>

#include "ast/pattern_ops.h"
#include "ast/printing/display.h"

namespace bq::compiler_ir {

namespace {

using TypedRef = ast::ExprRef<ast::TypedPhase>;

TypedRef reference_expr(const TypedVariables::Var& var) {
  return ast::located_expr<ast::TypedPhase>(ast::TypedExpr::FVar{var.name, var.ext});
}

// Lowers a reference built without a span; its label is printed before its session starts.
LoweredVariables named(IrModuleBuilder& builder, const TypedRef& reference) {
  std::string label = ast::display_expr(reference->inner);
  return {LoweredVariables::Named{std::move(label), lower_in_session(builder, *reference)}};
}

// `tree` must not be null. The recursion goes as deep as unions and families nest.
std::unique_ptr<LoweredVariables> lower_owned(IrModuleBuilder& builder,
                                              std::unique_ptr<TypedVariables> tree) {
  return std::make_unique<LoweredVariables>(lower_variable_set(builder, std::move(*tree)));
}

}  // namespace

// Takes the tree by value and moves its parts out. A family over D whose body is the union of x[i]
// and id 7 opens two sessions, D and then x[i], and gives a Family of arity 1 holding a Union of a
// Named and an Id.
LoweredVariables lower_variable_set(IrModuleBuilder& builder, TypedVariables tree) {
  return std::visit(
      [&](auto&& v) -> LoweredVariables {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, TypedVariables::Var>) {
          return named(builder, reference_expr(v));
        } else if constexpr (std::is_same_v<V, TypedVariables::SubscriptedVar>) {
          const TypedRef subscript = ast::located_expr<ast::TypedPhase>(ast::TypedExpr::Subscript{
              reference_expr(v.var),
              ast::located(ast::SubscriptItems<ast::TypedPhase>(std::move(v.subscripts))),
              std::move(v.ext)});
          return named(builder, subscript);
        } else if constexpr (std::is_same_v<V, TypedVariables::Expr>) {
          return {LoweredVariables::Expr{lower_in_session(builder, *v.expr)}};
        } else if constexpr (std::is_same_v<V, TypedVariables::Union>) {
          auto left = lower_owned(builder, std::move(v.left));
          auto right = lower_owned(builder, std::move(v.right));
          return {LoweredVariables::Union{std::move(left), std::move(right)}};
        } else if constexpr (std::is_same_v<V, TypedVariables::Id>) {
          // Opens no session, so the builder is left as it was.
          return {LoweredVariables::Id{v.id}};
        } else {
          const LoweredRoot domain = lower_in_session(builder, *v.domain);
          // Only the number of variables is kept from the pattern; their names do not reach the
          // lowered family.
          const std::uint64_t arity = ast::pattern_var_count(v.pattern->inner);
          auto body = lower_owned(builder, std::move(v.body));
          return {
              LoweredVariables::Family{domain, arity, std::move(v.binder_dict), std::move(body)}};
        }
      },
      std::move(tree.node));
}

}  // namespace bq::compiler_ir
