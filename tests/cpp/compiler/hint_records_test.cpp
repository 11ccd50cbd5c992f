// The big-M records of detected hints checked against the compiled constraints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/hints/hint_records.h"
#include "ommx/linear_constraint.h"

namespace bq::compiler {
namespace {

using ommx::v1::Constraint;
using ommx::v1::Equality;
using ommx::v1::testing::linear;

TEST(HintRecords, BigMConstraintsMustTieEachVariableToABinaryOfTheSet) {
  const Equality le = Equality::LessThanOrEqualToZero;
  // Binaries 1, 2, 3 (at most one is 1); bounded variables 11, 12, 13.
  const std::vector<std::uint64_t> binaries = {1, 2, 3};
  const std::vector<std::uint64_t> variables = {11, 12, 13};
  auto tie = [&](std::uint64_t id, std::uint64_t v, std::uint64_t z) {
    return linear(id, le, {{v, 1}, {z, -5}}, 0);
  };
  struct Case {
    const char* what;
    std::vector<Constraint> constraints;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"y_k <= 5 z_k", {tie(20, 11, 1), tie(21, 12, 2), tie(22, 13, 3)}, true},
      {"in another order", {tie(20, 13, 3), tie(21, 11, 1), tie(22, 12, 2)}, true},
      {"a variable tied twice, to two binaries",
       {tie(20, 11, 1), tie(21, 11, 2), tie(22, 12, 2), tie(23, 13, 3)},
       true},
      {"two variables tied to one binary alone",
       {tie(20, 11, 1), tie(21, 12, 1), tie(22, 13, 3)},
       false},
      {"a variable tied to nothing", {tie(20, 11, 1), tie(21, 12, 2)}, false},
      {"a binary out of the set", {tie(20, 11, 1), tie(21, 12, 2), tie(22, 13, 4)}, false},
      {"a binary fixed to 0 left y <= 0",
       {tie(20, 11, 1), tie(21, 12, 2), linear(22, le, {{13, 1}}, 0)},
       false},
      {"y >= 5 z", {tie(20, 11, 1), tie(21, 12, 2), linear(22, le, {{13, -1}, {3, 5}}, 0)}, false},
      {"y <= 5 z + 1",
       {tie(20, 11, 1), tie(21, 12, 2), linear(22, le, {{13, 1}, {3, -5}}, -1)},
       false},
  };
  for (const Case& c : cases) {
    std::vector<Constraint> sorted = c.constraints;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    std::vector<std::uint64_t> big_m;
    for (const Constraint& k : c.constraints) big_m.push_back(k.id);
    CompiledConstraints compiled(sorted);
    EXPECT_EQ(big_m_ties_hold(compiled, binaries, variables, big_m), c.holds) << c.what;
  }
}

TEST(HintRecords, LookupsFindEveryIdInAnyOrder) {
  std::vector<Constraint> all;
  for (std::uint64_t id = 0; id < 100; id += 3)
    all.push_back(linear(id, Equality::EqualToZero, {}, 0));
  CompiledConstraints compiled(all);
  for (std::uint64_t id : {0, 3, 6, 99, 4, 96, 42, 42, 1, 0, 100, 57}) {
    const Constraint* c = compiled.find(id);
    EXPECT_EQ(c != nullptr, id % 3 == 0 && id < 100) << id;
    if (c) {
      EXPECT_EQ(c->id, id);
    }
  }
}

}  // namespace
}  // namespace bq::compiler
