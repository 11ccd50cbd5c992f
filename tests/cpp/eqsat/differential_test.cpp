// Semi-naive matching against naive matching on generated programs: joins of two and three
// atoms with repeated variables, constructors whose classes merge while the rules run, a
// global whose class merges, functions with merges, and vectors and sets of classes that
// merge (as constructor inputs and function outputs), all run to saturation under both
// modes. (Deleting actions are left out: naive matching fires old matches again, so it may
// recreate what a rule deleted.)

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "eqsat/egraph.h"

namespace {

std::string generated_program(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::string p =
      "(sort T) (sort Ts (Vec T)) (sort TSet (Set T))"
      "(constructor K (i64) T) (constructor F (T) T) (constructor G (T T) T)"
      "(constructor L (Ts) T)"
      "(relation edge (i64 i64)) (relation reach (i64 i64)) (relation tagged (T))"
      "(function score (T) i64 :merge (max old new))"
      "(function members (T) TSet :merge (set-union old new))"
      "(rule ((edge a b)) ((reach a b)))"
      "(K 0) (K 1) (let g (K 2))";
  // Rules drawn from a fixed menu, so that every program saturates.
  const char* menu[] = {
      "(rule ((reach a b) (edge b c)) ((reach a c)))",
      "(rule ((reach a b) (reach b a)) ((union (K a) (K b))))",
      "(rule ((= x (K n)) (edge n m)) ((union (F x) (F (K m)))))",
      "(rule ((= x (G a b)) (= a b)) ((tagged x)))",
      "(rule ((= x (F y)) (tagged y)) ((tagged x)))",
      "(rule ((= x (K n))) ((set (score x) n)))",
      "(rule ((= x (F y)) (= s (score y)) (< s 50)) ((set (score x) (+ s 1))))",
      "(rule ((= x (G a b)) (!= a b) (= s (score a))) ((set (score x) s)))",
      "(rewrite (G a b) (G b a))",
      "(rule ((edge a b) (edge b a) (edge a a)) ((union (K a) (G (K b) (K a)))))",
      "(rule ((= x (F g))) ((tagged x)))",
      "(rule ((reach a b) (< a b)) ((union g (K a))))",
      "(rule ((= x (F y))) ((L (vec-of x y))))",
      "(rule ((= l (L v)) (= b (vec-get v 1)) (tagged b)) ((union l (vec-get v 0))))",
      "(rule ((= x (G a b))) ((set (members x) (set-of a b))))",
      "(rule ((= s (members x)) (set-contains s x)) ((tagged x)))",
      "(rule ((= s (members x)) (= 1 (set-length s))) ((set (score x) 7)))",
  };
  for (const char* rule : menu)
    if (pick(3) != 0) p += rule;
  const int nodes = 6 + pick(6);
  const int edges = 4 + pick(12);
  for (int e = 0; e < edges; ++e)
    p += "(edge " + std::to_string(pick(nodes)) + " " + std::to_string(pick(nodes)) + ")";
  for (int t = 0; t < 6; ++t) {
    std::string a = "(K " + std::to_string(pick(nodes)) + ")";
    std::string b = "(K " + std::to_string(pick(nodes)) + ")";
    switch (pick(3)) {
      case 0:
        p += "(F " + a + ")";
        break;
      case 1:
        p += "(G " + a + " " + b + ")";
        break;
      default:
        p += "(F (G " + a + " " + a + "))";
        break;
    }
  }
  p += "(run-schedule (saturate (run)))";
  return p;
}

TEST(Differential, SemiNaiveAgreesWithNaiveOnGeneratedPrograms) {
  const char* tables[] = {"reach", "tagged", "score", "members", "K", "F", "G", "L"};
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string program = generated_program(seed);
    eqsat::EGraph semi, naive;
    naive.set_naive_matching(true);
    auto a = semi.run_program_text(program);
    auto b = naive.run_program_text(program);
    ASSERT_EQ(a.has_value(), b.has_value()) << program;
    if (!a) {
      EXPECT_EQ(a.error().display(), b.error().display()) << program;
      continue;
    }
    for (const char* t : tables)
      EXPECT_EQ(semi.table_size(t), naive.table_size(t)) << t << " in " << program;
    EXPECT_EQ(semi.class_count(), naive.class_count()) << program;
    EXPECT_EQ(semi.find_invariant_violation(), std::nullopt) << program;
    EXPECT_EQ(naive.find_invariant_violation(), std::nullopt) << program;
  }
}

}  // namespace
