// Instance 5: the trees that Python `Expression` objects hold (LaTeX metadata in each node,
// no types), for the LaTeX text of an expression.

#include "egraph/tree/to_bq_expr_impl.h"

namespace bq::egraph {

namespace {

using PythonTree = to_bq::TreeToBQ<ast::LatexPhase, LatexExtension>;

}  // namespace

// The budget check comes first because the conversion would otherwise start on a tree too large to
// write out. The tree is only borrowed, while env is passed by value and moved on.
LatexBQExpr expression_to_bq_expr_5(const ast::LatexExpr& e, LatexConversionEnv env) {
  ast::refuse_written_out_past_budget(e);  // written out for LaTeX: refused before converting
  return fresh_expression_to_bq_expr_5(e, std::move(env));
}
// Goes straight to the walk without the budget check, so a caller that needs the refusal must make
// it first. The null pointer means that no typing facts are recorded. env is moved inside the
// lambda, so the walk may run only once per call: a second run would find it moved from.
LatexBQExpr fresh_expression_to_bq_expr_5(const ast::LatexExpr& e, LatexConversionEnv env) {
  return run_walk_once([&] {
    return PythonTree::entry(nullptr,
                             [&](PythonTree& walk) { return walk.expr(e, std::move(env)); });
  });
}
BQType<LatexExtension> convert_type_annotation_5(const ast::Type<ast::LatexPhase>& t,
                                                 LatexConversionEnv env) {
  return run_walk_once([&] {
    return PythonTree::entry(nullptr,
                             [&](PythonTree& walk) { return walk.type(t, std::move(env)); });
  });
}
// Here env is only read, so the caller can use it again for the body of the same scope.
std::optional<Comprehension<LatexExtension>> convert_bound_scope_5(const ast::LatexExpr& stream,
                                                                   const LatexConversionEnv& env) {
  return run_walk_once([&] {
    return PythonTree::entry(nullptr,
                             [&](PythonTree& walk) { return walk.bound_scope(stream, env); });
  });
}
std::vector<Condition<LatexExtension>> convert_bound_scope_body_5(const ast::LatexExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env) {
  return run_walk_once([&] {
    return PythonTree::entry(
        nullptr, [&](PythonTree& walk) { return walk.body(stream, std::move(pattern), env); });
  });
}

}  // namespace bq::egraph
