#include "constraint_detection/written_row_families.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <set>
#include <utility>
#include <variant>

#include "ast/binders.h"
#include "ast/build.h"
#include "ast/deep_recursion.h"
#include "model/constraint_sense.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using ast::LatexPhase;
using typing::Expr;
using typing::ExprRef;
using LRef = ast::ExprRef<LatexPhase>;
using LExpr = ast::LatexExpr;

// Fewer rows than this go in one by one: a family costs a typing and a rule.
constexpr std::size_t kLeastRows = 64;
// Deeper trees are no template here (their walks recurse).
constexpr int kDeepestTemplate = 64;

// Whether two literals are the same value: floats by their bits, so -0.0 stays apart from 0.0.
bool same_literal(const ast::LiteralValue<ast::TypedPhase>& a,
                  const ast::LiteralValue<ast::TypedPhase>& b) {
  if (a.node.index() != b.node.index()) return false;
  if (const auto* i = a.get_if<ast::LiteralValue<ast::TypedPhase>::Integer>())
    return i->value.inner ==
           std::get<ast::LiteralValue<ast::TypedPhase>::Integer>(b.node).value.inner;
  if (const auto* f = a.get_if<ast::LiteralValue<ast::TypedPhase>::Float>())
    return std::bit_cast<std::uint64_t>(f->value.inner) ==
           std::bit_cast<std::uint64_t>(
               std::get<ast::LiteralValue<ast::TypedPhase>::Float>(b.node).value.inner);
  return false;  // texts and booleans are no part of a template
}

const std::int64_t* subscript_integer(const ExprRef& e) {
  const auto* literal = e->inner.get_if<Expr::Literal>();
  if (literal == nullptr) return nullptr;
  const auto* integer =
      literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::Integer>();
  return integer == nullptr ? nullptr : &integer->value.inner;
}

// Whether `row` has the template's tree, its subscripting integer literals apart, which are
// appended to `slots` in walk order. Other nodes than these are no template.
bool same_template(const ExprRef& model, const ExprRef& row, std::vector<std::int64_t>& slots,
                   int depth = 0) {
  if (depth > kDeepestTemplate || model->inner.node.index() != row->inner.node.index())
    return false;
  const Expr& m = model->inner;
  const Expr& r = row->inner;
  if (const auto* literal = m.get_if<Expr::Literal>())
    return same_literal(literal->literal.inner, r.get_if<Expr::Literal>()->literal.inner);
  if (const auto* name = m.get_if<Expr::FVar>()) return name->name == r.get_if<Expr::FVar>()->name;
  if (const auto* v = m.get_if<Expr::OverloadedBinaryNumeric>()) {
    const auto* w = r.get_if<Expr::OverloadedBinaryNumeric>();
    return v->operator_.inner == w->operator_.inner &&
           same_template(v->lhs, w->lhs, slots, depth + 1) &&
           same_template(v->rhs, w->rhs, slots, depth + 1);
  }
  if (const auto* v = m.get_if<Expr::OverloadedUnaryNumeric>()) {
    const auto* w = r.get_if<Expr::OverloadedUnaryNumeric>();
    return v->operator_.inner == w->operator_.inner &&
           same_template(v->arg, w->arg, slots, depth + 1);
  }
  if (const auto* v = m.get_if<Expr::Subscript>()) {
    const auto* w = r.get_if<Expr::Subscript>();
    if (v->body->inner.get_if<Expr::FVar>() == nullptr ||
        !same_template(v->body, w->body, slots, depth + 1) ||
        v->subscripts.inner.size() != w->subscripts.inner.size())
      return false;
    for (std::size_t k = 0; k < v->subscripts.inner.size(); ++k) {
      const ExprRef& item = v->subscripts.inner[k];
      const ExprRef& other = w->subscripts.inner[k];
      if (subscript_integer(item) != nullptr) {
        const std::int64_t* value = subscript_integer(other);
        if (value == nullptr) return false;
        slots.push_back(*value);
      } else if (!same_template(item, other, slots, depth + 1)) {
        return false;
      }
    }
    return true;
  }
  return false;
}

