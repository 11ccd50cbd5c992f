#include "compiler/hints/compile_hints.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "compiler/hints/constraint_instance_sets.h"
#include "compiler/hints/hint_descriptions.h"
#include "compiler/hints/source_instances.h"
#include "compiler/hints/summed_variable_set.h"
#include "compiler/hints/variable_description.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "evaluation/variable_set_eval.h"
#include "support/debug_writer.h"
#include "support/interrupt.h"

namespace bq::compiler {

namespace {

using constraint_detection::ConstraintHint;
using constraint_detection::ConstraintInstances;
using constraint_detection::Variables;
using diagnostics::CompilerErrorMessage;
using values::EvalResult;
using values::Value;

// The resolver of the compiler with the binder names of one source instance added.
class BoundNames final : public evaluation::NameResolver {
 public:
  BoundNames(evaluation::SharedNameResolver base, const std::vector<support::Symbol>& names,
             const std::vector<Value>& values)
      : base_(std::move(base)) {
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
      bound_.emplace(names[i], values[i]);
  }
  EvalResult<Value> lookup_compiled_value(support::Symbol name) const override {
    if (auto it = bound_.find(name); it != bound_.end()) return it->second;
    return base_->lookup_compiled_value(name);
  }
  std::expected<model::SharedLabelValues, values::EvalError> lookup_category_label(
      support::Symbol name) const override {
    return base_->lookup_category_label(name);
  }

 private:
  evaluation::SharedNameResolver base_;
  std::unordered_map<support::Symbol, Value> bound_;
};

// The general road for a variable description: converted once, then per instance typed
// under the instance's environment, closed over the source's binder names, lowered and
// evaluated with the instance's values as the outermost frame into its set of ids. It answers
// where the sum a description stands for names some variable with a coefficient other than 1:
// a variable named twice (x + x), which makes no record.
class GeneralVariableDescription {
 public:
  explicit GeneralVariableDescription(const Variables& variables) : source_(&variables) {}

  EvalResult<evaluation::DecisionVarIdSet> ids(const Compiler& compiler,
                                               const SourceInstanceSequence& instances,
                                               const SourceInstance& instance) {
    if (!description_) {
      auto converted = variables_into_expr(*source_);
      if (!converted)
        return std::unexpected(egraph_conversion_eval_error(std::move(converted.error())));
      description_ = std::move(*converted);
    }
    return variable_ids_of_instance(compiler, *description_, instances.env(), instances.names(),
                                    instance.values);
  }

