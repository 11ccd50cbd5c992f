#include "constraint_detection/hintless_definitions.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ast/free_var_occurrences.h"

#include "ast/expanded_size.h"
#include "constraint_detection/rows_ahead.h"
#include "constraint_detection/side_constant_term.h"
#include "constraint_detection/template_verdicts.h"
#include "model/constraint_access.h"
#include "model/problem.h"
#include "model/repeated_definitions.h"
#include "model/shared_expansion.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

// The binary decision variable whose element (or whole scalar) the expression is.
std::optional<support::Symbol> binary_variable_of(const ast::TypedExpr& e,
                                                  const model::Namespace& ns) {
  const ast::TypedExpr* at = &e;
  while (true) {
    if (const auto* subscript = at->get_if<ast::TypedExpr::Subscript>()) {
      for (const auto& index : subscript->subscripts.inner)
        if (index->inner.is<ast::TypedExpr::Slice>()) return std::nullopt;  // a view, not one
      at = &subscript->body->inner;
    } else if (const auto* sig = at->get_if<ast::TypedExpr::Sig>()) {
      at = &sig->body->inner;
    } else {
      break;
    }
  }
  const auto* var = at->get_if<ast::TypedExpr::FVar>();
  if (var == nullptr) return std::nullopt;
  const auto* declared = ns.decision_vars().find(var->name);
  if (declared == nullptr || declared->inner.kind != model::DecisionVarKind::BINARY)
    return std::nullopt;
  return var->name;
}

// The sides of a definition's comparison, with its sense (a family's, in its body).
struct Sides {
  const ast::TypedExpr* lhs;
  const ast::TypedExpr* rhs;
  model::ConstraintSense sense;
};

Sides sides_of(const model::Constraint& constraint) {
  if (const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node))
    return {&simple->left()->inner, &simple->right()->inner, simple->sense.inner};
  const auto& family = std::get<model::ComparisonFamily>(constraint.body.node);
  const model::FamilyFunctionParts parts = model::constraint_function_body(family.body);
  return {&parts.comparison.lhs->inner, &parts.comparison.rhs->inner,
          model::constraint_sense_of(family.body).inner};
}

struct Definition {
  bool inequality;
  bool never_a_side;
  // Of an inequality comparing two binaries, `a <= b`: b, the binary bounding the other.
  std::optional<support::Symbol> bounding;
};

// Read off the definition as written: a comparison of whole arrays of two binaries compares
// elements of the two in each of its instances, so it needs no normal form first (which would
// build the family of its elements).
Definition classify(const model::Constraint& constraint, const model::Namespace& ns) {
  const Sides sides = sides_of(constraint);
  const bool inequality = sides.sense != model::ConstraintSense::EQUAL;
  const std::optional<support::Symbol> left = binary_variable_of(*sides.lhs, ns);
  const std::optional<support::Symbol> right = binary_variable_of(*sides.rhs, ns);
  if (!left || !right || *left == *right) return {inequality, false, std::nullopt};
  if (!inequality) return {false, true, std::nullopt};
  return {true, true, sides.sense == model::ConstraintSense::LESS_THAN_EQUAL ? *right : *left};
}

// The classification of rows by their template's key (row_templates.h): the sense and the names
// a template holds are all `classify` reads, so rows of one key are classified alike. Rows of a
// coefficient of a hundred values written as a literal take a hundred templates in turn, and
// would each be classified again. Direct-mapped by a few bits of the key; a place taken by
// another key is classified afresh and overwritten.
class ClassifiedTemplates {
 public:
  const Definition* find(std::uint64_t key) const {
    const Place& place = places_[index(key)];
    return place.held && place.key == key ? &place.definition : nullptr;
  }
  void keep(std::uint64_t key, const Definition& definition) {
    places_[index(key)] = Place{key, true, definition};
  }