bool same_row_template(const model::SimpleComparison& model, const model::SimpleComparison& row,
                       std::vector<std::int64_t>& slots) {
  slots.clear();
  return model.sense.inner == row.sense.inner && same_template(model.left, row.left, slots) &&
         same_template(model.right, row.right, slots);
}

// The literals of a group's rows: how they step from one row to the next, rows sorted by them.
struct Steps {
  std::vector<std::int64_t> base;  // the first sorted row's literals
  std::vector<bool> varies;        // slots that step with the rows
  std::int64_t start = 0;          // the first varying slot's first value
  std::int64_t step = 0;           // the step of every varying slot
};

std::optional<Steps> steps_of(std::vector<std::vector<std::int64_t>> tuples) {
  std::sort(tuples.begin(), tuples.end());
  if (tuples.size() < 2 || tuples.front().empty()) return std::nullopt;
  Steps steps;
  steps.base = tuples.front();
  const std::size_t width = steps.base.size();
  steps.varies.assign(width, false);
  for (std::size_t j = 0; j < width; ++j) {
    const std::int64_t d = tuples[1][j] - tuples[0][j];
    if (d == 0) continue;
    if (steps.step != 0 && d != steps.step) return std::nullopt;
    if (steps.step == 0) {
      steps.step = d;
      steps.start = tuples[0][j];
    }
    steps.varies[j] = true;
  }
  if (steps.step <= 0) return std::nullopt;  // sorted ascending, the first step is positive
  // Wide enough that no value below overflows: literals past 2^40 go in one by one.
  constexpr std::int64_t kWidest = std::int64_t{1} << 40;
  for (std::int64_t v : steps.base)
    if (v > kWidest || v < -kWidest) return std::nullopt;
  if (steps.step > kWidest / static_cast<std::int64_t>(tuples.size())) return std::nullopt;
  for (std::size_t k = 0; k < tuples.size(); ++k) {
    const std::int64_t moved = static_cast<std::int64_t>(k) * steps.step;
    for (std::size_t j = 0; j < width; ++j)
      if (tuples[k][j] != steps.base[j] + (steps.varies[j] ? moved : 0)) return std::nullopt;
  }
  return steps;
}

LRef integer_literal(std::int64_t value) {
  ast::LiteralValue<LatexPhase> literal =
      ast::LiteralValue<LatexPhase>::Integer{ast::located(value), {}};
  return ast::located_expr<LatexPhase>(LExpr::Literal{ast::located(std::move(literal)), {}});
}

// The row's tree in the form a user writes it, each subscripting integer literal of slot j
// replaced by `index + (base_j - start)` where it varies.
class FamilyBody {
 public:
  FamilyBody(const Steps& steps, support::Symbol index) : steps_(steps), index_(index) {}

  LRef of(const ExprRef& e) {
    const Expr& node = e->inner;
    if (const auto* literal = node.get_if<Expr::Literal>()) {
      if (const auto* i =
              literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::Integer>())
        return integer_literal(i->value.inner);
      const auto& f =
          std::get<ast::LiteralValue<ast::TypedPhase>::Float>(literal->literal.inner.node);
      ast::LiteralValue<LatexPhase> value =
          ast::LiteralValue<LatexPhase>::Float{ast::located(f.value.inner), {}};
      return ast::located_expr<LatexPhase>(LExpr::Literal{ast::located(std::move(value)), {}});
    }
    if (const auto* name = node.get_if<Expr::FVar>())
      return ast::located_expr<LatexPhase>(LExpr::FVar{name->name});
    if (const auto* v = node.get_if<Expr::OverloadedBinaryNumeric>())
      return ast::located_expr<LatexPhase>(ast::build::overloaded_binary_numeric(
          ast::located(v->operator_.inner), of(v->lhs), of(v->rhs)));
    if (const auto* v = node.get_if<Expr::OverloadedUnaryNumeric>())
      return ast::located_expr<LatexPhase>(
          ast::build::overloaded_unary_numeric(ast::located(v->operator_.inner), of(v->arg)));
    const auto& subscript = std::get<Expr::Subscript>(node.node);
    std::vector<LRef> items;
    for (const ExprRef& item : subscript.subscripts.inner) {
      if (const std::int64_t* value = subscript_integer(item))
        items.push_back(slot(*value));
      else
        items.push_back(of(item));
    }
    return ast::located_expr<LatexPhase>(
        ast::build::subscript(of(subscript.body), ast::located(std::move(items))));
  }