 private:
  const Variables* source_;
  std::optional<VariablesExpr> description_;
};

// Ids in strictly ascending order (a family's instances, as they were registered) cannot
// repeat; only other lists are sorted to find out.
bool has_repeats(const std::vector<std::uint64_t>& ids) {
  if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end()) return false;
  std::vector<std::uint64_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The records made so far, by constraint id, to leave out one made again (a hint found
// through two sources of one constraint).
struct HintLists {
  ommx::v1::ConstraintHints hints;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> one_hot_by_constraint;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> sos1_by_constraint;

  void add(ommx::v1::OneHot record) {
    std::vector<std::size_t>& made = one_hot_by_constraint[record.constraint_id];
    for (std::size_t k : made)
      if (hints.one_hot_constraints[k].decision_variables == record.decision_variables) return;
    made.push_back(hints.one_hot_constraints.size());
    hints.one_hot_constraints.push_back(std::move(record));
  }
  void add(ommx::v1::Sos1 record) {
    std::vector<std::size_t>& made = sos1_by_constraint[record.binary_constraint_id];
    for (std::size_t k : made) {
      const ommx::v1::Sos1& other = hints.sos1_constraints[k];
      if (other.big_m_constraint_ids == record.big_m_constraint_ids &&
          other.decision_variables == record.decision_variables)
        return;
    }
    made.push_back(hints.sos1_constraints.size());
    hints.sos1_constraints.push_back(std::move(record));
  }
};

// The compiled constraint of an id, from the list sorted by id.
const ommx::v1::Constraint* compiled_constraint(std::span<const ommx::v1::Constraint> constraints,
                                                std::uint64_t id) {
  auto it =
      std::lower_bound(constraints.begin(), constraints.end(), id,
                       [](const ommx::v1::Constraint& c, std::uint64_t i) { return c.id < i; });
  return it != constraints.end() && it->id == id ? &*it : nullptr;
}

// The variables of a hint whose set is its constraint's own side (a one-hot set, the binary
// set of an SOS1 hint without big-M constraints), read from the compiled constraint: the
// function c·(x_1 + … + x_n) − c, `== 0` (exactly one is 1) or, with c > 0, `<= 0` (at most
// one), says what the record says, ids ascending. Anything else (another constant, as a
// variable fixed to 1 leaves; coefficients that differ) is read through the description.
std::optional<std::vector<std::uint64_t>> ids_of_constraint_side(const ommx::v1::Constraint& c,
                                                                 bool at_most_one) {
  const auto* linear = std::get_if<ommx::v1::Linear>(&c.function.value);
  if (linear == nullptr || linear->terms.empty()) return std::nullopt;
  const double coefficient = linear->terms.front().coefficient;
  const bool sense_fits =
      at_most_one ? c.equality == ommx::v1::Equality::LessThanOrEqualToZero && coefficient > 0.0
                  : c.equality == ommx::v1::Equality::EqualToZero;
  if (!sense_fits || coefficient == 0.0 || linear->constant != -coefficient) return std::nullopt;
  std::vector<std::uint64_t> ids;
  ids.reserve(linear->terms.size());
  for (const ommx::v1::LinearTerm& term : linear->terms) {
    if (term.coefficient != coefficient || (!ids.empty() && term.id <= ids.back()))
      return std::nullopt;
    ids.push_back(term.id);
  }
  return ids;
}

EvalResult<void> compile_one(const Compiler& compiler, const model::Namespace& ns,
                             const ConstraintHint& hint,
                             const constraint_detection::CompactSides& compact_sides,
                             std::span<const ommx::v1::Constraint> constraints, HintLists& lists) {
  const auto* one_hot = std::get_if<ConstraintHint::OneHot>(&hint.node);
  const auto* sos1 = std::get_if<ConstraintHint::Sos1>(&hint.node);
  const auto& sources = one_hot ? one_hot->sources : sos1->binary_var_source;
  if (sources.empty()) return {};  // a hint derived from no constraint names no instance
  auto instances = SourceInstanceSequence::create(compiler, ns, sources.items().front());
  if (!instances) return std::unexpected(std::move(instances.error()));
  const Variables& described = one_hot ? one_hot->binary_sum : sos1->variables;
  // Typed and lowered when an instance first needs it: a set read from its constraint doesn't.
  std::optional<SummedVariableSet> variables;
  std::optional<PreparedConstraintInstances> big_m;
  if (sos1) {
    auto converted = constraint_instances_into_expr(ConstraintInstances(sos1->big_m_source));
    if (!converted)
      return std::unexpected(egraph_conversion_eval_error(std::move(converted.error())));
    auto prepared =
        prepare_constraint_instances(compiler, *converted, instances->env(), instances->names());
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    big_m = std::move(*prepared);
  }
  GeneralVariableDescription general(described);
  const bool set_is_constraint_side =
      one_hot != nullptr ||
      std::holds_alternative<ConstraintInstances::Empty>(sos1->big_m_source.node);
  const std::vector<support::Symbol>& names = instances->names();
  while (SourceInstanceSequence::Item item = instances->next()) {
    support::poll_interrupt();
    if (!*item) return std::unexpected(std::move(item->error()));
    const SourceInstance& instance = **item;
    if (set_is_constraint_side) {
      const ommx::v1::Constraint* constraint = compiled_constraint(constraints, instance.id);
      if (auto side =
              constraint ? ids_of_constraint_side(*constraint, sos1 != nullptr) : std::nullopt) {
        if (one_hot)
          lists.add(ommx::v1::OneHot{instance.id, std::move(*side)});
        else
          lists.add(ommx::v1::Sos1{instance.id, {}, std::move(*side)});
        continue;
      }
    }
    const evaluation::SharedNameResolver resolver =
        names.empty()
            ? compiler.state->resolver
            : std::make_shared<const BoundNames>(compiler.state->resolver, names, instance.values);
    std::vector<std::uint64_t> constraint_ids;
    if (big_m) {
      auto ids = constraint_ids_of_instance(compiler, *big_m, names, instance.values);
      if (!ids) return std::unexpected(std::move(ids.error()));
      constraint_ids = std::move(*ids);
    }
    if (!variables) {
      auto prepared = SummedVariableSet::prepare_all(described, compact_sides, instances->env());
      if (!prepared) return std::unexpected(std::move(prepared.error()));
      variables = std::move(*prepared);
    }
    auto ids = variables->ids(resolver);
    if (!ids) return std::unexpected(std::move(ids.error()));
    if (!ids->variables_only || has_repeats(constraint_ids)) continue;
    std::vector<std::uint64_t> variable_ids;
    if (ids->each_once) {
      variable_ids = std::move(ids->ids);
    } else {
      auto set = general.ids(compiler, *instances, instance);
      if (!set) return std::unexpected(std::move(set.error()));
      if (set->repeated()) continue;
      variable_ids = set->take_ids();
    }
    if (one_hot) {
      lists.add(ommx::v1::OneHot{instance.id, std::move(variable_ids)});
    } else {
      lists.add(ommx::v1::Sos1{instance.id, std::move(constraint_ids), std::move(variable_ids)});
    }
  }
  return {};
}

std::string hint_text(const ConstraintHint& hint) { return support::debug_string(hint); }

}  // namespace

EvalResult<ommx::v1::ConstraintHints> compile_constraint_hints(
    const Compiler& compiler, const model::Namespace& ns, std::vector<ConstraintHint> hints,
    const constraint_detection::CompactSides& compact_sides,
    std::span<const ommx::v1::Constraint> constraints) {
  HintLists lists;
  for (ConstraintHint& hint : hints) {
    if (auto r = compile_one(compiler, ns, hint, compact_sides, constraints, lists); !r) {
      using Item = diagnostics::CompilerCallStackItem;
      const ast::ConstraintHintName kind = hint.kind();
      // The hint is moved into the item: a copy would recurse through its unions.
      r.error().push_item(Item{Item::EvalConstraintHint{
          kind, diagnostics::hold(std::move(hint), &hint_text), ast::SrcSpan{}}});
      r.error().push_item(Item{Item::EvalConstraintHints{hints.size(), ast::SrcSpan{}}});
      return std::unexpected(std::move(r.error()));
    }
  }
  return std::move(lists.hints);
}

}  // namespace bq::compiler
