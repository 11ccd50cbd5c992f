// The conversions of typed trees for the engine's programs: instances 1 and 2 (plain,
// recording facts). The LaTeX ones are in to_bq_expr_typed_latex.cpp: each instance of the
// walk is a large template, compiled in a file of its own.
#include "egraph/tree/to_bq_expr_impl.h"

namespace bq::egraph {

namespace {

using PlainTyped = to_bq::TreeToBQ<ast::TypedPhase, PlainExtension>;

}  // namespace

// The walk gets the address of the caller's table and adds its facts there, so facts must stay
// alive for the whole call and keeps what earlier calls recorded.
PlainBQExpr expression_to_bq_expr(const ast::TypedExpr& e, PlainConversionEnv env,
                                  PlainTypingFacts& facts) {
  return run_walk_once([&] {
    return PlainTyped::entry(&facts,
                             [&](PlainTyped& walk) { return walk.expr(e, std::move(env)); });
  });
}

// Needs no walk of its own: the tree phase, the extension and the recording of facts are the same
// as in expression_to_bq_expr, so it forwards to that.
PlainBQExpr expression_to_bq_expr_2(const ast::TypedExpr& e, PlainConversionEnv env,
                                    PlainTypingFacts& facts) {
  return expression_to_bq_expr(e, std::move(env), facts);
}

// Converts a type alone, through walk.type, with the same kind of walk and the same facts table as
// an expression.
BQType<PlainExtension> convert_type_annotation(const ast::Type<ast::TypedPhase>& t,
                                               PlainConversionEnv env, PlainTypingFacts& facts) {
  return run_walk_once([&] {
    return PlainTyped::entry(&facts,
                             [&](PlainTyped& walk) { return walk.type(t, std::move(env)); });
  });
}

// An empty optional from the walk is passed on unchanged, so callers must test the result before
// using it.
std::optional<Comprehension<PlainExtension>> convert_bound_scope(const ast::TypedExpr& stream,
                                                                 const PlainConversionEnv& env,
                                                                 PlainTypingFacts& facts) {
  return run_walk_once([&] {
    return PlainTyped::entry(&facts,
                             [&](PlainTyped& walk) { return walk.bound_scope(stream, env); });
  });
}

// The pattern is taken by value and moved into the walk, whereas env is only read and stays usable
// by the caller.
std::vector<Condition<PlainExtension>> convert_bound_scope_body(const ast::TypedExpr& stream,
                                                                VarPattern pattern,
                                                                const PlainConversionEnv& env,
                                                                PlainTypingFacts& facts) {
  return run_walk_once([&] {
    return PlainTyped::entry(
        &facts, [&](PlainTyped& walk) { return walk.body(stream, std::move(pattern), env); });
  });
}

}  // namespace bq::egraph
