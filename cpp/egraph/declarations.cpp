/*
 * Turns vocabulary definitions into engine commands and runs them on an e-graph. The `_step`
 * functions only build a DeclarationStep and never touch an engine, so a step can be kept and run
 * on several instances; run_declaration_step is where the commands take effect. A field whose sort
 * cannot be resolved does not stop the building with an error return but is stored in the step and
 * reported after the commands before it have run. The functions taking an e-graph mostly build a
 * step and run it at once. Sorts have to be declared before the constructors, relations and tables
 * that name them.
 */
#include "egraph/declarations.h"

#include <string>
#include <utility>

#include "egraph/commands.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

constexpr const char* kUnreachable = "internal error: entered unreachable code";

DeclarationStep one(eqsat::Command command) {
  DeclarationStep step;
  step.commands.push_back(std::move(command));
  return step;
}

std::string ident_debug(std::string_view ident) { return "Ident(" + std::string(ident) + ")"; }

// Looks the definition up and insists on its kind, because an enumeration is read through
// `variants` and a record through `fields`. A mismatch is a mistake of the calling code and
// throws, unlike a missing field sort, which travels as an error value.
const ItemDefinition& definition_of(VocabularyType type, ItemDefinition::Kind kind) {
  const ItemDefinition& item = item_definition(type);
  if (item.kind != kind) support::throw_internal_error(kUnreachable);
  return item;
}

Declared run(eqsat::EGraph& egraph, DeclarationStep step) {
  return run_declaration_step(egraph, step);
}

}  // namespace

// The order is fixed: commands, then universe rules, then the stored failure. The step is only
// read, so the same one can be run again on another instance.
Declared run_declaration_step(eqsat::EGraph& egraph, const DeclarationStep& step) {
  for (const eqsat::Command& command : step.commands) {
    // The steps for BQExpr and Condition both carry the rule set "universe_rules", so one instance
    // can meet that declaration twice; it therefore takes the ensuring route instead of being run
    // as an ordinary command.
    EngineResult result = command.kind == eqsat::Command::Kind::Ruleset
                              ? ensure_ruleset(egraph, command.name)
                              : egraph.run_command(command);
    if (!result) return std::unexpected(egglog_error_from_engine_error(std::move(result.error())));
  }
  // The pointer is null for steps without universe rules. The rules mention the relation and the
  // rule set declared by the commands above, so they can only be added after them.
  if (step.universe_rules)
    if (auto r = declared(egraph.add_rule_builder(kUniverseRules, {}, step.universe_rules)); !r)
      return r;
  // Reported last, so the e-graph already holds what was declared before the failing field. The
  // error is copied, leaving the step intact for the next run.
  if (step.failure) return std::unexpected(*step.failure);
  return {};
}

DeclarationStep plain_sort_step(std::string_view name) {
  return one(eqsat::cmd_sort(std::string(name)));
}

// For the list "Types" this declares "Types_Base", the engine's vector, and then "Types" itself.
// The constructor linking the two comes from container_constructor_step and needs both to exist.
DeclarationStep vector_list_sort_step(std::string_view list, std::string_view element) {
  DeclarationStep step =
      one(eqsat::cmd_container_sort(std::string(list) + "_Base", "Vec", std::string(element)));
  step.commands.push_back(eqsat::cmd_sort(std::string(list)));
  return step;
}

DeclarationStep set_sort_step(std::string_view name, std::string_view element) {
  return one(eqsat::cmd_container_sort(std::string(name), "Set", std::string(element)));
}

DeclarationStep container_constructor_step(std::string_view list) {
  return one(eqsat::cmd_constructor("Mk" + std::string(list), {std::string(list) + "_Base"},
                                    std::string(list)));
}

// For the list "Exprs" the names are "NilExprs" and "ConsExprs", which are the very heads the term
// decoder looks for; the prefixes cannot change on one side alone. The list sort appears among its
// own constructor's inputs, so it must be declared beforehand.
DeclarationStep cons_list_constructors_step(std::string_view element, std::string_view list) {
  DeclarationStep step =
      one(eqsat::cmd_constructor("Nil" + std::string(list), {}, std::string(list)));
  step.commands.push_back(eqsat::cmd_constructor(
      "Cons" + std::string(list), {std::string(element), std::string(list)}, std::string(list)));
  return step;
}

