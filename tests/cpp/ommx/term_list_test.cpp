#include "ommx/term_list.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ommx/function.h"
#include "reference_terms.h"
#include "special_floats.h"

namespace bq::ommx {
namespace {

using testing::kInf;
using testing::kNan;
constexpr double kMax = std::numeric_limits<double>::max();

struct Add {
  VariableId id;
  double c;
  bool ok = true;
};

TEST(TermList, SequencesMatchSequentialAccumulation) {
  struct Case {
    const char* name;
    std::vector<Add> adds;
  };
  const std::vector<Case> cases = {
      {"ascending distinct", {{1, 1.0}, {2, 2.0}, {3, 3.0}}},
      {"descending distinct", {{9, 1.0}, {5, 2.0}, {0, 3.0}}},
      {"repeats interleaved", {{2, 0.1}, {1, 1.0}, {2, 0.2}, {1, -0.5}, {2, 0.3}}},
      // 0.1 + 0.2 + 0.3 and 0.3 + 0.2 + 0.1 differ in the last bit: order must be kept.
      {"order of a key's adds", {{4, 0.3}, {4, 0.2}, {4, 0.1}, {5, 0.1}, {5, 0.2}, {5, 0.3}}},
      // Two ascending runs merge without a sort; a key's adds keep their order across them.
      {"two sorted runs sharing keys",
       {{1, 0.3}, {3, 0.1}, {5, 1.0}, {1, 0.2}, {3, 0.2}, {4, 1.0}, {5, -1.0}}},
      {"a sorted run then a smaller key", {{5, 1.0}, {6, 1.0}, {7, 1.0}, {2, 1.0}}},
      {"three runs", {{4, 1.0}, {5, 1.0}, {1, 1.0}, {2, 1.0}, {0, 1.0}, {4, 0.5}}},
      {"cancellation to zero", {{3, 2.5}, {3, -2.5}}},
      {"cancellation then re-creation", {{3, 2.5}, {1, 1.0}, {3, -2.5}, {3, 0.1}, {3, 0.2}}},
      {"cancellation of the id zero", {{0, 1.0}, {0, -1.0}, {1, 1.0}}},
      {"zero adds store nothing", {{7, 0.0}, {7, -0.0}, {8, 1.0}}},
      {"tiny and huge", {{1, 1e-300}, {1, 1e300}, {1, -1e300}, {2, 5e-324}}},
      {"NaN refused", {{1, 1.0}, {1, kNan, false}, {1, 2.0}}},
      {"infinity refused", {{1, 1.0}, {2, kInf, false}, {2, -kInf, false}}},
      {"overflow refused at its add", {{4, kMax}, {4, kMax, false}, {5, 1.0}, {4, -kMax}}},
      {"negative overflow", {{1, -kMax}, {2, 1.0}, {1, -kMax / 2, false}, {1, 1.0}}},
      {"near overflow still sums", {{1, kMax / 2}, {1, kMax / 4}, {2, kMax}, {1, kMax / 8}}},
      {"overflow after many adds",
       {{1, 1.0}, {2, 1.0}, {3, kMax}, {2, 1.0}, {3, kMax / 2, false}, {3, -kMax}, {3, 1.0}}},
  };
  for (const auto& c : cases) {
    // Read after every add, or only at the end, or take the leading ascending terms over as
    // they are: none of it may change the outcome.
    for (int mode : {0, 1, 2}) {
      const bool read_each = mode == 1;
      TermList<VariableId> list;
      ReferenceTerms<VariableId> reference;
      std::size_t first = 0;
      if (mode == 2) {
        std::vector<std::pair<VariableId, double>> sorted;
        for (; first < c.adds.size(); ++first) {
          const Add& add = c.adds[first];
          if (!add.ok || add.c == 0.0 || !std::isfinite(add.c) ||
              (!sorted.empty() && add.id <= sorted.back().first))
            break;
          sorted.emplace_back(add.id, add.c);
          ASSERT_TRUE(reference.add(add.id, add.c));
        }
        list.adopt_sorted(std::move(sorted));
      }
      for (std::size_t i = first; i < c.adds.size(); ++i) {
        const auto [id, coefficient, ok] = c.adds[i];
        const std::string context = std::string(c.name) + " add " + std::to_string(i);
        const auto got = list.add(id, coefficient);
        const auto want = reference.add(id, coefficient);
        EXPECT_EQ(got.has_value(), ok) << context;
        ASSERT_EQ(got.has_value(), want.has_value()) << context;
        if (!got) {
          EXPECT_EQ(got.error(), want.error()) << context;
        }
        if (read_each) expect_same(list.sorted(), reference, context);
      }
      expect_same(list.sorted(), reference, c.name);
    }
  }
}

TEST(TermList, RefusedOverflowLeavesTermsUnchanged) {
  for (std::size_t n : {1u, 2u, 10u, 1000u}) {
    TermList<VariableId> list;
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(list.add(i, 1.5));
    ASSERT_TRUE(list.add(n, kMax));
    const auto before = list.sorted();
    const std::vector<std::pair<VariableId, double>> kept(before.begin(), before.end());
    const auto refused = list.add(n, kMax);
    ASSERT_FALSE(refused) << n;
    EXPECT_EQ(refused.error(), CoefficientError::Infinite);
    const auto after = list.sorted();
    const std::vector<std::pair<VariableId, double>> now(after.begin(), after.end());
    EXPECT_EQ(now, kept) << n;
    // The list stays usable.
    ASSERT_TRUE(list.add(n, -kMax));
    EXPECT_FALSE(list.sorted().contains(n));
  }
}

// Random sequences: ids from a small range so keys repeat, coefficients that cancel exactly,
// and magnitudes near the largest float so that the checked path runs too.
TEST(TermList, RandomSequencesMatchTheReference) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    std::mt19937_64 rng(seed);
    const bool huge = seed % 3 == 0;
    const std::size_t keys = seed % 2 == 0 ? 50 : 5000;
    TermList<VariableId> list(seed % 4 == 0 ? 0 : 1000);
    ReferenceTerms<VariableId> reference;
    std::vector<Add> recent;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::size_t i = 0; i < 40000; ++i) {
      // Wide ids (several radix digits) in some runs; they repeat all the same.
      const VariableId id = (rng() % keys) * (seed % 5 == 0 ? 0x100000001ull : 1);
      double c = unit(rng) * (huge ? kMax / 3 : std::ldexp(1.0, static_cast<int>(rng() % 60) - 30));
      if (!recent.empty() && rng() % 5 == 0) {
        const Add& back = recent[rng() % recent.size()];
        c = -back.c;  // an exact cancellation when nothing was added to that key since
        const std::string context = "seed " + std::to_string(seed) + " add " + std::to_string(i);
        const auto got = list.add(back.id, c);
        const auto want = reference.add(back.id, c);
        ASSERT_EQ(got.has_value(), want.has_value()) << context;
      } else {
        const std::string context = "seed " + std::to_string(seed) + " add " + std::to_string(i);
        const auto got = list.add(id, c);
        const auto want = reference.add(id, c);
        ASSERT_EQ(got.has_value(), want.has_value()) << context;
        recent.push_back({id, c});
        if (recent.size() > 8) recent.erase(recent.begin());
      }
      // Some runs read only at the end: one long log is merged at once.
      if (seed % 4 != 1 && rng() % 3000 == 0)
        expect_same(list.sorted(), reference, "seed " + std::to_string(seed));
    }
    expect_same(list.sorted(), reference, "seed " + std::to_string(seed));
  }
}

