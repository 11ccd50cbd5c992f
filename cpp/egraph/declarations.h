// Declaration steps of the vocabulary: plain and list sorts, list constructors, the
// constructors of every vocabulary type from its item definition, the universe relations with
// their rules, the optional sorts and the cost tables. A step is prepared once (its commands
// resolved) and run on each new instance, each command as a program of its own, stopping at
// the first refusal.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "egraph/conversion.h"
#include "egraph/item_definition.h"
#include "egraph/sort_resolution.h"
#include "eqsat/program.h"

namespace bq::egraph {

struct DeclarationStep {
  std::vector<eqsat::Command> commands;  // a rule-set declaration is ensured (ensure_ruleset)
  // After the commands, the rules of "universe_rules" it adds, through the engine's builder:
  // an instance that puts rule compiles off builds them when a run first needs them.
  std::vector<eqsat::Command> (*universe_rules)() = nullptr;
  // A field without a sort: the constructors before it are declared, then this error.
  std::optional<ConversionError> failure;
};

Declared run_declaration_step(eqsat::EGraph& egraph, const DeclarationStep& step);

inline constexpr const char* kUniverseRules = "universe_rules";

// Preparing steps.
DeclarationStep plain_sort_step(std::string_view name);
// The engine's vector over `element` named list + "_Base", then the plain sort `list`.
DeclarationStep vector_list_sort_step(std::string_view list, std::string_view element);
DeclarationStep set_sort_step(std::string_view name, std::string_view element);
// "Mk" + list over list + "_Base".
DeclarationStep container_constructor_step(std::string_view list);
// "Nil" + list and "Cons" + list over (element, list).
DeclarationStep cons_list_constructors_step(std::string_view element, std::string_view list);
DeclarationStep variants_step(Universe universe, VocabularyType type);
DeclarationStep struct_constructor_step(Universe universe, VocabularyType type);
// For BQExpr and Condition: the relation "universe_" + sort, the rule set "universe_rules"
// and one rule per variant putting every term of the variant into the relation.
void append_universe_relation(DeclarationStep& step, VocabularyType type);
// The builder of the universe rules of BQExpr or Condition (those with a universe relation).
std::vector<eqsat::Command> (*universe_rules_builder(VocabularyType type))();
DeclarationStep optional_type_constructors_step();
DeclarationStep fold_range_hint_constructors_step();
DeclarationStep var_cost_table_step();
DeclarationStep condition_cost_tables_step(Universe universe);
DeclarationStep expr_cost_tables_step(Universe universe);

// The same run at once on an instance.
Declared declare_sort_by_name(eqsat::EGraph& egraph, std::string_view name);
Declared declare_vector_list_sort(eqsat::EGraph& egraph, std::string_view list,
                                  std::string_view element);
Declared declare_container_constructor(eqsat::EGraph& egraph, std::string_view list);
Declared declare_cons_list_constructors(eqsat::EGraph& egraph, std::string_view element,
                                        std::string_view list);
Declared add_variants(eqsat::EGraph& egraph, Universe universe, VocabularyType type);
Declared add_struct_constructor(eqsat::EGraph& egraph, Universe universe, VocabularyType type);
Declared add_universe_relation(eqsat::EGraph& egraph, VocabularyType type);
Declared add_optional_type_constructors(eqsat::EGraph& egraph);
Declared add_fold_range_hint_constructors(eqsat::EGraph& egraph);
Declared declare_var_cost_table(eqsat::EGraph& egraph);
Declared declare_condition_cost_tables(eqsat::EGraph& egraph, Universe universe);
Declared declare_expr_cost_tables(eqsat::EGraph& egraph, Universe universe);

// The sorts of a variant's or record's fields in field order, or the `UnexpectedType` of the
// first field without one.
Converted<std::vector<std::string>> variant_field_sorts(Universe universe, VocabularyType type,
                                                        const ItemVariant& variant);
Converted<std::vector<std::string>> struct_field_sorts(Universe universe, VocabularyType type);

}  // namespace bq::egraph
