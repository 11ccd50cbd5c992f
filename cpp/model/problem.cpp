#include "model/problem.h"

#include <algorithm>
#include <utility>

#include "ast/debug/debug_forms.h"
#include "ast/free_var_occurrences.h"
#include "ast/printing/display.h"
#include "diagnostics/records/model_error.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"
#include "typing/views/float_arithmetic.h"

namespace bq::model {
namespace {

using ME = diagnostics::ModelErrorMessage;

// The root is a literal natural 0, or a float literal equal to 0 (0.0 and -0.0).
bool is_literal_zero(const typing::Expr& expr) {
  const auto* literal = expr.get_if<typing::Expr::Literal>();
  if (literal == nullptr) return false;
  using Value = ast::LiteralValue<ast::TypedPhase>;
  if (const auto* i = literal->literal.inner.get_if<Value::Integer>()) return i->value.inner == 0;
  if (const auto* f = literal->literal.inner.get_if<Value::Float>()) return f->value.inner == 0.0;
  return false;
}

typing::FloatExpression literal_zero() {
  typing::TypingEnv empty;
  ast::LiteralValue<ast::LatexPhase> zero =
      ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(std::int64_t{0}), {}};
  auto checked = typing::new_float_expression(
      empty, ast::located_expr<ast::LatexPhase>(
                 ast::LatexExpr::Literal{ast::located(std::move(zero)), {}}));
  if (!std::holds_alternative<typing::FloatExpression>(checked)) {
    support::throw_internal_error("the literal 0 is no float expression");
  }
  return std::move(std::get<typing::FloatExpression>(checked));
}

// The new term of `+=` or `-=`, checked: its unknown names first, then its type. Typing looks
// every free name up among the namespace's declarations and fails at one it does not find, so
// a term that types has no unknown name: its names are gathered only when it does not (a walk
// of every node of a long written sum, which cost a sixth of its typing).
std::expected<typing::FloatExpression, diagnostics::ModelError> checked_term(
    const Problem& problem, const typing::LatexExprRef& expr) {
  typing::TypingEnv env = problem.namespace_.typing_env();
  auto term = typing::new_float_expression(env, expr);
  if (auto* error = std::get_if<typing::TypingError>(&term)) {
    // The least undefined name: a set of names, which a long written sum gives from its
    // distinct terms rather than from each record's.
    std::optional<support::Symbol> undefined;
    for (const support::Symbol name : ast::free_var_name_set(expr->inner)) {
      if (!problem.namespace_.contains(name) && (!undefined || name < *undefined)) undefined = name;
    }
    if (undefined) return std::unexpected(problem.namespace_.undefined_parameter(*undefined));
    return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
  }
  return std::move(std::get<typing::FloatExpression>(term));
}

}  // namespace

Problem problem_new(std::string name, ProblemSense sense, std::optional<std::string> description) {
  return Problem{std::move(name), sense, literal_zero(), Namespace{}, {}, std::move(description)};
}

std::optional<typing::TypingError> problem_set_objective(Problem& problem,
                                                         const typing::LatexExprRef& expr) {
  typing::TypingEnv env = problem.namespace_.typing_env();
  auto objective = typing::new_float_expression(env, expr);
  if (auto* error = std::get_if<typing::TypingError>(&objective)) return std::move(*error);
  problem.objective = std::move(std::get<typing::FloatExpression>(objective));
  return std::nullopt;
}

std::expected<bool, typing::TypingError> problem_take_objective(Problem& problem,
                                                                typing::LatexExprRef& expr) {
  typing::TypingEnv env = problem.namespace_.typing_env();
  if (auto objective = typing::new_float_expression_taking(env, expr)) {
    problem.objective = std::move(*objective);
    return true;
  }
  if (expr.get() == nullptr) return false;
  if (auto error = problem_set_objective(problem, expr)) return std::unexpected(std::move(*error));
  return true;
}

std::optional<diagnostics::ModelError> problem_iadd(Problem& problem,
                                                    const typing::LatexExprRef& expr) {
  auto term = checked_term(problem, expr);
  if (!term) return std::move(term.error());
  problem.objective = is_literal_zero(problem.objective.expr()->inner)
                          ? std::move(*term)
                          : typing::scalar_expr_add(std::move(problem.objective), std::move(*term));
  return std::nullopt;
}

