// Benchmarks of the engine: creating an instance and declaring a vocabulary of about 200
// items (what every analysis does), saturating rewrite workloads, extraction, and rebuilding
// tables whose entries hold containers of e-classes.

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/extension.h"
#include "eqsat/reader.h"

namespace {

// Hands freed memory back before the next timed region, so that the allocator's deferred
// consolidation of a dropped instance is not charged to the next measurement.
void settle_allocator() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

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
    text += "(function f" + std::to_string(f) + " (S" + std::to_string(f) +
            ") i64 :merge (max old new))\n";
  for (int r = 0; r < 10; ++r)
    text += "(relation r" + std::to_string(r) + " (S" + std::to_string(r) + " S" +
            std::to_string(r + 1) + "))\n";
  for (int r = 0; r < 5; ++r) text += "(ruleset rs" + std::to_string(r) + ")\n";
  for (int r = 0; r < 5; ++r)
    text += "(rule ((= e (C" + std::to_string(r) + " a b n)) (= v (f" + std::to_string(r) +
            " e))) ((set (f" + std::to_string(r) + " e) (+ v n))) :ruleset rs" + std::to_string(r) +
            ")\n";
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

// As above, on an extended instance that first registers a base sort with 42 primitives,
// and with one rule per constructor of one sort that fills a relation over it (as the
// universe relations of a vocabulary do).
void BM_CreateExtendedInstanceWithBaseSortAndVocabulary(benchmark::State& state) {
  std::vector<eqsat::Command> commands = vocabulary();
  std::string rules = "(relation universe_S0 (S0))";
  for (int c = 0; c < 140; ++c)
    if (c % 20 == 0 || c < 25)
      rules += "(rule ((= t (C" + std::to_string(c) + " ?_x0 ?_x1 ?_x2))) ((universe_S" +
               std::to_string(c % 20) + " t)) :ruleset rs0)";
  for (int s = 1; s < 20; ++s)
    rules = "(relation universe_S" + std::to_string(s) + " (S" + std::to_string(s) + "))" + rules;
  auto more = eqsat::parse_program(rules);
  if (more) commands.insert(commands.end(), more->begin(), more->end());
  const char* names[] = {"f64_with_fin_f64_ops",
                         "f64_of_fin_ops",
                         "+",
                         "-",
                         "*",
                         "/",
                         "%",
                         "^",
                         "neg",
                         "abs",
                         "min",
                         "max",
                         "<",
                         "<=",
                         ">",
                         ">=",
                         "neq",
                         "bool-=",
                         "bool-<",
                         "bool-<=",
                         "bool->",
                         "bool->=",
                         "finite",
                         "sin",
                         "cos",
                         "tan",
                         "asin",
                         "acos",
                         "atan",
                         "sinh",
                         "cosh",
                         "tanh",
                         "asinh",
                         "acosh",
                         "atanh",
                         "exp",
                         "ln",
                         "log2",
                         "log10",
                         "sqrt",
                         "ceil",
                         "floor"};
  eqsat::BaseSortSpec spec;
  spec.name = "Fin";
  spec.value_type = "FiniteFloat";
  spec.register_primitives = [&names](eqsat::EGraph& g, eqsat::SortId fin) {
    eqsat::SortId f64 = *g.sort_by_value_type("f64");
    for (size_t k = 0; k < std::size(names); ++k) {
      std::vector<eqsat::SortId> inputs =
          k == 0 ? std::vector<eqsat::SortId>{f64} : std::vector<eqsat::SortId>{fin, fin};
      eqsat::SortId output = k == 1 ? f64 : fin;
      (void)g.add_primitive({names[k], inputs, output,
                             [](eqsat::EGraph&, const uint64_t* a,
                                size_t) -> std::optional<uint64_t> { return a[0]; }});
    }
  };
  for (auto _ : state) {
    eqsat::EGraph g = eqsat::EGraph::extended();
    if (!g.sort_by_name("Fin")) {
      auto s = g.add_base_sort(spec);
      if (!s) state.SkipWithError(s.error().display().c_str());
    }
    for (const eqsat::Command& c : commands) {
      auto r = g.run_command(c);
      if (!r) state.SkipWithError(r.error().display().c_str());
    }
    benchmark::DoNotOptimize(g);
  }
  state.counters["declarations"] = static_cast<double>(commands.size() + std::size(names));
}
BENCHMARK(BM_CreateExtendedInstanceWithBaseSortAndVocabulary)->Unit(benchmark::kMicrosecond);

void BM_CreateEmptyInstance(benchmark::State& state) {
  for (auto _ : state) {
    eqsat::EGraph g;
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_CreateEmptyInstance)->Unit(benchmark::kMicrosecond);

// Declaring one rule of a common shape, a node of a three-input constructor marking its class
// in a relation: the engine's part only (the command is built once); per rule.
void BM_DeclareRule(benchmark::State& state) {
  const int rules = 100;
  auto declarations = eqsat::parse_program(
      "(datatype Expr (Leaf i64) (Bin Expr Expr Expr)) (relation universe_Expr (Expr))"
      "(ruleset universe)");
  auto rule = eqsat::parse_program(
      "(rule ((= t (Bin ?_x0 ?_x1 ?_x2))) ((universe_Expr t)) :ruleset universe :name \"r\")");
  if (!declarations || !rule) state.SkipWithError("parse");
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<eqsat::EGraph>();
    if (!g->run_program(*declarations)) state.SkipWithError("declarations");
    state.ResumeTiming();
    for (int i = 0; i < rules; ++i) benchmark::DoNotOptimize(g->run_command(rule->front()));
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rules);
}
BENCHMARK(BM_DeclareRule)->Unit(benchmark::kMicrosecond);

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
    e = "(Add " + e +
        (k % 2 ? " (Mul (Var \"x" + std::to_string(k) + "\") (Num 1))"
               : " (Num " + std::to_string(k) + ")") +
        ")";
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
  for (int k = 0; k < n; ++k)
    text += "(edge " + std::to_string(k) + " " + std::to_string(k + 1) + ")";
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
BENCHMARK(BM_TransitiveClosure)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({600, 0})
    ->Unit(benchmark::kMillisecond);

// Extraction from the saturated arithmetic e-graph: the first extraction prices every class;
// later extractions of other values of an unchanged database reuse those prices.
void BM_ExtractAfterSaturation(benchmark::State& state) {
  std::string text = sum_program(static_cast<int>(state.range(0)));
  text.resize(text.rfind("(extract e)"));
  auto commands = eqsat::parse_program(text);
  auto extract = eqsat::parse_program("(extract e)");
  size_t classes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<eqsat::EGraph>();
    auto r = g->run_program(*commands);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    classes = g->class_count();
    state.ResumeTiming();
    auto x = g->run_program(*extract);
    if (!x) state.SkipWithError(x.error().display().c_str());
    benchmark::DoNotOptimize(x);
    state.PauseTiming();
    g.reset();
    settle_allocator();
    state.ResumeTiming();
  }
  state.counters["classes"] = static_cast<double>(classes);
}
BENCHMARK(BM_ExtractAfterSaturation)->Arg(7)->Arg(9)->Unit(benchmark::kMillisecond);