 private:
  LRef slot(std::int64_t value) {
    const std::size_t j = at_++;
    if (!steps_.varies[j]) return integer_literal(value);
    LRef index = ast::located_expr<LatexPhase>(LExpr::FVar{index_});
    const std::int64_t offset = steps_.base[j] - steps_.start;
    if (offset == 0) return index;
    const ast::BinaryNumericOp op =
        offset > 0 ? ast::BinaryNumericOp::Add : ast::BinaryNumericOp::Sub;
    return ast::located_expr<LatexPhase>(ast::build::overloaded_binary_numeric(
        ast::located(op), std::move(index), integer_literal(offset > 0 ? offset : -offset)));
  }

  const Steps& steps_;
  support::Symbol index_;
  std::size_t at_ = 0;
};

// The group's rows as one family, typed in the namespace; none when it does not type.
std::optional<model::Constraint> family_of(const model::Namespace& ns,
                                           const model::SimpleComparison& row, const Steps& steps,
                                           std::size_t rows, support::Symbol index,
                                           std::string name) {
  FamilyBody body(steps, index);
  LRef lhs = body.of(row.left);
  LRef rhs = body.of(row.right);
  LRef comparison = ast::located_expr<LatexPhase>(LExpr::OverloadedComparison{
      ast::Comparison<LatexPhase>{ast::located(model::comparison_operator_of(row.sense.inner)),
                                  std::move(lhs),
                                  std::move(rhs),
                                  {}}});
  const std::vector<support::Symbol> bound{index};
  LRef closed = ast::abstract_free_vars_located<LatexPhase>(*comparison, 0, bound);
  ast::Pattern<LatexPhase>::BVar variable{0, ast::located(ast::IrrelevantName{index}), {}};
  ast::PatternRef<LatexPhase> pattern(ast::located(ast::Pattern<LatexPhase>(std::move(variable))));
  LRef function = ast::located_expr<LatexPhase>(
      ast::build::lam(std::move(pattern), std::nullopt, std::move(closed)));
  const std::int64_t stop = steps.start + static_cast<std::int64_t>(rows) * steps.step;
  // Spelled as a user would: `range(stop)` from 0 by 1, which the rules compare with the
  // ranges that variables' shapes and other families are written over.
  using Spec = ast::RangeSpec<LatexPhase>;
  Spec spec =
      steps.step != 1 ? Spec{Spec::FromToStep{integer_literal(steps.start), integer_literal(stop),
                                              integer_literal(steps.step)}}
      : steps.start != 0 ? Spec{Spec::FromTo{integer_literal(steps.start), integer_literal(stop)}}
                         : Spec{Spec::To{integer_literal(stop)}};
  LRef domain = ast::located_expr<LatexPhase>(ast::build::range(std::move(spec)));
  typing::TypingEnv env = ns.typing_env();
  typing::TypingResult<model::Constraint> family =
      model::new_stream_expression(env, domain, function, std::move(name), std::nullopt);
  if (auto* typed = std::get_if<model::Constraint>(&family)) return std::move(*typed);
  return std::nullopt;
}

