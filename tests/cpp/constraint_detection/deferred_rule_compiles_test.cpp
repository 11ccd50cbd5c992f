// The detection instance compiles most of its rules only when a run first needs them: a rule
// the engine refuses would surface only in a user's run that reaches its rule set. Here every
// rule set the instance declares is compiled, for each kind of hint alone and for all of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "constraint_detection/detection_run.h"

namespace {

using namespace bq::constraint_detection;

ConstraintHintNameSet only(ConstraintHintName kind) {
  ConstraintHintNameSet kinds;
  kinds.insert(kind);
  return kinds;
}

TEST(DetectionInstanceRules, EveryDeclaredRuleSetCompiles) {
  std::vector<ConstraintHintNameSet> instances;
  ConstraintHintNameSet all;
  for (int k = 0; k < kConstraintHintNameCount; ++k) {
    const auto kind = static_cast<ConstraintHintName>(k);
    instances.push_back(only(kind));
    all.insert(kind);
  }
  instances.push_back(all);
  for (const ConstraintHintNameSet kinds : instances) {
    std::string listed;
    for (ConstraintHintName kind : kinds.members())
      listed += std::string(constraint_hint_name_text(kind)) + " ";
    SCOPED_TRACE("kinds: " + listed);
    auto instance = new_detection_instance(kinds);
    ASSERT_TRUE(instance.has_value());
    const std::vector<std::string> rulesets = instance->ruleset_names();
    // The rule sets only the main schedule runs, whose rules are all put off, are listed.
    for (const char* later : {"CONSTANT_FOLDING", "BASIC_ALGEBRAIC_RULES", "SHAPE_COMPUTATION"})
      EXPECT_NE(std::find(rulesets.begin(), rulesets.end(), later), rulesets.end()) << later;
    for (const std::string& ruleset : rulesets) {
      auto compiled = instance->compile_deferred_rules(ruleset);
      ASSERT_TRUE(compiled.has_value())
          << "rule set " << ruleset << ": " << compiled.error().display();
      EXPECT_TRUE(*compiled) << ruleset;
    }
  }
}

}  // namespace