std::optional<diagnostics::ModelError> problem_isub(Problem& problem,
                                                    const typing::LatexExprRef& expr) {
  auto term = checked_term(problem, expr);
  if (!term) return std::move(term.error());
  if (is_literal_zero(term->expr()->inner)) return std::nullopt;
  problem.objective = is_literal_zero(problem.objective.expr()->inner)
                          ? typing::scalar_expr_neg(std::move(*term))
                          : typing::scalar_expr_sub(std::move(problem.objective), std::move(*term));
  return std::nullopt;
}

namespace {

// How many entries on from the name met last, or back, a new name is looked for before the
// search from the root: a loop's numbered names land a few entries on when they extend the names
// before them ("pair10" after "pair1" and "pair100", met after "pair9"), and a graph's edge names
// a few entries back ("e_1_183_0" before "e_1_2_0" to "e_1_2_2", met just after them). Each step
// compares one name: far fewer than the levels of the tree above, whose nodes are cold.
constexpr int kNeighbourSteps = 4;

// A new entry for `name` just before `at`, where the walk found it belongs.
ConstraintMap::iterator new_entry_before(ConstraintMap& map, ConstraintMap::iterator at,
                                         std::string_view name) {
  return map.emplace_before(at, name);
}

// `name`'s entry within kNeighbourSteps of `last`, made there when it is new; `map.end()` when it
// sorts further off. Each neighbour's name is compared once, three ways. Inline: the usual road
// is a comparison or two, and a call costs as much.
[[gnu::always_inline]] inline ConstraintMap::iterator entry_near(ConstraintMap& map,
                                                                 ConstraintMap::iterator last,
                                                                 std::string_view name) {
  const int order = constraint_name_order(last->first, name);
  if (order == 0) return last;
  if (order < 0) {
    // The first entry on from `last` whose name is not less than `name`.
    auto at = std::next(last);
    for (int step = 0; step < kNeighbourSteps; ++step, ++at) {
      const int next = at == map.end() ? 1 : constraint_name_order(at->first, name);
      if (next == 0) return at;
      if (next > 0) return new_entry_before(map, at, name);
    }
    return map.end();
  }
  // The first entry back from `last` whose name is not greater than `name`; `name` goes after it.
  auto after = last;
  for (int step = 0; step < kNeighbourSteps; ++step) {
    if (after == map.begin()) return new_entry_before(map, after, name);
    const auto before = std::prev(after);
    const int previous = constraint_name_order(before->first, name);
    if (previous == 0) return before;
    if (previous < 0) return new_entry_before(map, after, name);
    after = before;
  }
  return map.end();
}

}  // namespace

ConstraintDefinitions& LastConstraintName::entry(ConstraintMap& map, std::string_view name) {
  // The entry that served last stands where the next name's run is kept: the first for one
  // run, the second for two in turn.
  std::size_t served = guess_;
  ConstraintMap::iterator at = held_ == 0 ? map.end() : entry_near(map, at_[guess_], name);
  if (at == map.end()) at = entry_elsewhere(map, name, served);
  // Most recent first.
  for (std::size_t k = served; k > 0; --k) at_[k] = at_[k - 1];
  at_[0] = at;
  return at->second;
}

ConstraintMap::iterator LastConstraintName::entry_elsewhere(ConstraintMap& map,
                                                            std::string_view name,
                                                            std::size_t& served) {
  if (held_ > 1) {
    // The kept entry sharing the longest start with `name`, the most recent among those
    // sharing more than the one tried already, which is not tried again.
    std::size_t nearest = guess_;
    std::size_t longest = shared_start(at_[guess_]->first, name);
    for (std::size_t k = 0; k < held_; ++k) {
      const std::size_t shared = shared_start(at_[k]->first, name);
      if (shared > longest) {
        nearest = k;
        longest = shared;
      }
    }
    if (nearest != guess_) {
      const ConstraintMap::iterator at = entry_near(map, at_[nearest], name);
      if (at != map.end()) {
        served = guess_ = nearest;
        return at;
      }
    }
  }
  // Another run of names, or a name far from its run's kept one: it takes the place of the
  // entry met longest ago.
  served = held_ < kKeptEntries ? held_++ : kKeptEntries - 1;
  return map.try_emplace(name).first;
}