bool names_an_item(const model::Namespace& ns, support::Symbol name) {
  return ns.placeholders().contains(name) || ns.decision_vars().contains(name) ||
         ns.named_exprs().contains(name);
}

// A loaded definition, a comparison of scalars alone under its name or not (none: it ends a
// run of rows).
struct Loaded {
  std::uint64_t n = 0;
  const std::string* name = nullptr;
  const model::SimpleComparison* simple = nullptr;
};

// The rows as a group, when they are enough and step alike, and their family types.
std::optional<WrittenRowGroup> group_of(const model::Problem& problem, std::span<const Loaded> rows,
                                        std::span<const std::vector<std::int64_t>> tuples,
                                        support::Symbol index) {
  if (rows.size() < kLeastRows) return std::nullopt;
  std::optional<Steps> steps = steps_of({tuples.begin(), tuples.end()});
  if (!steps) return std::nullopt;
  std::string name = "written-rows-" + *rows.front().name;
  if (problem.constraint_map.contains(name)) return std::nullopt;
  std::optional<model::Constraint> family = family_of(problem.namespace_, *rows.front().simple,
                                                      *steps, rows.size(), index, std::move(name));
  if (!family) return std::nullopt;
  WrittenRowGroup group{rows.front().n, {}, {}, std::move(*family)};
  for (const Loaded& row : rows) {
    group.rows.push_back(row.n);
    group.names.push_back(*row.name);
  }
  return group;
}

}  // namespace

std::vector<WrittenRowGroup> written_row_groups(const model::Problem& problem,
                                                const HintlessDefinitions& hintless) {
  std::vector<WrittenRowGroup> groups;
  const model::Namespace& ns = problem.namespace_;
  const support::Symbol index = support::Symbol::intern("written-row-index");
  if (names_an_item(ns, index)) return groups;
  std::vector<Loaded> loaded;
  std::uint64_t n = 0;
  for (const auto& [name, definitions] : problem.constraint_map) {
    for (const auto& definition : definitions) {
      const std::uint64_t at = n++;
      if (hintless.skips(at)) continue;
      const auto* simple = std::get_if<model::SimpleComparison>(&definition.inner.body.node);
      if (simple != nullptr &&
          (definitions.size() != 1 ||
           !std::holds_alternative<model::ComparisonShape::Scalar>(simple->shape.node)))
        simple = nullptr;
      loaded.push_back(Loaded{at, &name, simple});
    }
  }
  std::vector<std::int64_t> slots;
  std::size_t k = 0;
  while (k < loaded.size()) {
    support::poll_interrupt();
    const Loaded& head = loaded[k];
    if (!head.simple || !same_row_template(*head.simple, *head.simple, slots) || slots.empty()) {
      ++k;
      continue;
    }
    std::vector<std::vector<std::int64_t>> tuples{slots};
    std::size_t end = k + 1;
    for (; end < loaded.size(); ++end) {
      if (!loaded[end].simple || !same_row_template(*head.simple, *loaded[end].simple, slots))
        break;
      tuples.push_back(slots);
    }
    // Rows whose varying literals keep the same offsets from one another, one after the other,
    // may step alike: each such stretch is a group of its own.
    const std::vector<std::int64_t> offsets_of = [&] {
      std::vector<std::int64_t> varying;
      for (std::size_t j = 0; j < tuples.front().size(); ++j)
        for (const auto& t : tuples)
          if (t[j] != tuples.front()[j]) {
            varying.push_back(static_cast<std::int64_t>(j));
            break;
          }
      return varying;
    }();
    auto same_offsets = [&](const std::vector<std::int64_t>& a,
                            const std::vector<std::int64_t>& b) {
      if (offsets_of.empty()) return true;
      const auto p = static_cast<std::size_t>(offsets_of.front());
      for (std::int64_t j : offsets_of)
        if (a[static_cast<std::size_t>(j)] - a[p] != b[static_cast<std::size_t>(j)] - b[p])
          return false;
      return true;
    };
    for (std::size_t from = 0; from < tuples.size();) {
      std::size_t to = from + 1;
      while (to < tuples.size() && same_offsets(tuples[from], tuples[to])) ++to;
      if (std::optional<WrittenRowGroup> group =
              group_of(problem, std::span(loaded).subspan(k + from, to - from),
                       std::span(tuples).subspan(from, to - from), index))
        groups.push_back(std::move(*group));
      from = to;
    }
    k = end;
  }
  return groups;
}