Converted<std::vector<std::string>> variant_field_sorts(Universe universe, VocabularyType type,
                                                        const ItemVariant& variant) {
  std::vector<std::string> sorts;
  for (const ItemField& field : variant.fields) {
    auto sort = resolve_field_sort(universe, type, field.type);
    if (!sort) {
      // The error text spells out the path to the field. For type T, variant V and a field f it
      // starts with "add_variants(T.Ident(V).Some(Ident(f))): "; a field without a name shows None
      // in the last place.
      std::string name = field.name ? "Some(" + ident_debug(*field.name) + ")" : "None";
      return std::unexpected(unexpected_type("add_variants(" + item_definition(type).ident + "." +
                                             ident_debug(variant.name) + "." + name +
                                             "): " + type_dump(field.type)));
    }
    sorts.push_back(std::move(*sort));
  }
  return sorts;
}

Converted<std::vector<std::string>> struct_field_sorts(Universe universe, VocabularyType type) {
  std::vector<std::string> sorts;
  for (const ItemField& field : item_definition(type).fields) {
    auto sort = resolve_field_sort(universe, type, field.type);
    if (!sort)
      return std::unexpected(unexpected_type("add_struct_constructor: " + type_dump(field.type)));
    sorts.push_back(std::move(*sort));
  }
  return sorts;
}

DeclarationStep variants_step(Universe universe, VocabularyType type) {
  const ItemDefinition& item = definition_of(type, ItemDefinition::Kind::Enumeration);
  const std::string sort = item_sort_name(item);
  DeclarationStep step;
  // Sized once: a command is large, and grown by doubling each would be moved again and again.
  step.commands.reserve(item.variants.size());
  // Commands follow the order of the variants and end at the first one that cannot be resolved: if
  // the second of three fails, the step holds one constructor and the failure, and the third is
  // never looked at.
  for (const ItemVariant& variant : item.variants) {
    auto inputs = variant_field_sorts(universe, type, variant);
    if (!inputs) {
      step.failure = std::move(inputs.error());
      break;
    }
    step.commands.push_back(eqsat::cmd_constructor(variant_constructor_name(item, variant),
                                                   std::move(*inputs), sort, variant.cost));
  }
  return step;
}

// A record has a single constructor, so the step holds either that one command or the failure,
// never both.
DeclarationStep struct_constructor_step(Universe universe, VocabularyType type) {
  const ItemDefinition& item = definition_of(type, ItemDefinition::Kind::Record);
  DeclarationStep step;
  auto inputs = struct_field_sorts(universe, type);
  if (!inputs)
    step.failure = std::move(inputs.error());
  else
    step.commands.push_back(
        eqsat::cmd_constructor("Mk" + item.ident, std::move(*inputs), item_sort_name(item)));
  return step;
}

namespace {

// One rule a variant of the type: each of its terms is in the universe relation.
std::vector<eqsat::Command> universe_rule_commands(VocabularyType type) {
  const ItemDefinition& item = definition_of(type, ItemDefinition::Kind::Enumeration);
  const std::string relation = "universe_" + item_sort_name(item);
  std::vector<eqsat::Command> commands;
  commands.reserve(item.variants.size());
  for (const ItemVariant& variant : item.variants) {
    std::vector<eqsat::Expr> args;
    // The fields become distinct pattern variables, so the pattern matches whatever the arguments
    // are. A variant V with two fields gives the rule t = V(?_x0, ?_x1), whose action puts t into
    // the relation; one without fields matches the bare call V().
    for (std::size_t i = 0; i < variant.fields.size(); ++i)
      args.push_back(eqsat::var("?_x" + std::to_string(i)));
    commands.push_back(eqsat::cmd_rule(
        "", kUniverseRules,
        {eqsat::fact_eq(eqsat::var("t"),
                        eqsat::call(variant_constructor_name(item, variant), std::move(args)))},
        {eqsat::action_expr(eqsat::call(relation, {eqsat::var("t")}))}));
  }
  return commands;
}

// Carries the type as a template argument, so that each instance is a plain function without
// parameters. The step and the engine's rule builder hold a bare function pointer, which has no
// room for a captured type.
template <VocabularyType Type>
std::vector<eqsat::Command> universe_rules_of() {
  return universe_rule_commands(Type);
}

}  // namespace

std::vector<eqsat::Command> (*universe_rules_builder(VocabularyType type))() {
  if (type == VocabularyType::BQExpr) return &universe_rules_of<VocabularyType::BQExpr>;
  if (type == VocabularyType::Condition) return &universe_rules_of<VocabularyType::Condition>;
  support::throw_internal_error("a universe relation for a type without one");
}

// A step has room for one rules builder, and the last assignment wins, so two types need two
// steps.
void append_universe_relation(DeclarationStep& step, VocabularyType type) {
  const ItemDefinition& item = definition_of(type, ItemDefinition::Kind::Enumeration);
  step.commands.push_back(
      eqsat::cmd_relation("universe_" + item_sort_name(item), {item_sort_name(item)}));
  step.commands.push_back(eqsat::cmd_ruleset(kUniverseRules));
  step.universe_rules = universe_rules_builder(type);
}

