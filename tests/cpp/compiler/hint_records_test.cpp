// The big-M records of detected hints checked against the compiled constraints.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiler/hints/hint_records.h"
#include "ommx/linear_constraint.h"

namespace bq::compiler {
namespace {

using ommx::v1::Constraint;
using ommx::v1::Equality;
using ommx::v1::testing::linear;

// Checks two things about compiled constraints: whether the big-M constraints of a hint tie its
// variables to its binaries, and whether an id leads to the right constraint. The constraints
// reach CompiledConstraints in two forms, as a vector of messages or as sources that derive each
// constraint from a pair of terms. The tie tests run tables of cases, most of them one change away
// from an accepted family, and compare the verdict of big_m_ties_hold with the expected one. The
// lookup tests compare each answer with one computed by plain arithmetic on the id.
TEST(HintRecords, BigMConstraintsMustTieEachVariableToABinaryOfTheSet) {
  const Equality le = Equality::LessThanOrEqualToZero;
  // Binaries 1, 2, 3 (at most one is 1); bounded variables 11, 12, 13.
  const std::vector<std::uint64_t> binaries = {1, 2, 3};
  const std::vector<std::uint64_t> variables = {11, 12, 13};
  // Builds v - 5 z <= 0. For example, tie(20, 11, 1) leaves variable 11 at most 5 when binary 1 is
  // 1, and at most 0 when it is 0.
  auto tie = [&](std::uint64_t id, std::uint64_t v, std::uint64_t z) {
    return linear(id, le, {{v, 1}, {z, -5}}, 0);
  };
  struct Case {
    const char* what;
    std::vector<Constraint> constraints;
    bool holds;
  };
  // The accepted cases give each of the three variables a binary of its own. With 11 and 12 both
  // on binary 1, setting that binary to 1 would free two variables at once, so the set is refused.
  // The last case is refused for its constant: y - 5 z - 1 <= 0 still lets y reach 1 when z is 0.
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
    // The compiled side gets its constraints in ascending id order, while big_m keeps the order in
    // which the case lists them.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    std::vector<std::uint64_t> big_m;
    for (const Constraint& k : c.constraints) big_m.push_back(k.id);
    CompiledConstraints compiled(sorted);
    EXPECT_EQ(big_m_ties_hold(compiled, binaries, variables, big_m), c.holds) << c.what;
  }
}

// Constraints held as pairs of terms, as a compiled family y[i] <= M z[i] holds them, with
// consecutive ids from `first_id` (or `id_step` apart); its pairs given in lists cut before the
// pairs `cuts` (ascending), as a family compiled in parts keeps them.
class PairSource final : public ommx::v1::ConstraintSource {
 public:
  // The terms come flat, two per constraint, so constraint k owns terms_[2k] and terms_[2k + 1].
  // Cuts count pairs, not terms, and must not exceed size(), because pair_terms() subtracts them
  // as unsigned numbers and slices the terms with them.
  PairSource(std::uint64_t first_id, Equality equality, std::vector<ommx::v1::LinearTerm> terms,
             std::vector<std::size_t> cuts = {}, std::uint64_t id_step = 1)
      : first_id_(first_id),
        equality_(equality),
        terms_(std::move(terms)),
        cuts_(std::move(cuts)),
        id_step_(id_step) {}
  std::size_t size() const override { return terms_.size() / 2; }
  // With first id 10 and step 3, position 2 has id 16.
  std::uint64_t id(std::size_t k) const override { return first_id_ + id_step_ * k; }
  Constraint message(std::size_t k) const override { return function_message(k); }
  // Built from the same two terms that linear_parts() and pair_terms() expose, with constant 0, so
  // the three views of constraint k agree.
  Constraint function_message(std::size_t k) const override {
    return linear(id(k), equality_,
                  {{terms_[2 * k].id, terms_[2 * k].coefficient},
                   {terms_[2 * k + 1].id, terms_[2 * k + 1].coefficient}},
                  0);
  }
  void write(ommx::WireWriter&, std::uint32_t, std::size_t, std::size_t) const override {}
  std::size_t encoded_size() const override { return 0; }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> variable_id_range() const override {
    return std::nullopt;
  }
  void variable_ids(std::size_t, std::vector<std::uint64_t>&) const override {}
  // The span points into terms_, so it is valid only while this source lives.
  std::optional<ommx::v1::LinearParts> linear_parts(std::size_t k) const override {
    return ommx::v1::LinearParts{equality_, std::span(terms_).subspan(2 * k, 2), 0.0};
  }
  // Cuts {0, 1, 4100} give an empty list, pair 0 alone, pairs 1 to 4099, and then the rest.
  // Without cuts there is a single list holding every pair.
  std::optional<PairTerms> pair_terms() const override {
    PairTerms pairs{equality_, {}};
    std::size_t begin = 0;
    for (std::size_t cut : cuts_) {
      // The factor 2 turns pair positions into term positions. A cut equal to begin yields an
      // empty list.
      pairs.lists.push_back(std::span(terms_).subspan(2 * begin, 2 * (cut - begin)));
      begin = cut;
    }
    // The tail is added after the loop even if it is empty, so there is always one list more than
    // there are cuts.
    pairs.lists.push_back(std::span(terms_).subspan(2 * begin));
    return pairs;
  }