// Many extractions from one unchanged database: n small terms, each rewritten once, extracted
// one after the other (the prices of the first extraction serve the others).
void BM_ExtractManyValues(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  eqsat::EGraph g;
  if (!g.run_program_text("(datatype N (Leaf i64) (S N) (T N :cost 5)) (rewrite (S x) (T x))"))
    return;
  std::vector<eqsat::TypedValue> values;
  for (int k = 0; k < n; ++k) {
    auto v = g.eval_expr(eqsat::call(
        "S", {eqsat::call("S", {eqsat::call("S", {eqsat::call("Leaf", {eqsat::int_lit(k)})})})}));
    if (!v) return;
    values.push_back(*v);
  }
  if (!g.run_program_text("(run 1)")) return;
  for (auto _ : state) {
    for (const eqsat::TypedValue& v : values) {
      auto x = g.extract_value(v);
      if (!x) state.SkipWithError(x.error().display().c_str());
      benchmark::DoNotOptimize(x);
    }
  }
  state.counters["extractions"] = static_cast<double>(n);
}
BENCHMARK(BM_ExtractManyValues)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// n entries each holding a vector of four e-classes (and a set of two), then 500 separate
// union commands, each followed by its own rebuild, that merge leaves of a few entries only.
// The cost of a rebuild should follow the entries that hold a merged class, not n.
void BM_RebuildContainersOfClasses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string setup =
      "(sort T) (sort Ts (Vec T)) (sort TSet (Set T))"
      "(constructor Leaf (i64) T) (constructor L (Ts) T) (constructor G (TSet) T)";
  for (int k = 0; k < n; ++k) {
    std::string a = "(Leaf " + std::to_string(4 * k) + ")",
                b = "(Leaf " + std::to_string(4 * k + 1) + ")",
                c = "(Leaf " + std::to_string(4 * k + 2) + ")",
                d = "(Leaf " + std::to_string(4 * k + 3) + ")";
    setup += "(L (vec-of " + a + " " + b + " " + c + " " + d + "))(G (set-of " + a + " " + d + "))";
  }
  auto setup_commands = eqsat::parse_program(setup);
  std::string unions;
  for (int k = 0; k < 500; ++k) {
    int e = (k * 7919) % n;
    unions +=
        "(union (Leaf " + std::to_string(4 * e) + ") (Leaf " + std::to_string(4 * e + 3) + "))";
  }
  auto union_commands = eqsat::parse_program(unions);
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<eqsat::EGraph>();
    auto r = g->run_program(*setup_commands);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    state.ResumeTiming();
    auto u = g->run_program(*union_commands);
    if (!u) state.SkipWithError(u.error().display().c_str());
    state.PauseTiming();
    g.reset();
    settle_allocator();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(2 * n);
}
BENCHMARK(BM_RebuildContainersOfClasses)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond);

// Saturation where every rule application merges classes that sit inside vectors: pairs of
// leaves are declared equal through a relation, and lists over them follow.
void BM_SaturateWithVectorsOfClasses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text =
      "(sort T) (sort Ts (Vec T))"
      "(constructor Leaf (i64) T) (constructor L (Ts) T)"
      "(relation same (i64 i64))"
      "(rule ((same a b)) ((union (Leaf a) (Leaf b))))";
  for (int k = 0; k < n; ++k) {
    text += "(L (vec-of (Leaf " + std::to_string(k) + ") (Leaf " + std::to_string(k + 1) + ")))";
    if (k % 2 == 0) text += "(same " + std::to_string(k) + " " + std::to_string(k + 2) + ")";
  }
  text += "(run-schedule (saturate (run)))";
  auto commands = eqsat::parse_program(text);
  size_t rows = 0;
  for (auto _ : state) {
    eqsat::EGraph g;
    auto r = g.run_program(*commands);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    rows = *g.table_size("L");
  }
  state.counters["L rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SaturateWithVectorsOfClasses)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
