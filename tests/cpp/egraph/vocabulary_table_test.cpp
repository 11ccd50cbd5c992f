/*
 * Checks that two ways of making the Detection universe's declaration steps agree: one derives
 * them from the item definitions, the other reads them from a table. Commands are turned into text
 * and compared step by step, and on a difference the failure message holds the table source
 * generated from the definitions. The second test switches between the two ways through the shared
 * fast_road_state flag, which has to be put back to false before other code asks for the steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "egraph/universe.h"
#include "egraph/vocabulary_table.h"
#include "support/fast_roads.h"

namespace {

using namespace bq;
using namespace bq::egraph;
using Kind = eqsat::Command::Kind;

// The names are pasted after Kind:: in the generated table, so they must match the spelling of the
// enumerators. As there is no default case, a compiler that checks switches over enums can report
// an enumerator added later.
std::string kind_text(Kind kind) {
  switch (kind) {
    case Kind::Sort:
      return "Sort";
    case Kind::Datatype:
      return "Datatype";
    case Kind::Constructor:
      return "Constructor";
    case Kind::Function:
      return "Function";
    case Kind::Relation:
      return "Relation";
    case Kind::Ruleset:
      return "Ruleset";
    case Kind::Rule:
      return "Rule";
    case Kind::Rewrite:
      return "Rewrite";
    case Kind::Birewrite:
      return "Birewrite";
    case Kind::Action:
      return "Action";
    case Kind::RunSchedule:
      return "RunSchedule";
    case Kind::Check:
      return "Check";
    case Kind::Fail:
      return "Fail";
    case Kind::Extract:
      return "Extract";
    case Kind::PrintFunction:
      return "PrintFunction";
    case Kind::SetRunLimits:
      return "SetRunLimits";
    case Kind::User:
      return "User";
  }
  return "?";
}

// Builders are recognised by comparing function pointers, so this works only for those that
// universe_rules_builder hands out. Null means that the step has no rules, and "?" marks a builder
// the table has no name for.
std::string rules_text(std::vector<eqsat::Command> (*rules)()) {
  if (rules == nullptr) return "Rules::kNone";
  if (rules == universe_rules_builder(VocabularyType::BQExpr)) return "Rules::kExpr";
  if (rules == universe_rules_builder(VocabularyType::Condition)) return "Rules::kCondition";
  return "?";
}

// The table's rows for these steps, as vocabulary_table.cpp writes them: what to paste there
// when the item definitions change.
std::string table_text(const std::vector<DeclarationStep>& steps) {
  // The commands of all steps go into one flat list, and each row of kSteps says how many of them
  // belong to that step, so the two lists must be pasted together.
  std::string commands = "constexpr TableCommand kCommands[] = {\n";
  std::string rows = "constexpr TableStep kSteps[] = {\n";
  for (const DeclarationStep& step : steps) {
    for (const eqsat::Command& c : step.commands) {
      std::string inputs;
      // A space follows each sort, the last one too: Let gives "Expr Expr ".
      for (const std::string& sort : c.inputs) inputs += sort + " ";
      // A missing cost is written as -1, which keeps it apart from a real cost of 0.
      commands += "    {Kind::" + kind_text(c.kind) + ", \"" + c.name + "\", \"" + c.container +
                  "\", \"" + inputs + "\", \"" + c.output + "\", " +
                  std::to_string(c.cost.value_or(-1)) + "},\n";
    }
    rows += "    {" + std::to_string(step.commands.size()) + ", " +
            rules_text(step.universe_rules) + "},\n";
  }
  return commands + "};\n" + rows + "};\n";
}

// Everything a declaration step's command is made of, as text.
std::string command_text(const eqsat::Command& c) {
  std::string text = kind_text(c.kind) + " " + c.name + " [" + c.container + "] (";
  for (const std::string& sort : c.inputs) text += sort + ",";
  text += ") -> " + c.output + " cost " + (c.cost ? std::to_string(*c.cost) : "none") +
          (c.unextractable ? " unextractable" : "") + (c.merge ? " merge" : "") + " ruleset " +
          c.ruleset;
  // For these fields only the fact that one is in use is noted, not what it holds.
  const bool more = !c.variants.empty() || !c.facts.empty() || !c.actions.empty() ||
                    !c.schedules.empty() || !c.inner.empty() || !c.args.empty() || c.limit ||
                    c.row_limit || c.match_limit || c.memory_limit || c.output_limit || c.subsume ||
                    c.rows_only;
  return text + (more ? " and more" : "");
}

TEST(VocabularyTable, MakesTheStepsTheItemDefinitionsMake) {
  const std::vector<DeclarationStep> general = detection_steps_from_definitions();
  const std::vector<DeclarationStep> table = detection_steps_from_table();
  // same turns false at the first difference and ends both loops. Sizes are compared before
  // indexing, so table[s] and b.commands[k] are not read past the end.
  bool same = general.size() == table.size();
  for (std::size_t s = 0; same && s < general.size(); ++s) {
    const DeclarationStep& a = general[s];
    const DeclarationStep& b = table[s];
    EXPECT_FALSE(a.failure.has_value()) << "step " << s;
    EXPECT_FALSE(b.failure.has_value()) << "step " << s;
    same = a.universe_rules == b.universe_rules && a.commands.size() == b.commands.size();
    for (std::size_t k = 0; same && k < a.commands.size(); ++k) {
      // EXPECT_EQ prints both texts but does not stop the loop, which is why same is worked out
      // separately.
      EXPECT_EQ(command_text(a.commands[k]), command_text(b.commands[k])) << "step " << s;
      same = command_text(a.commands[k]) == command_text(b.commands[k]);
    }
  }
  EXPECT_TRUE(same) << "the item definitions changed: write vocabulary_table.cpp's table again\n"
                    << table_text(general);
}

TEST(VocabularyTable, IsTheFastRoadOfTheDetectionUniverse) {
  // Each road keeps its own steps: the general one's are the item definitions'.
  auto& state = support::fast_road_state;
  state.general_only.store(true);
  const std::vector<DeclarationStep>& general = universe_declaration_steps(Universe::Detection);
  state.general_only.store(false);
  const std::vector<DeclarationStep>& fast = universe_declaration_steps(Universe::Detection);
  // This compares addresses: a single shared vector would mean that the flag had made no
  // difference and that the checks below compared it with itself.
  EXPECT_NE(&general, &fast);
  ASSERT_EQ(general.size(), fast.size());
  ASSERT_EQ(general.size(), detection_steps_from_definitions().size());
  // Both declare an instance whose terms read alike.
  for (bool general_only : {true, false}) {
    state.general_only.store(general_only);
    auto g = new_egraph_with_vocabulary();
    // Lowered before the ASSERT, which may leave the test early; a flag left up would send later
    // tests of this process down the general road.
    state.general_only.store(false);
    ASSERT_TRUE(g) << general_only;
    EXPECT_TRUE(g->table_size("MkVar")) << general_only;
    EXPECT_TRUE(g->table_size("cost_table_MkVar")) << general_only;
  }
}

}  // namespace
