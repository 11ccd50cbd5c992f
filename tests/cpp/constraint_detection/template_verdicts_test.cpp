#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "constraint_detection/template_verdicts.h"

namespace {

using bq::constraint_detection::DifferenceVerdict;
using bq::constraint_detection::TemplateVerdicts;

struct Row {
  std::vector<std::uint64_t> words;
  std::vector<std::int64_t> slots;
  std::size_t monomials = 2;  // the most a part of the row holds
};

constexpr DifferenceVerdict kNoRecord{true, true};

std::optional<DifferenceVerdict> find(TemplateVerdicts& verdicts, const Row& row) {
  return verdicts.find(row.words, row.slots, row.monomials);
}

struct Lookup {
  std::string name;
  Row remembered;
  Row looked_up;
  bool found;
};

std::vector<Lookup> lookups() {
  const std::vector<std::uint64_t> w{1, 5, 7, 8, 8};
  std::vector<std::int64_t> many(12);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int64_t>(i);
  std::vector<std::int64_t> many_one_repeated = many;
  many_one_repeated[10] = many[2];  // in the second word of the pattern
  std::vector<std::int64_t> most(24);
  for (std::size_t i = 0; i < most.size(); ++i) most[i] = static_cast<std::int64_t>(i);
  std::vector<std::int64_t> most_one_repeated = most;
  most_one_repeated[23] = most[0];  // in the third word of the pattern
  std::vector<std::int64_t> too_many(25, 3);
  return {
      {"the same slots", {w, {4, 5}}, {w, {4, 5}}, true},
      {"other slots equal in the same pairs", {w, {4, 5, 4}}, {w, {90, 2, 90}}, true},
      {"slots equal in other pairs", {w, {4, 5, 4}}, {w, {4, 5, 5}}, false},
      {"a slot negative in one of them", {w, {4, 5}}, {w, {4, -5}}, false},
      {"a slot equal past the eighth", {w, many}, {w, many_one_repeated}, false},
      {"other words", {w, {4, 5}}, {{1, 5, 7, 8, 9}, {4, 5}}, false},
      // Coefficients 2.0 and 3.0, their bits apart in the high ones alone.
      {"words apart in their high bits alone",
       {{1, 0x4000000000000000, 8}, {4, 5}},
       {{1, 0x4008000000000000, 8}, {4, 5}},
       false},
      // Without where the words end, both keys would be the words 1, 0.
      {"words ending where the other's pattern begins", {{1}, {5}}, {{1, 0}, {}}, false},
      {"as many slots as are kept", {w, most}, {w, most}, true},
      {"the most slots kept, one equal in the last", {w, most}, {w, most_one_repeated}, false},
      {"as many monomials as a shared cell keeps", {w, {4, 5}, 64}, {w, {4, 5}, 64}, true},
      {"too many monomials to be kept", {w, {4, 5}, 65}, {w, {4, 5}, 65}, false},
      {"too many slots to be kept", {w, too_many}, {w, too_many}, false},
      {"no words: no template", {{}, {}}, {{}, {}}, false},
  };
}

// A row whose parts might hold more monomials than a shared cell keeps is read each: one of
// nine names may multiply them pairwise, but one that only adds may have up to 64.
TEST(TemplateVerdicts, BoundsTheMonomialsOfARowByItsNamesAndProducts) {
  const struct {
    std::size_t names;
    bool linear;
    std::size_t monomials;
  } cases[] = {{2, false, 5}, {9, false, 54}, {10, false, 65}, {10, true, 10}, {64, true, 64}};
  for (const auto& c : cases)
    EXPECT_EQ(TemplateVerdicts::most_monomials(c.names, c.linear), c.monomials)
        << c.names << (c.linear ? " linear" : "");
}

TEST(TemplateVerdicts, FindsAVerdictForARowReadAlike) {
  for (const Lookup& c : lookups()) {
    TemplateVerdicts verdicts;
    verdicts.remember(c.remembered.words, c.remembered.slots, c.remembered.monomials, kNoRecord);
    const std::optional<DifferenceVerdict> found = find(verdicts, c.looked_up);
    EXPECT_EQ(found.has_value(), c.found) << c.name;
    if (found) {
      EXPECT_TRUE(found->no_side && found->no_record) << c.name;
    }
  }
}

// Rows of two templates in turn, and of one of them with its slots equal in other pairs: each
// lookup answers for its own row, whichever row was looked up before it.
TEST(TemplateVerdicts, AnswersRowsInTurnEachForItsOwn) {
  TemplateVerdicts verdicts;
  const Row a{{1, 5, 7, 8, 8}, {4, 5}};
  const Row b{{1, 5, 9, 8, 8}, {4, 5}};
  const Row a_repeated{{1, 5, 7, 8, 8}, {4, 4}};
  verdicts.remember(a.words, a.slots, a.monomials, DifferenceVerdict{true, false});
  verdicts.remember(b.words, b.slots, b.monomials, DifferenceVerdict{false, false});
  for (int round = 0; round < 3; ++round) {
    for (const Row* row : {&a, &a_repeated, &b, &b, &a_repeated, &a}) {
      const std::optional<DifferenceVerdict> found = find(verdicts, *row);
      if (row == &a_repeated) {
        EXPECT_FALSE(found.has_value()) << round;
        continue;
      }
      ASSERT_TRUE(found.has_value()) << round;
      EXPECT_EQ(found->no_side, row == &a) << round;
    }
  }
}

// Rows told to have the words of the call before (a row of the template of the row before)
// answer as when their words are compared: after a miss, a hit, a row kept out of the table
// (too many monomials), a pattern held and one not, and a remember of other words in between.
// Both by words and by templates' keys (a word each), which the latest verdicts answer too.
void answers_rows_of_the_words_before_as_when_comparing_them(const std::vector<std::uint64_t>& w,
                                                             const std::vector<std::uint64_t>& v) {
  const Row pair{w, {4, 5}};
  const Row repeated{w, {6, 6}};
  const Row negative{w, {4, -5}};
  const Row other{v, {4, 5}};
  const Row many_names{w, {4, 5}, 65};
  struct Step {
    const Row* row;
    bool remember;  // remember it after the lookup (not a lookup)
  };
  const std::vector<Step> walk{
      {&pair, false},     {&pair, true},       {&pair, false},       {&repeated, false},
      {&repeated, false}, {&negative, false},  {&pair, false},       {&many_names, false},
      {&pair, false},     {&other, true},      {&many_names, false}, {&pair, false},
      {&other, true},     {&pair, false},      {&repeated, true},    {&repeated, false},
      {&pair, false},     {&many_names, true}, {&pair, false},       {&pair, false},
      {&negative, false}, {&pair, false},      {&pair, false},
  };
  TemplateVerdicts told;
  TemplateVerdicts compared;
  const std::vector<std::uint64_t>* words_before = nullptr;
  for (std::size_t k = 0; k < walk.size(); ++k) {
    const Row& row = *walk[k].row;
    const DifferenceVerdict verdict{k % 2 == 0, k % 3 == 0};
    if (walk[k].remember) {
      told.remember(row.words, row.slots, row.monomials, verdict);
      compared.remember(row.words, row.slots, row.monomials, verdict);
    } else {
      const bool as_before = words_before != nullptr && *words_before == row.words;
      const auto a = told.find(row.words, row.slots, row.monomials, as_before);
      const auto b = compared.find(row.words, row.slots, row.monomials);
      ASSERT_EQ(a.has_value(), b.has_value()) << k;
      if (a) {
        EXPECT_EQ(a->no_side, b->no_side) << k;
        EXPECT_EQ(a->no_record, b->no_record) << k;
      }
    }
    words_before = &row.words;
  }
}

TEST(TemplateVerdicts, AnswersRowsOfTheWordsBeforeAsWhenComparingThem) {
  answers_rows_of_the_words_before_as_when_comparing_them({1, 5, 7, 8, 8}, {1, 5, 9, 8, 8});
  answers_rows_of_the_words_before_as_when_comparing_them({77}, {78});
}

// Rows of many templates (a coefficient of a few hundred values, or of every row its own):
// each keeps its own verdict; past the most held the table starts again, never answering wrong.
template <class MakeRow>
void keeps_each_verdict_past_the_most_held(MakeRow row);

// Templates by their words, and by a key of one word (row_templates.h) each.
TEST(TemplateVerdicts, KeepsEachTemplatesVerdictPastTheMostHeld) {
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keys" : "words");
    keeps_each_verdict_past_the_most_held([keyed](std::size_t k) {
      const std::vector<std::uint64_t> words = keyed ? std::vector<std::uint64_t>{0x4000 + k}
                                                     : std::vector<std::uint64_t>{3, 0x4000 + k, 8};
      return Row{words, {static_cast<std::int64_t>(k)}};
    });
  }
}

