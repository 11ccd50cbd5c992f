// Inference through the entry points on generated trees of about 10^3, 10^4 and 10^5 nodes: a
// list literal of n elements, nested applied lambdas, a chain of maps and filters over a
// range, and an unbound name at the bottom of a chain of pairs (the failure, with its two
// frames per level, included); and, over declared operands, a left-deep conjunction of
// comparisons between dictionaries of tensors (as a loop `ok = ok & (d == e)` builds it), a
// comparison of a sum chain with a decision variable in each term, and that conjunction with
// an incomparable pair at its bottom. Each family should grow linearly: ten times the nodes, at
// most about ten times the time; the deep ones run on the large stack of deep traversals.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

#include "ast/build.h"
#include "typing/inference/typing.h"

namespace {

namespace ast = bq::ast;
namespace typing = bq::typing;
using LP = ast::LatexPhase;
using L = ast::AstExpr<LP>;
using LRef = ast::ExprRef<LP>;
using typing::Type;

LRef e(L node) { return ast::located_expr<LP>(std::move(node)); }
LRef lit(std::int64_t v) {
  return e(L::Literal{
      ast::located(ast::LiteralValue<LP>(ast::LiteralValue<LP>::Integer{ast::located(v), {}})),
      {}});
}
LRef truth() {
  return e(L::Literal{
      ast::located(ast::LiteralValue<LP>(ast::LiteralValue<LP>::Bool{ast::located(true), {}})),
      {}});
}
ast::PatternRef<LP> pvar() {
  return ast::PatternRef<LP>(ast::Located<ast::Pattern<LP>>{
      ast::Pattern<LP>::BVar{
          0, ast::located(ast::IrrelevantName{bq::support::Symbol::intern("x")}), {}},
      {}});
}
LRef lam(LRef body) { return e(ast::build::lam(pvar(), std::nullopt, std::move(body))); }
LRef bvar() { return e(L::BVar{ast::BoundVar{0, 0}, {}}); }

LRef list_literal(std::int64_t nodes) {
  std::vector<LRef> elements;
  for (std::int64_t i = 0; i < nodes; ++i) elements.push_back(lit(i % 7));
  return e(L::List{std::move(elements), {}});
}

// (lambda x: (lambda x: ... 1)(1))(1): four nodes per level.
LRef applied_lambdas(std::int64_t nodes) {
  LRef expr = lit(1);
  for (std::int64_t i = 0; i < nodes / 4; ++i)
    expr = e(ast::build::app(lam(std::move(expr)), lit(1)));
  return expr;
}

// map(lambda x: x, filter(lambda x: True, ... range(10))): three nodes per level.
LRef map_filter_chain(std::int64_t nodes) {
  LRef expr = e(ast::build::range(ast::RangeSpec<LP>::To{lit(10)}));
  for (std::int64_t i = 0; i < nodes / 3; ++i) {
    expr = i % 2 == 0 ? e(ast::build::map(lam(bvar()), std::move(expr)))
                      : e(ast::build::filter(lam(truth()), std::move(expr)));
  }
  return expr;
}

// ((... (u, 1) ..., 1), 1) with u unbound: three nodes per level.
LRef unbound_at_bottom(std::int64_t nodes) {
  LRef expr = e(L::FVar{bq::support::Symbol::intern("u"), {}});
  for (std::int64_t i = 0; i < nodes / 3; ++i) expr = e(L::Tuple{{std::move(expr), lit(1)}, {}});
  return expr;
}

LRef var(const char* name) { return e(L::FVar{bq::support::Symbol::intern(name), {}}); }
LRef compare(ast::ComparisonOp op, LRef lhs, LRef rhs) {
  return e(L::OverloadedComparison{
      ast::Comparison<LP>{ast::located(op), std::move(lhs), std::move(rhs), {}}});
}
LRef conjunction(LRef lhs, LRef rhs) {
  return e(ast::build::overloaded_binary_logical(ast::located(ast::BinaryLogicalOp::And),
                                                 std::move(lhs), std::move(rhs)));
}

typing::TypeRef u(Type type) { return typing::unlocated(std::move(type)); }

// d, e: dictionaries from naturals to vectors of N floats and integers; bad: keyed by floats;
// x: a decision variable; f: a float.
typing::TypingEnv operand_env() {
  typing::TypingEnv env;
  const auto name = [](const char* text) { return bq::support::Symbol::intern(text); };
  const Type real = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  const Type integer = typing::scalar(ast::Stage::Static, ast::ScalarKind::Integer);
  env.declare(name("N"), typing::static_natural());
  const typing::TypeRef below_n =
      typing::make_range_nat_type(std::get<typing::ExprRef>(typing::infer_type(env, var("N"))));
  auto vector_of = [&](const Type& element) {
    return Type::Tensor{typing::make_tensor_spec({typing::DimSpec::of(below_n)}, u(element))};
  };
  env.declare(name("d"),
              typing::make_total_dict_type(u(typing::static_natural()), u(vector_of(real))));
  env.declare(name("e"),
              typing::make_total_dict_type(u(typing::static_natural()), u(vector_of(integer))));
  env.declare(name("bad"), typing::make_total_dict_type(u(real), u(vector_of(real))));
  env.declare(name("x"), typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  env.declare(name("f"), real);
  return env;
}

// (d == e) && (d <= f) && ...: four nodes per level.
LRef dict_comparisons(std::int64_t nodes, LRef bottom) {
  LRef expr = std::move(bottom);
  for (std::int64_t i = 0; i < nodes / 4; ++i) {
    LRef next = i % 2 == 0 ? compare(ast::ComparisonOp::Eql, var("d"), var("e"))
                           : compare(ast::ComparisonOp::Leq, var("d"), var("f"));
    expr = conjunction(std::move(expr), std::move(next));
  }
  return expr;
}
LRef comparison_conjunction(std::int64_t nodes) {
  return dict_comparisons(nodes, compare(ast::ComparisonOp::Gt, var("e"), var("f")));
}
LRef incomparable_at_bottom(std::int64_t nodes) {
  return dict_comparisons(nodes, compare(ast::ComparisonOp::Eql, var("d"), var("bad")));
}

// (f + x + x + ... + x) <= f: two nodes per term.
LRef sum_compared(std::int64_t nodes) {
  LRef sum = var("f");
  for (std::int64_t i = 0; i < nodes / 2; ++i) {
    sum = e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                  std::move(sum), var("x")));
  }
  return compare(ast::ComparisonOp::Leq, std::move(sum), var("f"));
}