 private:
  std::uint64_t first_id_;
  Equality equality_;
  std::vector<ommx::v1::LinearTerm> terms_;
  std::vector<std::size_t> cuts_;
  std::uint64_t id_step_;
};

TEST(HintRecords, BigMPairsOfASourceMustTieEachVariableToABinaryOfTheSet) {
  // Binaries 0 ... n - 1, variables 100 ... 100 + n - 1, constraints 50 ... 50 + n - 1: past
  // one part of the check, so the parts read at once.
  constexpr std::uint64_t n = 70000;
  using Terms = std::vector<ommx::v1::LinearTerm>;
  // Starts from the accepted family and lets `change` alter it. Binary k sits at index 2k and its
  // variable at 2k + 1, which is how the cases below address a single term.
  auto ties = [&](auto change) {
    Terms terms;  // ascending within each pair: the binary, then the variable
    for (std::uint64_t k = 0; k < n; ++k) {
      terms.push_back({k, -5.0});
      terms.push_back({100 + k, 1.0});
    }
    change(terms);
    return terms;
  };
  auto ids = [](std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t k = 0; k < count; ++k) out.push_back(first + k);
    return out;
  };
  struct Case {
    const char* what;
    Terms terms;
    Equality equality;
    std::vector<std::uint64_t> big_m;
    bool holds;
  };
  const Equality le = Equality::LessThanOrEqualToZero;
  // Changing pair 60000 to binary 60001 puts two variables on that binary and leaves 60000 without
  // one. Variable id 99 lies just below the set, which starts at 100, so variable 223 loses its
  // tie. The positive coefficient sits in the last pair, so a check that stopped early would miss
  // it.
  const std::vector<Case> cases = {
      {"y_k <= 5 z_k", ties([](Terms&) {}), le, ids(50, n), true},
      {"a variable tied to the next binary", ties([](Terms& t) { t[2 * 60000].id = 60001; }), le,
       ids(50, n), false},
      {"another variable", ties([](Terms& t) { t[2 * 123 + 1].id = 99; }), le, ids(50, n), false},
      {"a binary with a positive coefficient",
       ties([](Terms& t) { t[2 * 69999].coefficient = 5.0; }), le, ids(50, n), false},
      {"y_k == 5 z_k", ties([](Terms&) {}), Equality::EqualToZero, ids(50, n), false},
      {"a big-M id of no constraint", ties([](Terms&) {}), le,
       [&] {
         // Constraint ids end at 50 + n - 1 = 70049. The list leaves that one out and names 70050
         // instead, so its length still equals n.
         std::vector<std::uint64_t> big_m = ids(50, n - 1);
         big_m.push_back(50 + n);
         return big_m;
       }(),
       false},
  };
  const std::vector<std::uint64_t> binaries = ids(0, n);
  const std::vector<std::uint64_t> variables = ids(100, n);
  // One list; lists of a family's parts, a pair alone and an empty list among them, cut inside
  // the check's blocks and parts.
  const std::vector<std::vector<std::size_t>> cuts = {
      {}, {0, 1, 4100, 35000, 35000, 60000, 60001, 69999}};
  for (const Case& c : cases) {
    // The verdict must not depend on how the pairs are split. Cuts 60000 and 60001 isolate the
    // pair that the second case changes, and cut 69999 isolates the last pair.
    for (const std::vector<std::size_t>& cut : cuts) {
      const std::vector<std::shared_ptr<const ommx::v1::ConstraintSource>> sources = {
          std::make_shared<PairSource>(50, c.equality, c.terms, cut)};
      CompiledConstraints compiled({}, sources);
      EXPECT_EQ(big_m_ties_hold(compiled, binaries, variables, c.big_m), c.holds)
          << c.what << ", in " << cut.size() + 1 << " lists";
    }
  }
}