// Keys of one word each, more than their recent places, each with two patterns of its slots,
// looked up in a shuffled order round after round, and some verdicts remembered anew between
// rounds: each lookup answers with its own key's and pattern's latest verdict, and a pattern
// never remembered finds none.
TEST(TemplateVerdicts, KeysInTurnFindTheirOwnLatestVerdicts) {
  constexpr std::size_t kKeys = 1000;
  const std::vector<std::vector<std::int64_t>> patterns{{4, 5}, {4, 4}, {-4, 5}};
  std::vector<std::pair<std::size_t, std::size_t>> lookups;
  for (std::size_t key = 0; key < kKeys; ++key)
    for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern)
      lookups.emplace_back(key, pattern);
  auto verdict = [](std::size_t key, std::size_t pattern, int round) {
    const std::size_t mixed = key + 3 * pattern + (key % 7 == 0 ? round : 0);
    return DifferenceVerdict{mixed % 2 == 0, mixed % 4 < 2};
  };
  auto row = [&](std::size_t key, std::size_t pattern) {
    return Row{{0x10000 + 17 * key}, patterns[pattern]};
  };
  TemplateVerdicts verdicts;
  for (std::size_t key = 0; key < kKeys; ++key)
    for (std::size_t pattern = 0; pattern < 2; ++pattern) {
      const Row r = row(key, pattern);
      verdicts.remember(r.words, r.slots, r.monomials, verdict(key, pattern, 0));
    }
  std::mt19937 shuffle(7);
  for (int round = 0; round < 3; ++round) {
    if (round > 0)
      for (std::size_t key = 0; key < kKeys; key += 7)
        for (std::size_t pattern = 0; pattern < 2; ++pattern) {
          const Row r = row(key, pattern);
          verdicts.remember(r.words, r.slots, r.monomials, verdict(key, pattern, round));
        }
    std::shuffle(lookups.begin(), lookups.end(), shuffle);
    for (const auto& [key, pattern] : lookups) {
      const std::optional<DifferenceVerdict> found = find(verdicts, row(key, pattern));
      if (pattern == 2) {
        EXPECT_FALSE(found.has_value()) << key;
        continue;
      }
      ASSERT_TRUE(found.has_value()) << key << " " << pattern;
      EXPECT_EQ(found->no_side, verdict(key, pattern, round).no_side) << key << " " << pattern;
      EXPECT_EQ(found->no_record, verdict(key, pattern, round).no_record) << key << " " << pattern;
    }
  }
}

template <class MakeRow>
void keeps_each_verdict_past_the_most_held(MakeRow row) {
  TemplateVerdicts verdicts;
  const std::size_t rows = TemplateVerdicts::kMostHeld + 500;
  auto verdict = [](std::size_t k) { return DifferenceVerdict{k % 3 != 0, k % 5 == 0}; };
  for (std::size_t k = 0; k < rows; ++k) {
    const Row r = row(k);
    EXPECT_FALSE(find(verdicts, r).has_value()) << k;
    verdicts.remember(r.words, r.slots, r.monomials, verdict(k));
    EXPECT_LE(verdicts.held(), TemplateVerdicts::kMostHeld);
  }
  std::size_t found = 0;
  for (std::size_t k = 0; k < rows; ++k) {
    const std::optional<DifferenceVerdict> v = find(verdicts, row(k));
    if (!v) continue;
    ++found;
    EXPECT_EQ(v->no_side, verdict(k).no_side) << k;
    EXPECT_EQ(v->no_record, verdict(k).no_record) << k;
  }
  EXPECT_EQ(found, verdicts.held());
  // The latest are held.
  for (std::size_t k = rows - 100; k < rows; ++k) EXPECT_TRUE(find(verdicts, row(k))) << k;
}

}  // namespace
