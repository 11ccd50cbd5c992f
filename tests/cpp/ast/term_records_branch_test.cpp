// The records of chains grown from prefixes that other sums grew past (branches over the store
// below, taken back into it once those sums died) read exactly as copies of their prefixes
// would: every reader, in either order, whatever was appended, dropped or branched since, and
// the comparison of records a stretch at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ast/term_sum.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// A window of records and what it must read.
struct Window {
  std::shared_ptr<TermRecords> records;
  std::vector<TermValues> values;
  std::size_t index_count = 0;
};

TermTemplate template_of(std::uint8_t positions) {
  TermTemplate t{fvar("x"), {}, {}, {}, {}, {}};
  t.shape.index_count = positions;
  return t;
}

// Templates of 0 to 3 positions, in every store before any branch; a fifth, of one, that a test
// adds to a branch alone.
std::shared_ptr<TermRecords> store_with_templates() {
  auto records = std::make_shared<TermRecords>();
  for (std::uint8_t k = 0; k < 4; ++k) records->add_template(template_of(k));
  return records;
}
constexpr std::uint32_t kBranchOnlyTemplate = 4;
std::size_t positions_of(std::uint32_t template_id) {
  return template_id == kBranchOnlyTemplate ? 1 : template_id;
}

TermValues values_of(std::uint64_t serial) {
  TermValues v;
  v.template_id = static_cast<std::uint32_t>(serial % 4);
  v.coefficient = serial * 7919;
  for (std::size_t i = 0; i < v.template_id; ++i)
    v.indices[i] = static_cast<std::int64_t>(serial * 10 + i);
  return v;
}

// `w` grown by a record as the chain builders grow a sum: in place at its store's end, else in
// a branch.
Window grown(const Window& w, std::uint64_t serial) {
  Window out = w;
  if (w.records->size() != w.values.size())
    out.records = w.records->branch(w.values.size(), w.index_count);
  const TermValues v = values_of(serial);
  out.records->append(v);
  out.values.push_back(v);
  out.index_count += v.template_id;
  return out;
}

void expect_same(const TermValues& a, const TermValues& b) {
  ASSERT_EQ(a.template_id, b.template_id);
  ASSERT_EQ(a.coefficient, b.coefficient);
  for (std::size_t i = 0; i < positions_of(a.template_id); ++i)
    ASSERT_EQ(a.indices[i], b.indices[i]);
}

void expect_reads(const Window& w) {
  const std::size_t n = w.values.size();
  TermValues v;
  TermRecords::Reader reader(*w.records, n);
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_TRUE(reader.next(v));
    expect_same(v, w.values[k]);
  }
  EXPECT_FALSE(reader.next(v));
  TermRecords::ReverseReader reverse(*w.records, n, w.index_count);
  for (std::size_t k = n; k-- > 0;) {
    ASSERT_TRUE(reverse.next(v));
    expect_same(v, w.values[k]);
  }
  EXPECT_FALSE(reverse.next(v));
  std::size_t k = 0;
  w.records->for_each_template_id(n, [&](std::uint32_t id) {
    EXPECT_EQ(id, w.values[k].template_id);
    ++k;
  });
  EXPECT_EQ(k, n);
  if (n > 0) {
    EXPECT_EQ(w.records->template_id_of(n - 1), w.values.back().template_id);
  }
  // A copy, and records appended after a tree's from the window, read alike.
  const auto copy = w.records->copy_prefix(n, w.index_count);
  TermRecords::Reader copied(*copy, n);
  for (std::size_t j = 0; j < n; ++j) {
    ASSERT_TRUE(copied.next(v));
    expect_same(v, w.values[j]);
  }
  auto appended = store_with_templates();
  appended->add_template(template_of(1));
  const std::vector<std::uint32_t> ids = {0, 1, 2, 3, kBranchOnlyTemplate};
  appended->append_records_of(*w.records, n, w.index_count, ids);
  TermRecords::Reader after(*appended, n);
  for (std::size_t j = 0; j < n; ++j) {
    ASSERT_TRUE(after.next(v));
    expect_same(v, w.values[j]);
  }
  // Told alike a stretch at a time, whatever stores and branches hold them, and told apart by
  // the last record's coefficient or position.
  EXPECT_TRUE(w.records->same_records(*copy, n, w.index_count));
  EXPECT_TRUE(copy->same_records(*w.records, n, w.index_count));
  EXPECT_TRUE(appended->same_records(*w.records, n, w.index_count));
  if (n == 0) return;
  for (const bool position : {false, true}) {
    auto other = store_with_templates();
    other->add_template(template_of(1));
    for (std::size_t j = 0; j < n; ++j) {
      TermValues changed = w.values[j];
      if (j + 1 == n && position && positions_of(changed.template_id) > 0)
        changed.indices[0] += 1;
      else if (j + 1 == n)
        changed.coefficient ^= 1;
      other->append(changed);
    }
    EXPECT_FALSE(w.records->same_records(*other, n, w.index_count));
    EXPECT_FALSE(other->same_records(*w.records, n, w.index_count));
  }
}