// Logs of megabytes, whose room is faulted in ahead of the adds a stretch at a time: grown from
// nothing, in room reserved for more adds than come or made when the list was, and read (merged,
// which may move the entries to another buffer and shrink them) between adds.
TEST(TermList, LogsOfMegabytesKeepEveryAdd) {
  struct Case {
    std::size_t made;      // room the list is made with
    std::size_t reserved;  // room asked for after it
    std::size_t read_every;
  };
  for (const Case c :
       {Case{0, 0, 0}, Case{0, 500000, 0}, Case{150000, 0, 70001}, Case{0, 0, 50003}}) {
    const std::string context = "made " + std::to_string(c.made) + ", reserved " +
                                std::to_string(c.reserved) + ", read every " +
                                std::to_string(c.read_every);
    std::mt19937_64 rng(7);
    TermList<VariableId> list(c.made);
    if (c.reserved != 0) list.reserve_more(c.reserved);
    ReferenceTerms<VariableId> reference;
    for (std::size_t i = 0; i < 200000; ++i) {
      // Ids that spread (merged by buckets) and repeat (merged through a table) by turns.
      const VariableId id = i % 3 == 0 ? rng() % 5000 : rng() % (std::uint64_t{1} << 40);
      const double c_i = static_cast<double>(rng() % 1000) - 499.5;
      ASSERT_TRUE(list.add(id, c_i)) << context;
      ASSERT_TRUE(reference.add(id, c_i)) << context;
      if (c.read_every != 0 && i % c.read_every == 0)
        expect_same(list.sorted(), reference, context);
    }
    expect_same(list.sorted(), reference, context);
  }
}