namespace {

// Where a hint names a group's family, by the family's name.
struct FamilyNames {
  std::vector<std::pair<std::string_view, const WrittenRowGroup*>> sorted;
  const WrittenRowGroup* find(std::string_view name) const {
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), name,
                         [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != sorted.end() && it->first == name ? it->second : nullptr;
  }
};

// The sources with each group's family, named whole, replaced by its rows; none when a source
// names an instance of a family.
std::optional<ConstraintSources> mapped_sources(const ConstraintSources& sources,
                                                const FamilyNames& families, bool& mapped) {
  std::vector<ConstraintSource> out;
  for (const ConstraintSource& source : sources.items()) {
    const WrittenRowGroup* group = families.find(source.name);
    if (group == nullptr) {
      out.push_back(source);
      continue;
    }
    if (!std::holds_alternative<ConstraintDomain::Family>(source.domain.node)) return std::nullopt;
    mapped = true;
    for (const std::string& name : group->names)
      out.push_back(ConstraintSource{name, {ConstraintDomain::Single{}}});
  }
  return ConstraintSources(std::move(out));
}

bool instances_name_a_family(const ConstraintInstances& instances, const FamilyNames& families) {
  std::vector<const ConstraintInstances*> pending{&instances};
  while (!pending.empty()) {
    const ConstraintInstances* at = pending.back();
    pending.pop_back();
    if (const auto* one = std::get_if<ConstraintInstances::Instance>(&at->node)) {
      if (families.find(one->instance.name) != nullptr) return true;
    } else if (const auto* both = std::get_if<ConstraintInstances::Union>(&at->node)) {
      pending.push_back(&*both->left);
      pending.push_back(&*both->right);
    } else if (const auto* family = std::get_if<ConstraintInstances::Family>(&at->node)) {
      pending.push_back(&*family->body);
    }
  }
  return false;
}

}  // namespace

bool map_hints_to_written_rows(std::vector<ConstraintHint>& hints,
                               std::span<const WrittenRowGroup> groups) {
  FamilyNames families;
  for (const WrittenRowGroup& group : groups)
    families.sorted.emplace_back(group.family.name, &group);
  std::sort(families.sorted.begin(), families.sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (ConstraintHint& hint : hints) {
    support::poll_interrupt();
    bool mapped = false;
    if (auto* one_hot = std::get_if<ConstraintHint::OneHot>(&hint.node)) {
      std::optional<ConstraintSources> sources = mapped_sources(one_hot->sources, families, mapped);
      if (!sources) return false;
      if (mapped) one_hot->sources = std::move(*sources);
      continue;
    }
    auto& sos1 = std::get<ConstraintHint::Sos1>(hint.node);
    std::optional<ConstraintSources> sources =
        mapped_sources(sos1.binary_var_source, families, mapped);
    if (!sources) return false;
    const bool tied = !std::holds_alternative<ConstraintInstances::Empty>(sos1.big_m_source.node);
    // Big-M constraints tied to a family's binaries, or a family among them, pair instances
    // with instances: not mapped row by row here.
    if (tied && (mapped || instances_name_a_family(sos1.big_m_source, families))) return false;
    if (mapped) sos1.binary_var_source = std::move(*sources);
  }
  return true;
}

}  // namespace bq::constraint_detection
