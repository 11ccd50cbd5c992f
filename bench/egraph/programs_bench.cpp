// The fixed costs of the rule programs: one stream optimisation against the creation of its
// instance with its rule sets (the target: at most 1.5 times), the creation of a detection
// instance with every rule program, and the conversion of an expression with k comprehensions
// into a table that already holds F facts (linear in k, independent of F), with comprehensions
// that the optimisation cannot change (no engine instance) and with ones it simplifies.

#include <benchmark/benchmark.h>

#include <memory>

#include "ast/build.h"
#include "egraph/programs/algebraic_rules.h"
#include "egraph/programs/bound_analysis.h"
#include "egraph/programs/constant_folding.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/shape_rules.h"
#include "egraph/programs/stream_optimization.h"
#include "egraph/programs/stream_rules.h"
#include "egraph/programs/typing_rules.h"
#include "egraph/tree/to_bq_expr.h"
#include "egraph/universe.h"
#include "typing/inference/typing.h"
#include "typing/type_terms.h"

namespace {

using namespace bq;
using namespace bq::egraph;
using PE = BQExpr<PlainExtension>;
using PC = Condition<PlainExtension>;

PE var_of(const char* name, std::uint64_t suffix, std::int64_t nonce) {
  return PE{PE::Var{Var{support::Symbol::intern(name), suffix, Nonce{nonce}}}};
}
PE fvar_of(const char* name) { return PE{PE::FVar{support::Symbol::intern(name)}}; }

// What build_stream_optimization does before it inserts anything.
void stream_instance_with_rules() {
  auto g = new_egraph_with_vocabulary();
  (void)g->run_program_text("(relation focus (Comprehension)) (relation concludes (Expr))");
  (void)build_typing_rules(*g);
  (void)declare_fact_relations(*g);
  (void)build_fact_propagation_rules(*g);
  (void)build_comprehension_rules(*g);
  (void)build_equate_vars_rules(*g);
  (void)build_remove_identical_rules(*g);
  (void)build_inline_trailing_assignments_rules(*g);
}

void BM_StreamInstanceWithRuleSets(benchmark::State& state) {
  for (auto _ : state) stream_instance_with_rules();
}
BENCHMARK(BM_StreamInstanceWithRuleSets)->Unit(benchmark::kMicrosecond);

// A comprehension over A with 1 to 3 conditions: a membership, a filter, a binding to inline.
Comprehension<PlainExtension> comprehension_of(int conditions) {
  const PE i = var_of("i", 0, 11), j = var_of("j", 0, 12);
  std::vector<PC> cs;
  cs.push_back(PC{PC::BelongTo{j, fvar_of("A"), ast::NoExt{}}});
  if (conditions >= 2)
    cs.push_back(
        PC{PC::SuchThat{PE{PE::Bin{j, MathBinOp::Geq, PE{PE::Scalar{F64WithFinF64Ops(1.0)}}}}}});
  if (conditions >= 3) cs.push_back(PC{PC::Let{i, PE{PE::Bin{j, MathBinOp::Mul, fvar_of("c")}}}});
  return {conditions >= 3 ? i : j, std::move(cs)};
}

void BM_StreamOptimization(benchmark::State& state) {
  const Comprehension<PlainExtension> c = comprehension_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(build_stream_optimization(c, {}));
}
BENCHMARK(BM_StreamOptimization)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_DetectionInstanceWithAllRulePrograms(benchmark::State& state) {
  for (auto _ : state) {
    auto g = new_egraph_with_vocabulary();
    (void)build_typing_rules(*g);
    (void)declare_fact_relations(*g);
    (void)build_fact_propagation_rules(*g);
    (void)g->run_program_text(
        "(relation non_zero (Expr)) (relation positive (Expr)) (relation negative (Expr))");
    (void)build_bound_analysis_rules(*g);
    (void)build_constant_folding_rules(*g);
    (void)build_basic_algebraic_rules(*g);
    (void)build_shape_computation_rules(*g);
  }
}
BENCHMARK(BM_DetectionInstanceWithAllRulePrograms)->Unit(benchmark::kMicrosecond);

// A tuple of k comprehensions sum(A.map(lambda i: i * c)), typed; with `nested` the map runs
// over A.map(lambda i: i * c) again, whose binding (a Let) the stream optimisation inlines.
typing::ExprRef tuple_of_comprehensions(int k, bool nested) {
  using LP = ast::LatexPhase;
  using L = ast::AstExpr<LP>;
  const auto ref = [](L node) { return ast::located_expr<LP>(std::move(node)); };
  const auto name = [&](const char* n) { return ref(L::FVar{support::Symbol::intern(n), {}}); };
  std::vector<ast::ExprRef<LP>> items;
  for (int n = 0; n < k; ++n) {
    auto pattern = ast::PatternRef<LP>(ast::located(ast::Pattern<LP>{ast::Pattern<LP>::BVar{
        0, ast::located(ast::IrrelevantName{support::Symbol::intern("i")}), {}}}));
    auto body = ref(ast::build::overloaded_binary_numeric(
        ast::located(ast::BinaryNumericOp::Mul), ref(L::BVar{ast::BoundVar{0, 0}, {}}), name("c")));
    auto source = name("A");
    if (nested)
      source = ref(ast::build::map(ref(ast::build::lam(pattern, std::nullopt, body)), source));
    auto mapped = ref(ast::build::map(ref(ast::build::lam(pattern, std::nullopt, body)), source));
    items.push_back(
        ref(ast::build::overloaded_numeric_fold(ast::located(ast::OverloadedFoldOp::Sum), mapped)));
  }
  typing::TypingEnv env;
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  typing::Shape shape{typing::DimSpec::of(typing::unlocated(typing::static_natural()))};
  env.declare(support::Symbol::intern("A"), typing::Type::Tensor{typing::make_tensor_spec(
                                                shape, typing::unlocated(static_float))});
  env.declare(support::Symbol::intern("c"), static_float);
  auto typed = typing::infer_type(env, ref(L::Tuple{std::move(items), {}}));
  return std::get<typing::ExprRef>(typed);
}

void BM_ConvertComprehensionsIntoASharedTable(benchmark::State& state) {
  const typing::ExprRef tree =
      tuple_of_comprehensions(static_cast<int>(state.range(0)), state.range(2) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto facts = std::make_unique<PlainTypingFacts>();
    for (int f = 0; f < state.range(1); ++f)
      facts->record(PE{PE::Scalar{F64WithFinF64Ops(f)}},
                    ast::Rc<typing::Type>(typing::static_natural()),
                    BQType<PlainExtension>{BQType<PlainExtension>::Bottom{}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(expression_to_bq_expr(tree->inner, conversion_env_new(), *facts));
    state.PauseTiming();
    facts.reset();  // the table's teardown is not the conversion's work
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConvertComprehensionsIntoASharedTable)
    ->ArgsProduct({{1, 4, 16}, {0, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
