// Two tables of annotation runs compared over their first nodes, once a stretch that neither's
// runs divide: equal where every node's annotation is, whatever their runs.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "ast/typed_ext_runs.h"
#include "ast/type.h"

namespace bq::ast {
namespace {

using TT = Type<TypedPhase>;

TypedExt annotation(ScalarKind kind) {
  return WithType{Rc<TT>(TT(TT::Scalar{Stage::Static, kind})), {}};
}

// Runs as (first node, kind) pairs, the first from node 0.
TypedExtRuns runs_of(const std::vector<std::pair<std::size_t, ScalarKind>>& runs) {
  TypedExtRuns out;
  for (const auto& [first, kind] : runs) out.add_run(first, out.add_ext(annotation(kind)));
  return out;
}

TEST(TypedExtRuns, SameOverComparesEveryNodesAnnotation) {
  constexpr ScalarKind N = ScalarKind::Natural;
  constexpr ScalarKind F = ScalarKind::Float;
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, ScalarKind>> a, b;
    std::size_t count;
    bool same;
  };
  const std::vector<Case> cases = {
      {"one run each", {{0, F}}, {{0, F}}, 10, true},
      {"one run each, of other kinds", {{0, F}}, {{0, N}}, 10, false},
      {"runs divided elsewhere, alike node by node", {{0, F}, {4, F}}, {{0, F}, {7, F}}, 10, true},
      {"the same runs", {{0, N}, {3, F}}, {{0, N}, {3, F}}, 10, true},
      {"a run starting a node later", {{0, N}, {3, F}}, {{0, N}, {4, F}}, 10, false},
      {"a difference past the nodes compared", {{0, N}, {5, F}}, {{0, N}}, 5, true},
      {"a difference at the last node compared", {{0, N}, {4, F}}, {{0, N}}, 5, false},
      {"no node", {{0, N}}, {{0, F}}, 0, true},
  };
  for (const Case& c : cases) {
    const TypedExtRuns a = runs_of(c.a);
    const TypedExtRuns b = runs_of(c.b);
    EXPECT_EQ(a.same_over(b, c.count), c.same) << c.what;
    EXPECT_EQ(b.same_over(a, c.count), c.same) << c.what << " (the other way)";
  }
}

}  // namespace
}  // namespace bq::ast
