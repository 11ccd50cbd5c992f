// The subtype comparison, equivalence, the join and the meet on generated types of about
// 10^2, 10^3 and 10^4 nodes (and 3*10^3, 3*10^4, to tell the growth of the work from the steps
// where the operands outgrow a cache or a chain outgrows the ordinary stack): balanced nested
// tuples, right-nested arrows, tensors of tensors and long literal sets. The first operand lies
// below the second (binary leaves against natural ones, a literal set against a larger one), so
// every operation walks both types completely. Each family should grow linearly: ten times the
// nodes, at most about ten times the time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ast/build.h"
#include "typing/subtyping.h"

namespace {

using bq::typing::Type;
using bq::typing::TypeRef;
namespace ast = bq::ast;
namespace typing = bq::typing;

TypeRef loc(Type type) { return typing::unlocated(std::move(type)); }

// A leaf of the given kind; the two operands differ only in their leaves.
Type leaf(ast::ScalarKind kind) { return typing::scalar(ast::Stage::Static, kind); }

// About `nodes` nodes: a balanced tree of pairs.
Type tuples(std::int64_t nodes, ast::ScalarKind kind) {
  if (nodes <= 1) return leaf(kind);
  const std::int64_t left = (nodes - 1) / 2;
  return Type::Tuple{{loc(tuples(left, kind)), loc(tuples(nodes - 1 - left, kind))}};
}

// natural -> (natural -> ... kind): a right-nested chain of about `nodes` nodes. The domains
// meet and the codomains join.
Type arrows(std::int64_t nodes, ast::ScalarKind kind) {
  Type type = leaf(kind);
  for (std::int64_t i = 2; i < nodes; i += 2)
    type = typing::make_arrow_type(loc(leaf(kind)), loc(std::move(type)));
  return type;
}

// Array[N; Array[N; ... kind]]: each level has one specified axis bounded by N.
Type tensors(std::int64_t nodes, ast::ScalarKind kind) {
  const typing::ExprRef bound = ast::located_expr<typing::Phase>(
      typing::Expr::FVar{bq::support::Symbol::intern("N"),
                         ast::WithType{ast::Rc<Type>(leaf(ast::ScalarKind::Natural)), {}}});
  Type type = leaf(kind);
  for (std::int64_t i = 2; i < nodes; i += 2) {
    std::vector<typing::DimSpec> shape{typing::DimSpec::of(loc(Type::RangeNat{bound}))};
    type = Type::Tensor{typing::TensorSpec{std::move(shape), loc(std::move(type))}};
  }
  return type;
}

// A literal set of `nodes` names; the second operand has one name more.
Type literals(std::int64_t nodes, bool larger) {
  std::vector<bq::support::Symbol> names;
  for (std::int64_t i = 0; i < nodes + (larger ? 1 : 0); ++i)
    names.push_back(bq::support::Symbol::intern("v" + std::to_string(i)));
  return Type::LiteralString{ast::located(ast::Variants(names))};
}

struct Operands {
  Type below;
  Type above;
};

Operands make(int family, std::int64_t nodes) {
  using K = ast::ScalarKind;
  switch (family) {
    case 0:
      return {tuples(nodes, K::Binary), tuples(nodes, K::Natural)};
    case 1:
      return {arrows(nodes, K::Binary), arrows(nodes, K::Natural)};
    case 2:
      return {tensors(nodes, K::Binary), tensors(nodes, K::Natural)};
    default:
      return {literals(nodes, false), literals(nodes, true)};
  }
}

const char* const kFamilies[] = {"tuples", "arrows", "tensors", "literals"};

void BM_CompareTypes(benchmark::State& state) {
  const Operands ops = make(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(typing::compare_types(ops.below, ops.above));
  state.SetLabel(kFamilies[state.range(0)]);
  state.SetComplexityN(state.range(1));
}

void BM_Join(benchmark::State& state) {
  const Operands ops = make(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(typing::join_types(ops.below, ops.above));
  state.SetLabel(kFamilies[state.range(0)]);
  state.SetComplexityN(state.range(1));
}

void BM_Meet(benchmark::State& state) {
  const Operands ops = make(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(typing::meet_types(ops.below, ops.above));
  state.SetLabel(kFamilies[state.range(0)]);
  state.SetComplexityN(state.range(1));
}

// The reference: one read-only walk over the larger operand (the dynamic test), which any
// operation on the type costs at least. Its time per node shows where the operands outgrow a
// cache; the operations above are measured against it.
void BM_Walk(benchmark::State& state) {
  const Operands ops = make(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(typing::type_is_dynamic(ops.above));
  state.SetLabel(kFamilies[state.range(0)]);
  state.SetComplexityN(state.range(1));
}

void BM_Equivalent(benchmark::State& state) {
  const Operands ops = make(static_cast<int>(state.range(0)), state.range(1));
  const Operands same = make(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(typing::types_equivalent(ops.above, same.above));
  state.SetLabel(kFamilies[state.range(0)]);
  state.SetComplexityN(state.range(1));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int family = 0; family < 4; ++family)
    for (std::int64_t nodes : {100, 1000, 3000, 10000, 30000}) b->Args({family, nodes});
}

BENCHMARK(BM_CompareTypes)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Equivalent)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Join)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Meet)->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
