#include "latex/problem/family_conditions.h"

#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "egraph/commands.h"
#include "egraph/conversion.h"
#include "egraph/programs/stream_optimization.h"
#include "egraph/programs/stream_rules.h"
#include "egraph/tree/typing_facts.h"
#include "latex/problem/family_index_sets.h"
#include "latex/refinement/refinement.h"

namespace bq::latex {
namespace {

using FamilyComprehension = egraph::Comprehension<egraph::LatexExtension>;
using IndexSetDescriptions = std::vector<std::optional<LatexBQExpr>>;

// One description per component of a key set given as an expression: the components of a
// tuple streamed, the operand of another stream, else the expression itself.
IndexSetDescriptions element_set_descriptions(const typing::Expr& set) {
  IndexSetDescriptions out;
  if (const auto* stream = set.get_if<typing::Expr::ToStream>()) {
    if (const auto* tuple = stream->operand->inner.get_if<typing::Expr::Tuple>()) {
      for (const typing::ExprRef& c : tuple->components) {
        out.push_back(index_set_description_of_set_expr(c->inner));
      }
      return out;
    }
    out.push_back(index_set_description_of_set_expr(stream->operand->inner));
    return out;
  }
  out.push_back(index_set_description_of_set_expr(set));
  return out;
}

IndexSetDescriptions key_type_descriptions(const typing::Type& key) {
  IndexSetDescriptions out;
  if (const auto* tuple = key.get_if<typing::Type::Tuple>()) {
    for (const typing::TypeRef& c : tuple->components) {
      out.push_back(index_set_description_of_type(c->inner));
    }
    return out;
  }
  if (const auto* element = key.get_if<typing::Type::ElementOf>()) {
    return element_set_descriptions(element->set->inner);
  }
  out.push_back(index_set_description_of_type(key));
  return out;
}

// The index sets of the two domains whose elements are known per dimension: the keys of a
// total dictionary and the indices of an array. None for any other domain.
std::optional<IndexSetDescriptions> domain_index_sets(const typing::Expr& domain) {
  if (const auto* keys = domain.get_if<typing::Expr::DictOp>()) {
    if (keys->operator_.inner != ast::DictOpKind::Keys) return std::nullopt;
    const auto* dict = typing::recorded_type(*keys->dict).get_if<typing::Type::TotalDict>();
    if (!dict) return std::nullopt;
    return key_type_descriptions(dict->key->inner);
  }
  if (const auto* indices = domain.get_if<typing::Expr::Indices>()) {
    const typing::Type& array = typing::recorded_type(*indices->array);
    const std::vector<typing::DimSpec>* shape = nullptr;
    if (const auto* tensor = array.get_if<typing::Type::Tensor>()) shape = &tensor->spec.shape;
    if (const auto* jagged = array.get_if<typing::Type::Jagged>()) shape = &jagged->spec.shape;
    if (!shape) return std::nullopt;
    IndexSetDescriptions out;
    for (const typing::DimSpec& dim : *shape) {
      out.push_back(dim.specified ? index_set_description_of_type((*dim.specified)->inner)
                                  : std::nullopt);
    }
    return out;
  }
  return std::nullopt;
}

void expand_by_index_sets(FamilyComprehension& comprehension, const typing::Expr& domain) {
  std::optional<IndexSetDescriptions> found = domain_index_sets(domain);
  if (!found) return;
  std::vector<LatexBQExpr> sets;
  for (std::optional<LatexBQExpr>& d : *found) {
    if (!d) return;
    sets.push_back(std::move(*d));
  }
  std::vector<LatexCondition> expanded;
  for (LatexCondition& condition : comprehension.conditions) {
    for (LatexCondition& c : expand_condition_by_index_sets(std::move(condition), sets)) {
      expanded.push_back(std::move(c));
    }
  }
  comprehension.conditions = std::move(expanded);
}

// Whether an engine step failed. A step stopped by Ctrl-C did not fail: the stop unwinds, or
// the rendering would go on (and return) with the interpreter's KeyboardInterrupt set.
template <class T>
bool step_failed(const std::expected<T, eqsat::Error>& step) {
  if (step) return false;
  (void)egraph::egglog_error_from_engine_error(step.error());
  return true;
}

// The refinement rules on the comprehension, on an instance of its own; none when any step
// fails (the caller keeps what it has).
std::optional<FamilyComprehension> refine_family_comprehension(
    const FamilyComprehension& comprehension, std::vector<eqsat::Action> seeds) {
  eqsat::EGraph g = new_refine_egraph();
  g.set_run_limits(refinement_run_limits(comprehension.conditions.size() + seeds.size() + 1));
  (void)step_failed(egraph::run_egraph_actions(g, std::move(seeds)));  // refined without them
  auto value = g.eval_expr(egraph::comprehension_to_engine_expr_latex(comprehension));
  if (step_failed(value)) return std::nullopt;
  std::vector<eqsat::Schedule> schedule;
  schedule.push_back(refine_schedule(false));
  if (step_failed(g.run_command(eqsat::cmd_run_schedule(std::move(schedule))))) return std::nullopt;
  auto extracted = g.extract_value(*value);
  if (step_failed(extracted)) return std::nullopt;
  auto decoded = egraph::engine_term_to_comprehension_latex(extracted->dag, extracted->root);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace

FamilyComprehension family_domain_comprehension(const model::ComparisonFamily& family,
                                                const egraph::VarPattern& pattern,
                                                const LatexConversionEnv& env) {
  const typing::Expr& domain = family.domain.expr()->inner;
  egraph::LatexTypingFacts facts;
  std::vector<LatexCondition> conditions =
      egraph::convert_bound_scope_body_3(domain, pattern, env, facts);
  std::vector<eqsat::Action> seeds = egraph::type_of_seed_actions(facts);
  FamilyComprehension comprehension{egraph::bound_pattern_to_expr<egraph::LatexExtension>(pattern),
                                    std::move(conditions)};
  expand_by_index_sets(comprehension, domain);
  comprehension = egraph::choose_optimised_comprehension(
      egraph::build_stream_optimization_latex(comprehension, seeds), comprehension);
  if (std::optional<FamilyComprehension> refined =
          refine_family_comprehension(comprehension, std::move(seeds))) {
    comprehension = std::move(*refined);
  }
  return comprehension;
}

}  // namespace bq::latex
