// Benchmarks of the engine: creating an instance and declaring a vocabulary of about 200
// items (what every analysis does), and a saturating arithmetic rewrite workload.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/reader.h"

namespace {

// About 200 declarations: sorts, vector sorts, constructors with costs, functions with merges,
// relations, rule sets and a few rules, as a vocabulary of an expression language.
std::vector<eqsat::Command> vocabulary() {
  std::string text;
  const int sorts = 20;
  for (int s = 0; s < sorts; ++s) text += "(sort S" + std::to_string(s) + ")\n";
  for (int s = 0; s < 5; ++s)
    text += "(sort V" + std::to_string(s) + " (Vec S" + std::to_string(s) + "))\n";
  for (int c = 0; c < 140; ++c) {
    int out = c % sorts, a = (c * 7) % sorts, b = (c * 13) % sorts;
    text += "(constructor C" + std::to_string(c) + " (S" + std::to_string(a) + " S" +
            std::to_string(b) + " i64) S" + std::to_string(out) +
            (c % 3 == 0 ? " :cost " + std::to_string(c % 11) : std::string()) + ")\n";
  }
  for (int f = 0; f < 15; ++f)
    text += "(function f" + std::to_string(f) + " (S" + std::to_string(f) + ") i64 :merge (max old new))\n";
  for (int r = 0; r < 10; ++r)
    text += "(relation r" + std::to_string(r) + " (S" + std::to_string(r) + " S" + std::to_string(r + 1) + "))\n";
  for (int r = 0; r < 5; ++r) text += "(ruleset rs" + std::to_string(r) + ")\n";
  for (int r = 0; r < 5; ++r)
    text += "(rule ((= e (C" + std::to_string(r) + " a b n)) (= v (f" + std::to_string(r) +
            " e))) ((set (f" + std::to_string(r) + " e) (+ v n))) :ruleset rs" + std::to_string(r) + ")\n";
  auto commands = eqsat::parse_program(text);
  return commands ? std::move(*commands) : std::vector<eqsat::Command>{};
}

void BM_CreateInstanceWithVocabulary(benchmark::State& state) {
  const std::vector<eqsat::Command> commands = vocabulary();
  for (auto _ : state) {
    eqsat::EGraph g;
    for (const eqsat::Command& c : commands) {
      auto r = g.run_command(c);  // one program per command, as the vocabulary steps do
      if (!r) state.SkipWithError(r.error().display().c_str());
    }
    benchmark::DoNotOptimize(g);
  }
  state.counters["declarations"] = static_cast<double>(commands.size());
}
BENCHMARK(BM_CreateInstanceWithVocabulary)->Unit(benchmark::kMicrosecond);

void BM_CreateEmptyInstance(benchmark::State& state) {
  for (auto _ : state) {
    eqsat::EGraph g;
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_CreateEmptyInstance)->Unit(benchmark::kMicrosecond);

// Commutativity, associativity, distributivity-free folding over a sum of n leaves: the
// e-graph of all bracketings and orders saturates (2^n-ish classes).
std::string sum_program(int leaves) {
  std::string text =
      "(datatype Math (Num i64) (Var String) (Add Math Math) (Mul Math Math))\n"
      "(rewrite (Add a b) (Add b a))\n"
      "(rewrite (Add (Add a b) c) (Add a (Add b c)))\n"
      "(rewrite (Add a (Add b c)) (Add (Add a b) c))\n"
      "(rewrite (Add (Num a) (Num b)) (Num (+ a b)))\n"
      "(rewrite (Mul a (Num 1)) a)\n";
  std::string e = "(Var \"x0\")";
  for (int k = 1; k < leaves; ++k)
    e = "(Add " + e + (k % 2 ? " (Mul (Var \"x" + std::to_string(k) + "\") (Num 1))" : " (Num " + std::to_string(k) + ")") + ")";
  text += "(let e " + e + ")\n(run-schedule (saturate (run)))\n(extract e)\n";
  return text;
}

void BM_SaturateArithmetic(benchmark::State& state) {
  auto commands = eqsat::parse_program(sum_program(static_cast<int>(state.range(0))));
  size_t rows = 0;
  for (auto _ : state) {
    eqsat::EGraph g;
    auto r = g.run_program(*commands);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    rows = *g.table_size("Add");
  }
  state.counters["Add rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SaturateArithmetic)->Arg(5)->Arg(7)->Arg(9)->Unit(benchmark::kMillisecond);

// Transitive closure of a chain: many iterations, each with a small delta, where semi-naive
// matching pays off (argument 1 selects naive matching for comparison).
void BM_TransitiveClosure(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text =
      "(relation edge (i64 i64)) (relation path (i64 i64))"
      "(rule ((edge a b)) ((path a b)))"
      "(rule ((path a b) (edge b c)) ((path a c)))";
  for (int k = 0; k < n; ++k) text += "(edge " + std::to_string(k) + " " + std::to_string(k + 1) + ")";
  text += "(run-schedule (saturate (run)))";
  auto commands = eqsat::parse_program(text);
  for (auto _ : state) {
    eqsat::EGraph g;
    g.set_naive_matching(state.range(1) != 0);
    auto r = g.run_program(*commands);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    state.counters["path rows"] = static_cast<double>(*g.table_size("path"));
  }
}
BENCHMARK(BM_TransitiveClosure)->Args({200, 0})->Args({200, 1})->Args({600, 0})->Unit(benchmark::kMillisecond);

}  // namespace