// Negations between adds, in logs short and long (past the room faulted in ahead, and read
// while negated, which merges the log turned round): an add after an odd number of negations
// lands with its sign turned, as the reference adds it.
TEST(TermList, NegationsBetweenAddsMatchTheReference) {
  for (const std::size_t adds : {40u, 200000u}) {
    for (const bool huge : {false, true}) {
      const std::string context =
          std::to_string(adds) + " adds" + (huge ? ", near the largest float" : "");
      std::mt19937_64 rng(adds + huge);
      TermList<VariableId> list;
      ReferenceTerms<VariableId> reference;
      double sign = 1.0;
      for (std::size_t i = 0; i < adds; ++i) {
        if (rng() % 7 == 0) {
          list.negate();
          sign = -sign;
        }
        if (rng() % 5000 == 0) (void)list.sorted();
        const VariableId id = rng() % 64;
        const double c = (static_cast<double>(rng() % 1000) - 499.5) * (huge ? kMax / 1e4 : 1.0);
        const auto got = list.add(id, c);
        const auto want = reference.add(id, sign * c);
        ASSERT_EQ(got.has_value(), want.has_value()) << context << " add " << i;
      }
      if (sign < 0) list.negate();
      expect_same(list.sorted(), reference, context);
    }
  }
}

TEST(TermList, PairsAccumulateLikeIds) {
  TermList<VariablePair> list;
  ReferenceTerms<VariablePair> reference;
  const std::vector<std::pair<VariablePair, double>> adds = {
      {{2, 5}, 1.5}, {{1, 1}, 0.1},  {{2, 5}, -1.5}, {{0, 9}, 2.0}, {{1, 1}, 0.2},
      {{2, 5}, 3.0}, {{0, 9}, kMax}, {{0, 9}, kMax}, {{1, 2}, 1.0}};
  for (const auto& [pair, c] : adds) {
    const auto got = list.add(pair, c);
    ASSERT_EQ(got.has_value(), reference.add(pair, c).has_value());
  }
  expect_same(list.sorted(), reference, "pairs");
}

// Ids of a few dozen variables (their pairs folded through a table of the keys), spread far
// apart, or the edges of a graph over thousands of variables (both sorted, the graph's by the
// top digit of the pairs as words); read at the end only, or now and then (a merged part, then
// a new log); with exact cancellations.
// The id facts a merge recorded, if it did, are those of the merged pairs (a key whose sum
// cancelled to 0 counts for nothing). Returns whether it recorded them.
bool expect_id_facts_of_merged(const TermList<VariablePair>& list, const std::string& context) {
  const auto facts = list.id_facts();
  if (!facts) return false;
  PairIdFacts expected;
  for (const auto& [pair, value] : list.sorted()) expected.take(pair);
  EXPECT_TRUE(*facts == expected) << context;
  return true;
}

TEST(TermList, LongRandomLogsOfPairsMergeInOrder) {
  enum class Spread : std::uint8_t { Dense, Wide, Graph };
  for (const Spread spread : {Spread::Dense, Spread::Wide, Spread::Graph}) {
    for (const bool read_between : {false, true}) {
      const bool wide = spread == Spread::Wide;
      const VariableId ids = spread == Spread::Graph ? 5000 : 40;
      const std::string context = std::string(spread == Spread::Dense ? "dense"
                                              : wide                  ? "wide"
                                                                      : "graph") +
                                  (read_between ? ", read between" : ", read at the end");
      std::mt19937_64 rng(5);
      std::uniform_real_distribution<double> unit(-1.0, 1.0);
      TermList<VariablePair> list;
      ReferenceTerms<VariablePair> reference;
      for (int i = 0; i < 30000; ++i) {
        const VariableId a = rng() % ids;
        const VariableId b = (rng() % ids) << (wide && rng() % 2 == 0 ? 33 : 0);
        const double c = unit(rng);
        const VariablePair pair = VariablePair::of(a, b);
        ASSERT_TRUE(list.add(pair, c));
        ASSERT_TRUE(reference.add(pair, c));
        if (rng() % 7 == 0) {
          ASSERT_TRUE(list.add(pair, -c));  // cancels, unless the key had other adds
          ASSERT_TRUE(reference.add(pair, -c));
        }
        if (read_between && rng() % 4000 == 0) expect_same(list.sorted(), reference, context);
      }
      expect_same(list.sorted(), reference, context);
      // Pairs that spread, read once, are merged by their top digit, which records the facts.
      EXPECT_EQ(expect_id_facts_of_merged(list, context), spread != Spread::Dense && !read_between)
          << context;
    }
  }
}