DeclarationStep optional_type_constructors_step() {
  DeclarationStep step = one(eqsat::cmd_constructor("OptionalType_none", {}, "OptionalType"));
  step.commands.push_back(eqsat::cmd_constructor("OptionalType_some", {"Type"}, "OptionalType"));
  return step;
}

// The costs steer extraction: where a class holds both forms, an additive minimum takes
// FoldRangeHint_some as long as its dimensions cost less than 1000, and the empty hint otherwise
// serves as the fallback.
DeclarationStep fold_range_hint_constructors_step() {
  DeclarationStep step =
      one(eqsat::cmd_constructor("FoldRangeHint_none", {}, "FoldRangeHint", 1000));
  step.commands.push_back(
      eqsat::cmd_constructor("FoldRangeHint_some", {"ArrayDims"}, "FoldRangeHint", 0));
  return step;
}

// The key is the three parts of a variable: name, suffix and nonce.
DeclarationStep var_cost_table_step() {
  return one(eqsat::cmd_function("cost_table_MkVar", {"String", "i64", "Nonce"}, "i64"));
}

namespace {

// One cost table per variant over the constructor's input sorts.
DeclarationStep cost_tables_step(Universe universe, VocabularyType type) {
  const ItemDefinition& item = definition_of(type, ItemDefinition::Kind::Enumeration);
  DeclarationStep step;
  step.commands.reserve(item.variants.size());  // sized once, as the variants' constructors
  for (const ItemVariant& variant : item.variants) {
    // Taking the constructor's own input sorts as key means a table can be looked up with exactly
    // the arguments of the term whose cost it holds. As with the constructors, the first
    // unresolved field ends the loop and leaves the earlier tables in the step.
    auto inputs = variant_field_sorts(universe, type, variant);
    if (!inputs) {
      step.failure = std::move(inputs.error());
      break;
    }
    // The plain extension's expression payload has no values: its constructor takes the
    // payload sort "NoExt", its cost table the uninhabited "VarCantHappen".
    if (universe == Universe::Detection && type == VocabularyType::BQExpr && variant.name == "Ext")
      *inputs = {var_cant_happen_sort_name()};
    step.commands.push_back(eqsat::cmd_function(
        "cost_table_" + variant_constructor_name(item, variant), std::move(*inputs), "i64"));
  }
  return step;
}

}  // namespace

DeclarationStep condition_cost_tables_step(Universe universe) {
  return cost_tables_step(universe, VocabularyType::Condition);
}

DeclarationStep expr_cost_tables_step(Universe universe) {
  return cost_tables_step(universe, VocabularyType::BQExpr);
}

// Goes straight to the engine's sort declaration, without a step.
Declared declare_sort_by_name(eqsat::EGraph& egraph, std::string_view name) {
  return declared(egraph.declare_sort(std::string(name)));
}
Declared declare_vector_list_sort(eqsat::EGraph& egraph, std::string_view list,
                                  std::string_view element) {
  return run(egraph, vector_list_sort_step(list, element));
}
Declared declare_container_constructor(eqsat::EGraph& egraph, std::string_view list) {
  return run(egraph, container_constructor_step(list));
}
Declared declare_cons_list_constructors(eqsat::EGraph& egraph, std::string_view element,
                                        std::string_view list) {
  return run(egraph, cons_list_constructors_step(element, list));
}
Declared add_variants(eqsat::EGraph& egraph, Universe universe, VocabularyType type) {
  return run(egraph, variants_step(universe, type));
}
Declared add_struct_constructor(eqsat::EGraph& egraph, Universe universe, VocabularyType type) {
  return run(egraph, struct_constructor_step(universe, type));
}
// The relation is appended to an otherwise empty step here; append_universe_relation itself can
// also extend a step that already holds commands.
Declared add_universe_relation(eqsat::EGraph& egraph, VocabularyType type) {
  DeclarationStep step;
  append_universe_relation(step, type);
  return run(egraph, std::move(step));
}
Declared add_optional_type_constructors(eqsat::EGraph& egraph) {
  return run(egraph, optional_type_constructors_step());
}
Declared add_fold_range_hint_constructors(eqsat::EGraph& egraph) {
  return run(egraph, fold_range_hint_constructors_step());
}
Declared declare_var_cost_table(eqsat::EGraph& egraph) {
  return run(egraph, var_cost_table_step());
}
Declared declare_condition_cost_tables(eqsat::EGraph& egraph, Universe universe) {
  return run(egraph, condition_cost_tables_step(universe));
}
Declared declare_expr_cost_tables(eqsat::EGraph& egraph, Universe universe) {
  return run(egraph, expr_cost_tables_step(universe));
}

}  // namespace bq::egraph