 private:
  static constexpr int kPlaceBits = 8;
  static std::size_t index(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> (64 - kPlaceBits));
  }
  struct Place {
    std::uint64_t key = 0;
    bool held = false;
    Definition definition{};
  };
  std::array<Place, std::size_t{1} << kPlaceBits> places_{};
};

// Every name the definition's sides mention, and those the named expressions they mention
// mention in turn.
void add_names_mentioned(const model::Constraint& constraint, const model::Namespace& ns,
                         std::unordered_set<support::Symbol>& names) {
  const Sides sides = sides_of(constraint);
  std::vector<const ast::TypedExpr*> pending{sides.lhs, sides.rhs};
  while (!pending.empty()) {
    const ast::TypedExpr* e = pending.back();
    pending.pop_back();
    ast::FreeVarOccurrences<ast::TypedPhase> walk(*e, ast::SharedCells::Once);
    while (const auto* var = walk.next()) {
      if (!names.insert(var->name).second) continue;
      if (const auto* named = ns.named_exprs().find(var->name))
        pending.push_back(&named->inner.definition->inner);
    }
  }
}

// The links of two binaries `a <= b` that take part in no record, beside inequalities that may
// be sides. The rules keep a comparison's meaning, and no comparison equivalent to `a <= b`
// bounds b by a multiple of a: the link is never a side, and can only be a big-M tie of a to b
// (`a <= 1 * b`, a bounded by 0 and 1), which an SOS1 record takes when b is among the binaries
// of a side. A side names b; so a link whose b no other definition names, directly or through
// named expressions, takes part in none. Not when the compile fixes variables: a fixed b turns
// the link into a bound of a alone.
// A definition with the template of the last one walked (row_templates.h) mentions the same
// names: every name of its tree is among its words, which only its slots are left out of.
std::vector<bool> untied_links(const model::Problem& problem,
                               std::span<const model::ConstraintMap::value_type* const> names,
                               std::span<const std::optional<support::Symbol>> bounding,
                               const RowTemplates& templates) {
  std::unordered_set<support::Symbol> mentioned;
  const bool templated = templates.size() == bounding.size();
  std::optional<std::size_t> last;  // the last definition walked with a template
  std::size_t n = 0;
  support::InterruptCountdown countdown;
  for (const auto* entry : names)
    for (const auto& definition : entry->second) {
      countdown.tick();
      const std::size_t at = n++;
      if (bounding[at]) continue;
      const bool has = templated && templates.has(at);
      if (has && last && templates.same(*last, at)) continue;
      add_names_mentioned(definition.inner, problem.namespace_, mentioned);
      if (has) last = at;
    }
  std::vector<bool> untied(bounding.size(), false);
  for (std::size_t k = 0; k < bounding.size(); ++k)
    untied[k] = bounding[k] && !mentioned.contains(*bounding[k]);
  return untied;
}

}  // namespace

