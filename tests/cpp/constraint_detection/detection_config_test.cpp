/*
 * Checks what a detection config holds when settings are left out, given by the caller or taken
 * from the two ready-made configs, and how the set of hint kinds behaves. An argument of nullopt
 * falls back to a default for the hints, the match limit and the ban length, but stays nullopt for
 * the iteration limit and the cap on hints.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "constraint_detection/detection_config.h"

namespace {

using namespace bq::constraint_detection;
using Hints = std::vector<ConstraintHintName>;
constexpr auto kOneHot = ConstraintHintName::OneHot;
constexpr auto kSos1 = ConstraintHintName::Sos1;

TEST(DefaultHintNames, HoldBothKindsWithTheirTexts) {
  const ConstraintHintNameSet names = default_constraint_hint_names();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(names.contains(kOneHot) && names.contains(kSos1));
  EXPECT_EQ(constraint_hint_name_text(kOneHot), "one-hot");
  EXPECT_EQ(constraint_hint_name_text(kSos1), "SOS1");
}

TEST(HintNameSet, KeepsEachKindOnceAndListsThemInKindOrder) {
  ConstraintHintNameSet names;
  EXPECT_TRUE(names.empty());
  names.insert(kSos1);
  names.insert(kSos1);
  // The second insert of Sos1 changes nothing, and OneHot, inserted last, is still listed first:
  // the order is that of the kinds, not of insertion.
  EXPECT_EQ(names.members(), Hints{kSos1});
  names.insert(kOneHot);
  EXPECT_EQ(names.members(), (Hints{kOneHot, kSos1}));
}

TEST(ConstraintDetectionConfigs, TheLibrarysOwnSettings) {
  struct Case {
    const char* what;
    ConstraintDetectionConfig made;
    std::optional<std::uint64_t> max_iter;
    Hints hints;
    bool disabled;
  };
  const Case cases[] = {
      {"bare constructor",
       make_constraint_detection_config(kDefaultMaxIter, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt),
       10,
       {kOneHot, kSos1},
       false},
      {"disabled", disabled_constraint_detection_config(), std::nullopt, {}, true},
      {"evaluation default",
       evaluation_default_constraint_detection_config(),
       5,
       {kOneHot, kSos1},
       false},
  };
  // The limits 500 and 2 hold for the disabled config too, so only max_iter, the hints and the
  // flag need a column.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.made.max_iter, c.max_iter);
    EXPECT_EQ(c.made.max_hints, std::nullopt);
    EXPECT_EQ(c.made.constraint_hints, c.hints);
    EXPECT_EQ(c.made.match_limit, 500u);
    EXPECT_EQ(c.made.ban_length, 2u);
    EXPECT_EQ(c.made.disabled, c.disabled);
  }
}

TEST(ConstraintDetectionConfigs, AGivenHintListIsKeptAsGivenEvenWhenEmpty) {
  // Out of kind order and with a repeat on purpose: passed through a ConstraintHintNameSet, this
  // list would come back as {OneHot, Sos1}.
  const Hints given = {kSos1, kOneHot, kSos1};
  // Zero counts as given, so match_limit becomes 0 and not 500.
  ConstraintDetectionConfig config = make_constraint_detection_config(std::nullopt, 7, given, 0, 9);
  EXPECT_EQ(config.constraint_hints, given);
  EXPECT_EQ(config.max_iter, std::nullopt);
  EXPECT_EQ(config.max_hints, 7u);
  EXPECT_EQ(config.match_limit, 0u);
  EXPECT_EQ(config.ban_length, 9u);

  // An empty list is not nullopt: no default kinds are filled in, and disabled stays false.
  config = make_constraint_detection_config(1, std::nullopt, Hints{}, std::nullopt, std::nullopt);
  EXPECT_TRUE(config.constraint_hints.empty());
  EXPECT_FALSE(config.disabled);
}

}  // namespace