// Long logs of pairs read once, whose ids sit at the edges of how the merge buckets them: the
// top digit taken from the counts of the low ids (low ids of exactly a digit's bits or more,
// below 2^16), or counted from the pairs (narrower low ids, low ids from 2^16, ids past 2^32 on
// both sides, which no longer fit one word); one key added thousands of times among the rest;
// pairs written both ways round; exact cancellations.
TEST(TermList, LongLogsOfPairsAtTheBucketingEdges) {
  struct Case {
    const char* name;
    VariableId low_first, low_span, high_first, high_span;
  };
  int recorded = 0;
  constexpr VariableId k16 = VariableId{1} << 16;
  constexpr VariableId k32 = VariableId{1} << 32;
  const std::vector<Case> cases = {
      {"low ids of a digit's bits exactly", 1024, 1024, 0, 1 << 20},
      {"low ids narrower than a digit", 0, 1000, 0, 1 << 20},
      {"low ids up to the last counted one", k16 - 3000, 3000, k16, 5000},
      {"low ids from the first uncounted one", k16 - 3000, 3001, k16, 5000},
      {"high ids past 2^32", 0, 5000, k32 - 2000, 4000},
      {"both ids past 2^32", k32, 3000, k32 << 1, 3000},
  };
  for (const auto& c : cases) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    TermList<VariablePair> list;
    list.reserve_more(40000);
    ReferenceTerms<VariablePair> reference;
    const auto add = [&](VariablePair pair, double value) {
      ASSERT_TRUE(list.add(pair, value)) << c.name;
      ASSERT_TRUE(reference.add(pair, value)) << c.name;
    };
    const VariablePair repeated{c.low_first, c.high_first + c.high_span - 1};
    for (int i = 0; i < 30000; ++i) {
      const VariableId a = c.low_first + rng() % c.low_span;
      const VariableId b = c.high_first + rng() % c.high_span;
      const double value = unit(rng);
      // Both ways round: the pair is one key.
      const VariablePair pair = rng() % 2 == 0 ? VariablePair::of(a, b) : VariablePair::of(b, a);
      add(pair, value);
      if (rng() % 7 == 0) add(pair, -value);  // cancels, unless the key had other adds
      if (i % 3 == 0) add(repeated, unit(rng));
    }
    // The repeated key's sum cancelled to exactly 0 at the end: no term.
    const double sum = reference.terms.contains(repeated) ? reference.terms.at(repeated) : 0.0;
    if (sum != 0.0) add(repeated, -sum);
    EXPECT_FALSE(reference.terms.contains(repeated)) << c.name;
    expect_same(list.sorted(), reference, c.name);
    recorded += expect_id_facts_of_merged(list, c.name);
  }
  EXPECT_GT(recorded, 0);
}

TEST(TermList, EmptyListsOfPairs) {
  TermList<VariablePair> list;
  list.reserve_more(100000);
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(list.add({1, 2}, 0.0));
  ASSERT_TRUE(list.add({1, 2}, -0.0));
  EXPECT_TRUE(list.take_sorted().empty());
}

TEST(SortedTerms, LookUpByKey) {
  TermList<VariableId> list;
  for (VariableId id : {8u, 2u, 5u}) ASSERT_TRUE(list.add(id, static_cast<double>(id)));
  const auto terms = list.sorted();
  EXPECT_EQ(terms.at(5), 5.0);
  EXPECT_EQ(terms.count(2), 1u);
  EXPECT_EQ(terms.count(3), 0u);
  EXPECT_EQ(terms.find(9), terms.end());
  EXPECT_EQ(terms.begin()->first, 2u);
  EXPECT_THROW(terms.at(4), std::out_of_range);
}

}  // namespace
}  // namespace bq::ommx