HintlessDefinitions hintless_definitions(const model::Problem& problem, bool hints_limited,
                                         bool variables_fixed, bool row_templates,
                                         const std::function<void()>& first_side,
                                         model::SharedRepeatedFlags* repeats) {
  HintlessDefinitions out;
  std::vector<std::uint8_t>& inequalities = out.inequality;
  bool every_inequality_never_a_side = true;
  // Not on the general road, which loads every definition.
  const bool fast = !support::general_road_only();
  // Whether no definition may be a side: read on until one may. Then the model has no hint,
  // and none is loaded.
  bool none_a_side = fast;
  // Whether each definition that takes part in no record is left out on its own: not with a
  // limit on the hints read, among which the run's hints of such a definition (a side whose
  // record the compiler drops) may be.
  const bool each_alone = fast && !hints_limited;
  std::vector<std::uint8_t> no_record;
  std::vector<std::optional<support::Symbol>> bounding;
  support::InterruptCountdown countdown;  // a model may define a million constraints one by one
  bool side_met = !first_side;            // nobody to tell
  model::FarExpansion far;
  DifferenceOfSides difference(problem.namespace_, variables_fixed);
  TemplateVerdicts verdicts;
  ClassifiedTemplates classified;
  Definition last{};  // of the definition walked last
  // The definition whose words the verdicts were last given.
  std::size_t looked_up = std::numeric_limits<std::size_t>::max();
  out.expands_far = far.named_expressions(problem.namespace_);
  out.names.reserve(problem.constraint_map.size());
  out.name_starts.reserve(problem.constraint_map.size() + 1);
  // A definition under each name at least.
  bounding.reserve(problem.constraint_map.size());
  inequalities.reserve(problem.constraint_map.size());
  out.may_be_side.reserve(problem.constraint_map.size());
  no_record.reserve(problem.constraint_map.size());
  if (row_templates) out.templates.reserve(problem.constraint_map.size());
  // The rows' cells are read here first, while the compile reads them on its own thread.
  RowsAhead ahead(problem.constraint_map);
  for (const auto& entry : problem.constraint_map) {
    ahead.step();
    out.names.push_back(&entry);
    out.name_starts.push_back(inequalities.size());
    const auto& definitions = entry.second;
    // A name's only definition repeats none: told here, without a call a row.
    if (definitions.size() == 1) {
      out.repeated.push_back(false);
    } else if (repeats != nullptr) {
      const std::vector<bool>& flags = repeats->of(definitions);
      out.repeated.insert(out.repeated.end(), flags.begin(), flags.end());
    } else {
      std::vector<bool> flags;
      model::append_repeated_among(definitions, flags);
      out.repeated.insert(out.repeated.end(), flags.begin(), flags.end());
    }
    if (definitions.size() > 1 && !out.repeated_name) {
      std::size_t distinct = 0;  // a definition added twice is one constraint
      for (std::size_t k = out.repeated.size() - definitions.size(); k < out.repeated.size(); ++k)
        distinct += out.repeated[k] ? 0 : 1;
      out.repeated_name = distinct > 1;
    }
    for (const auto& definition : definitions) {
      countdown.tick();
      // The row's template first: a tree small enough to be one cannot expand far, and the
      // reading below may take the verdict of the row before of the same template.
      const auto* simple = std::get_if<model::SimpleComparison>(&definition.inner.body.node);
      if (simple != nullptr &&
          !std::holds_alternative<model::ComparisonShape::Scalar>(simple->shape.node))
        simple = nullptr;
      const std::size_t n = inequalities.size();
      std::size_t written_out = 0;
      if (row_templates && simple != nullptr)
        written_out =
            out.templates.add(*simple, ahead.cells_asked() && &definition == &definitions.front());
      else if (row_templates)
        out.templates.add_none();
      // The sense and the names a template holds are all its classification reads (a view or a
      // type ascription makes no template): a row of the template of the row before is
      // classified as that one was.
      if (!(written_out > 0 && out.templates.as_before(n))) {
        const std::optional<std::uint64_t> key =
            written_out > 0 ? out.templates.key(n) : std::optional<std::uint64_t>();
        const Definition* known = key ? classified.find(*key) : nullptr;
        if (known != nullptr) {
          last = *known;
        } else {
          last = classify(definition.inner, problem.namespace_);
          if (key) classified.keep(*key, last);
        }
      }
      const Definition& d = last;
      inequalities.push_back(d.inequality);
      bounding.push_back(d.bounding);
      every_inequality_never_a_side =
          every_inequality_never_a_side && (!d.inequality || d.never_a_side);
      const bool small = written_out > 0 && written_out <= ast::kMaxExpandedNodes;
      // Otherwise measured, while its cells are at hand. A row sharing sub-expressions far past
      // its size is no template: written out, its words would be exponentially many.
      const bool row_expands_far = !small && far.constraint(definition.inner);
      out.expands_far = out.expands_far || row_expands_far;
      if (row_expands_far && written_out > 0) out.templates.drop_last();
      const bool templated = written_out > 0 && !row_expands_far;
      // A link of two binaries is no side, and its difference of sides (`a - b`, no constant)
      // may be a tie's: reading it tells nothing more, unless the compile fixes variables.
      const bool link = d.bounding.has_value() && !variables_fixed;
      const bool read = (each_alone || none_a_side) && !link;
      DifferenceVerdict verdict;
      if (read && simple != nullptr) {
        std::optional<DifferenceVerdict> known;
        // Looked up by the template's key rather than its words, when it has one: one key
        // stands for one template's words, and hashing a key is a word's work where the words
        // are a dozen.
        const std::optional<std::uint64_t> key =
            templated ? out.templates.key(n) : std::optional<std::uint64_t>();
        std::span<const std::uint64_t> by_key;
        if (key)
          by_key = std::span<const std::uint64_t>(&*key, 1);
        else if (templated)
          by_key = out.templates.words(n);
        const std::size_t most_monomials = TemplateVerdicts::most_monomials(
            out.templates.last_names(), out.templates.last_linear());
        if (templated) {
          const bool words_as_before = looked_up + 1 == n && out.templates.as_before(n);
          known = verdicts.find(by_key, out.templates.slots(n), most_monomials, words_as_before);
          looked_up = n;
        }
        if (known) {
          verdict = *known;
        } else {
          verdict = difference(*simple);
          if (templated) verdicts.remember(by_key, out.templates.slots(n), most_monomials, verdict);
        }
      }
      const bool no_side = (d.inequality && d.never_a_side) || verdict.no_side;
      none_a_side = none_a_side && no_side;
      if (!no_side && !side_met) {
        side_met = true;
        first_side();
      }
      out.may_be_side.push_back(!no_side);
      no_record.push_back(verdict.no_record);
      // None for a row left out on its own.
      if (templated && each_alone && verdict.no_record) out.templates.drop_last();
    }
  }
  out.name_starts.push_back(inequalities.size());
  if (none_a_side && !inequalities.empty() &&
      support::fast_road(support::FastRoad::kSideConstantTerm)) {
    out.skipped.assign(inequalities.size(), true);
    return out;
  }
  // Inequalities are skipped only all together: one that may be an at-most-one side could have
  // the others tied to it.
  if (every_inequality_never_a_side)
    out.skipped = inequalities;
  else
    out.skipped.assign(inequalities.size(), false);
  const bool some_link = std::ranges::any_of(bounding, [](const auto& b) { return b.has_value(); });
  if (!every_inequality_never_a_side && some_link && fast && !variables_fixed) {
    const std::vector<bool> untied = untied_links(problem, out.names, bounding, out.templates);
    if (std::ranges::find(untied, true) != untied.end() &&
        support::fast_road(support::FastRoad::kUntiedLinks))
      out.skipped.assign(untied.begin(), untied.end());
  }
  // One pass a step over the definitions: a model may define a million.
  bool alone = false;
  for (std::size_t n = 0; n < out.skipped.size(); ++n) {
    const bool skipped = (out.skipped[n] | out.repeated[n]) != 0;
    out.skipped[n] = skipped;
    alone = alone || (each_alone && no_record[n] && !skipped);
    out.budgeted += skipped ? 0 : 1;
  }
  // Those that take part in no record, each on its own.
  // And, in the same pass, the names with a definition left.
  out.loaded = out.budgeted;
  const bool each_left_out = alone && support::fast_road(support::FastRoad::kSideConstantTerm);
  std::uint64_t n = 0;
  for (std::size_t place = 0; place < out.names.size(); ++place) {
    bool loaded = false;
    for (const std::uint64_t end = out.end_of(place); n < end; ++n) {
      if (out.skipped[n]) continue;
      if (each_left_out && no_record[n]) {
        out.skipped[n] = true;
        --out.loaded;
        continue;
      }
      loaded = true;
    }
    if (loaded) out.names_loaded.push_back(place);
  }
  return out;
}

}  // namespace bq::constraint_detection