// Each step a live window grown (kept beside the one it grew from, or in its place), or one
// dropped: the spellings of a level built from the last and some kept, over many levels.
void run_levels(std::uint32_t seed, std::size_t steps, std::size_t first_length,
                std::size_t most_alive) {
  std::mt19937 rng(seed);
  std::vector<Window> alive{Window{store_with_templates(), {}, 0}};
  std::uint64_t serial = 0;
  for (std::size_t k = 0; k < first_length; ++k) alive[0] = grown(alive[0], serial++);
  for (std::size_t step = 0; step < steps; ++step) {
    const std::size_t pick = rng() % alive.size();
    const unsigned what = rng() % 4;
    if (what == 0 && alive.size() > 1) {
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(pick));
    } else if (what == 1 || alive.size() >= most_alive) {
      alive[pick] = grown(alive[pick], serial++);
    } else {
      alive.push_back(grown(alive[pick], serial++));
    }
    if (step % 97 == 0)
      for (const Window& w : alive) expect_reads(w);
  }
  for (const Window& w : alive) expect_reads(w);
}

TEST(TermRecordsBranch, BranchesReadAsCopiesOfTheirPrefixes) {
  struct Case {
    std::uint32_t seed;
    std::size_t steps, first_length, most_alive;
  };
  // Few windows alive (branches taken back into the store below), many (branches deep and
  // beside one another, then copies), and a first chain across several chunks of the log.
  for (const Case& c :
       {Case{1, 3000, 0, 3}, Case{2, 3000, 40, 2}, Case{3, 1500, 0, 64}, Case{4, 600, 9000, 4}}) {
    SCOPED_TRACE(c.seed);
    run_levels(c.seed, c.steps, c.first_length, c.most_alive);
  }
}

TEST(TermRecordsBranch, LaterSpellingsKeptGrowInPlaceOnceTheFirstDies) {
  // `e = (e - t, e + t)[1]`: the later spelling branches, and the next level's branch is written
  // back into the store below, whose other sums have died: at most two stores at any time.
  Window e{store_with_templates(), {}, 0};
  std::uint64_t serial = 0;
  for (std::size_t k = 0; k < 20; ++k) e = grown(e, serial++);
  for (std::size_t level = 0; level < 2000; ++level) {
    const Window first = grown(e, serial++);
    e = grown(e, serial++);
    if (level % 500 == 0) expect_reads(first);
  }
  expect_reads(e);
}

TEST(TermRecordsBranch, ARecordTemplateOfABranchKeepsItsOwnStore) {
  // A branch that added a template of its own is never written below (the ids differ there).
  Window e{store_with_templates(), {}, 0};
  std::uint64_t serial = 0;
  for (std::size_t k = 0; k < 20; ++k) e = grown(e, serial++);
  Window other = grown(e, serial++);
  Window kept = grown(e, serial++);
  const std::uint32_t id = kept.records->add_template(template_of(1));
  ASSERT_EQ(id, kBranchOnlyTemplate);
  TermValues v = values_of(serial++);
  v.template_id = id;
  v.indices[0] = -5;
  other = Window{};
  e = Window{};
  kept.records->append(v);
  kept.values.push_back(v);
  kept.index_count += 1;
  const Window a = grown(kept, serial++);
  const Window b = grown(kept, serial++);
  expect_reads(a);
  expect_reads(b);
  expect_reads(kept);
}

}  // namespace
}  // namespace bq::ast