typing::TypingEnv no_declarations() { return {}; }

template <LRef (*Make)(std::int64_t), bool kFails, typing::TypingEnv (*Env)()>
void BM_Infer(benchmark::State& state) {
  const LRef expr = Make(state.range(0));
  for (auto _ : state) {
    typing::TypingEnv env = Env();
    auto result = typing::infer_type(env, expr);
    if (std::holds_alternative<typing::TypingError>(result) != kFails) {
      state.SkipWithError("unexpected typing outcome");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}

#define BQ_INFER_BENCH(make, fails, env) \
  BENCHMARK(BM_Infer<make, fails, env>)  \
      ->Name("infer/" #make)             \
      ->RangeMultiplier(10)              \
      ->Range(1000, 100000)              \
      ->Unit(benchmark::kMillisecond)    \
      ->Complexity()

BQ_INFER_BENCH(list_literal, false, no_declarations);
BQ_INFER_BENCH(applied_lambdas, false, no_declarations);
BQ_INFER_BENCH(map_filter_chain, false, no_declarations);
BQ_INFER_BENCH(unbound_at_bottom, true, no_declarations);
BQ_INFER_BENCH(comparison_conjunction, false, operand_env);
BQ_INFER_BENCH(sum_compared, false, operand_env);
BQ_INFER_BENCH(incomparable_at_bottom, true, operand_env);

}  // namespace