// Ids of two sources looked up in walks of every stride, forwards and back, from ids a source
// holds and from ids between them: each finds the position a plain search finds, whatever the
// lookup before it left behind.
TEST(HintRecords, SourceLookupsFindTheirPositionsAtAnyStride) {
  constexpr std::uint64_t n = 1000;
  std::vector<ommx::v1::LinearTerm> terms;
  for (std::uint64_t k = 0; k < n; ++k) {
    terms.push_back({k, -5.0});
    terms.push_back({n + k, 1.0});
  }
  const Equality le = Equality::LessThanOrEqualToZero;
  // Ids 10, 13, ..., then 5000 ... 5000 + n - 1.
  const std::vector<std::shared_ptr<const ommx::v1::ConstraintSource>> sources = {
      std::make_shared<PairSource>(10, le, terms, std::vector<std::size_t>{}, 3),
      std::make_shared<PairSource>(5000, le, terms)};
  // Id 16 is position 2 of the first source, while 11 falls between two of its ids. The lower
  // bound is tested first because the unsigned subtraction would wrap for smaller ids. The first
  // source ends at 3007, so 3010 gives position 1000 and is rejected.
  auto expected = [&](std::uint64_t id) -> std::optional<std::pair<std::size_t, std::size_t>> {
    if (id >= 10 && (id - 10) % 3 == 0 && (id - 10) / 3 < n) return std::pair{0, (id - 10) / 3};
    if (id >= 5000 && id < 5000 + n) return std::pair{1, id - 5000};
    return std::nullopt;
  };
  // Strides 3 and 6 keep a constant remainder against the first source's step, and the others
  // drift across its ids.
  for (std::uint64_t stride : {1, 2, 3, 5, 6, 64, 700}) {
    for (bool back : {false, true}) {
      // A fresh object per walk, so whatever a lookup leaves behind comes from the same stride and
      // direction.
      CompiledConstraints compiled({}, sources);
      for (std::uint64_t k = 0; k * stride < 6200; ++k) {
        // Forward walks start at 9, just below the first id. Backward walks start at 6200, past
        // the last id 5999, and stop at 1 or above because k * stride stays below 6200.
        const std::uint64_t id = back ? 6200 - k * stride : 9 + k * stride;
        const auto found = compiled.source_of(id);
        const auto want = expected(id);
        ASSERT_EQ(found.has_value(), want.has_value()) << stride << " " << back << " " << id;
        if (!found) continue;
        EXPECT_EQ(found->first, sources[want->first].get()) << stride << " " << id;
        EXPECT_EQ(found->second, want->second) << stride << " " << id;
      }
    }
  }
}

TEST(HintRecords, LookupsFindEveryIdInAnyOrder) {
  std::vector<Constraint> all;
  for (std::uint64_t id = 0; id < 100; id += 3)
    all.push_back(linear(id, Equality::EqualToZero, {}, 0));
  CompiledConstraints compiled(all);
  // The queries jump back and forth, repeat 42 at once and 0 later, and include 4 and 1, which lie
  // between ids, and 100, which lies past the last id 99.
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