std::optional<diagnostics::ModelError> add_constraint(Problem& problem,
                                                      const SharedConstraint& constraint,
                                                      ast::SrcSpan call) {
  ConstraintDefinitions& definitions =
      problem.last_constraint_name.entry(problem.constraint_map, constraint->inner.name);
  if (definitions.empty()) {
    definitions.push_back(constraint);
    return std::nullopt;
  }
  const ast::Located<Constraint>& first = definitions.front();
  const auto* first_family = std::get_if<ComparisonFamily>(&first.inner.body.node);
  const auto* new_family = std::get_if<ComparisonFamily>(&constraint->inner.body.node);
  const auto* first_simple = std::get_if<SimpleComparison>(&first.inner.body.node);
  const auto* new_simple = std::get_if<SimpleComparison>(&constraint->inner.body.node);
  std::optional<ME> refused;
  if (first_family && new_family) {
    const std::size_t expected = family_subscript_count(*first_family);
    const std::size_t actual = family_subscript_count(*new_family);
    if (expected != actual) {
      refused = ME{ME::InconsistentConstraintDimension{std::string(constraint->inner.name),
                                                       expected, actual}};
    }
  } else if (!(first_simple && new_simple && same_comparison(*first_simple, *new_simple))) {
    refused = ME{ME::ConflictingConstraintDefinition{
        std::string(constraint->inner.name), constraint_record(first.inner), first.src_span,
        constraint_record(constraint->inner), constraint->src_span}};
  }
  if (refused) {
    std::string name(constraint->inner.name);
    return diagnostics::ModelError::wrap(std::move(*refused))
        .push(diagnostics::ModelCallStackItem{
            diagnostics::ModelCallStackItem::AddConstraint{std::move(name), std::move(call)}});
  }
  definitions.push_back(constraint);
  return std::nullopt;
}

std::optional<diagnostics::ModelError> add_constraint(Problem& problem,
                                                      ast::Located<Constraint>&& constraint,
                                                      ast::SrcSpan call) {
  return add_constraint(problem, share_constraint(std::move(constraint)), std::move(call));
}

PartIdentifiers placeholder_keys_list(const Constraint& constraint) {
  PartIdentifiers ids;
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node)) {
    ids.add(simple->left()).add(simple->right());
  } else {
    const auto& family = std::get<ComparisonFamily>(constraint.body.node);
    ids.add(family.domain.expr()).add(family.body.expr());
  }
  return ids;
}

ProblemText problem_text(const Problem& problem) {
  // Printed into `tail`, moved into the chunks before a constraint once it holds 64 KiB (its pages
  // given back as it is copied): many rows never grow one string by doubling, and a single long
  // constraint stays where it was printed. Each long text is appended once: `", x=" + text` would
  // copy it twice more.
  constexpr std::size_t kMovedBytes = std::size_t{64} << 10;
  ProblemText text;
  std::string& out = text.tail;
  out = "Problem(name=" + support::debug_string(problem.name) + ", sense=";
  out += diagnostics::problem_sense_text(static_cast<std::uint8_t>(problem.sense));
  out += ", objective=";
  ast::display_expr_to(problem.objective.expr()->inner, text.head, out);
  out += ", ";
  if (problem.constraint_map.empty()) {
    out += "constraints=[]";
  } else {
    out += "constraints={";
    for (const auto& [name, definitions] : problem.constraint_map) {
      // A text shown only in its start (ast::DisplayPrefixScope) ends once that is written.
      if (ast::display_stopped(out)) break;
      out += name;
      out += ": [";
      for (const auto& definition : definitions) {
        if (ast::display_stopped(out)) break;
        if (out.size() >= kMovedBytes) text.head.append_moving(out);
        fmt_constraint_to(definition.inner, text.head, out);
        out += ',';
      }
      out += "],";
    }
    out += "}";
  }
  out += ')';
  return text;
}

std::string fmt_problem(const Problem& problem) {
  ProblemText text = problem_text(problem);
  if (text.head.size() == 0) return std::move(text.tail);
  text.head.append_moving(text.tail);
  return text.head.take();
}

void debug_fmt(support::DebugWriter& w, const Problem& problem) {
  w.record("Problem")
      .field("name", problem.name)
      .field_with(
          "sense",
          [&](support::DebugWriter& dw) {
            dw.unit(diagnostics::problem_sense_name(static_cast<std::uint8_t>(problem.sense)));
          })
      .field("objective", problem.objective)
      .field("namespace", problem.namespace_)
      .field_with("constraint_map",
                  [&](support::DebugWriter& dw) {
                    auto map = dw.map();
                    for (const auto& [name, definitions] : problem.constraint_map)
                      map.entry(name, definitions);
                  })
      .field("description", problem.description);
}

diagnostics::HeldRef problem_record(const Problem& problem) {
  return diagnostics::hold(problem, &fmt_problem);
}

}  // namespace bq::model
