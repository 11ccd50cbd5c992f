#include "compiler/hints/compile_hints.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "compiler/hints/constraint_instance_sets.h"
#include "compiler/hints/hint_descriptions.h"
#include "compiler/hints/hint_records.h"
#include "compiler/hints/side_keys.h"
#include "compiler/hints/source_instances.h"
#include "compiler/hints/summed_variable_set.h"
#include "compiler/hints/tied_record_order.h"
#include "compiler/hints/variable_description.h"
#include "compiler/problem/compiler_record.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "evaluation/variable_set_eval.h"
#include "ommx/wire_writer.h"
#include "support/debug_writer.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/nesting_too_deep.h"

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
bool has_repeats(const ommx::IdList& ids) {
  if (ids.ascending()) return false;
  std::vector<std::uint64_t> sorted = ids.to_vector();
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// Two lists of distinct ids that name the same set; lists in ascending order (all a family
// gives) are compared as they are, by their runs.
bool same_set(const ommx::IdList& a, const ommx::IdList& b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  if (a.ascending() && b.ascending()) return false;
  std::vector<std::uint64_t> sa = a.to_vector(), sb = b.to_vector();
  std::sort(sa.begin(), sa.end());
  std::sort(sb.begin(), sb.end());
  return sa == sb;
}

// The records made so far, to leave out one made again: the same hint found through two
// sources of one constraint, or the same set reached in another order. A record without
// variables says nothing and is left out too. A record whose set is its constraint's side is
// a side record, whose set the encoder takes from the constraint (ommx/side_records.h): two of
// one kind for one constraint are one record.
struct HintLists {
  ommx::v1::ConstraintHints hints;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> sos1_by_constraint;
  std::vector<ommx::v1::SideRecord> sides;
  // The constraints with a side record: those added one by one, by id and kind (the lowest bit
  // of the keys below), and the runs of a family's registration added at once (whose constraints
  // without a record were not compiled, so never get one).
  SideKeys side_constraints;
  // The runs by kind (its lowest bit, as in the keys): their ends by their first ids, disjoint.
  std::map<std::uint64_t, std::uint64_t> side_runs[2];
  // The side sets read as one run of ids while other records were checked (the binaries of an
  // SOS1 hint with big-M constraints), by the keys above: a side record of the same constraint
  // and kind takes its set from here rather than read the terms again.
  std::unordered_map<std::uint64_t, ommx::IdList::Run> side_sets_read;
  std::size_t one_hot_count = 0;  // records of each kind, side records included
  std::size_t sos1_count = 0;
  std::size_t side_bytes = 0;  // at least what the side records take when written
  // The constraints of side records whose bytes side_bytes does not hold yet, as stretches of
  // ids [first, end) in the order they were added.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> uncounted;
  const bool merges_sides = !support::general_road_only();

  void add(ommx::v1::Sos1 record) {
    if (record.decision_variables.empty()) return;
    std::vector<std::size_t>& made = sos1_by_constraint[record.binary_constraint_id];
    for (std::size_t k : made) {
      const ommx::v1::Sos1& other = hints.sos1_constraints[k];
      if (same_set(other.big_m_constraint_ids, record.big_m_constraint_ids) &&
          same_set(other.decision_variables, record.decision_variables))
        return;
    }
    made.push_back(hints.sos1_constraints.size());
    hints.sos1_constraints.push_back(std::move(record));
    ++sos1_count;
  }
  static std::uint64_t side_key(ommx::v1::SideSetKind kind, std::uint64_t constraint_id) {
    return constraint_id << 1 | (kind == ommx::v1::SideSetKind::OneHot ? 0 : 1);
  }
  // Whether a run added at once holds one of the constraints [first, end).
  bool meets_side_run(ommx::v1::SideSetKind kind, std::uint64_t first, std::uint64_t end) const {
    const std::map<std::uint64_t, std::uint64_t>& runs = side_runs[side_key(kind, 0)];
    auto after = runs.lower_bound(end);
    // The last run starting before `end` is the only one that can reach past `first`.
    return after != runs.begin() && std::prev(after)->second > first;
  }
  // Whether one of the constraints [first, end) has a record added one by one.
  bool meets_side_constraint(ommx::v1::SideSetKind kind, std::uint64_t first,
                             std::uint64_t end) const {
    return side_constraints.any(static_cast<unsigned>(side_key(kind, 0)), first, end);
  }
  // `bytes`: at least what the record takes when written.
  void add_side(ommx::v1::SideSetKind kind, std::uint64_t constraint_id, std::size_t bytes) {
    if (meets_side_run(kind, constraint_id, constraint_id + 1) ||
        !side_constraints.insert(constraint_id, static_cast<unsigned>(side_key(kind, 0))))
      return;
    push_side(kind, constraint_id, bytes);
  }
  // The same for a constraint compiled, what its record takes counted later with the records
  // of the constraints next to it (count_uncounted): rows hinted one by one follow each other,
  // and one source counts a stretch of them at once.
  void add_side_uncounted(ommx::v1::SideSetKind kind, std::uint64_t constraint_id) {
    if (meets_side_run(kind, constraint_id, constraint_id + 1) ||
        !side_constraints.insert(constraint_id, static_cast<unsigned>(side_key(kind, 0))))
      return;
    push_side(kind, constraint_id, 0);
    if (!uncounted.empty() && uncounted.back().second == constraint_id)
      ++uncounted.back().second;
    else
      uncounted.emplace_back(constraint_id, constraint_id + 1);
  }
  // The same as add_side_uncounted for each of the constraints [first, end) in turn, all
  // compiled: a run none of which has a record yet extends the records and stretches at once.
  void add_side_run_uncounted(ommx::v1::SideSetKind kind, std::uint64_t first, std::uint64_t end) {
    if (first >= end) return;
    if (!merges_sides || meets_side_run(kind, first, end) ||
        meets_side_constraint(kind, first, end)) {
      for (std::uint64_t id = first; id < end; ++id) add_side_uncounted(kind, id);
      return;
    }
    for (std::uint64_t id = first; id < end; ++id)
      side_constraints.insert(id, static_cast<unsigned>(side_key(kind, 0)));
    // The first joins the last record or starts one; each after it is that record's next.
    push_side(kind, first, 0);
    std::size_t& count = kind == ommx::v1::SideSetKind::OneHot ? one_hot_count : sos1_count;
    sides.back().constraints += end - first - 1;
    count += end - first - 1;
    if (!uncounted.empty() && uncounted.back().second == first)
      uncounted.back().second = end;
    else
      uncounted.emplace_back(first, end);
  }
  // Adds what the records added uncounted take: `run_bytes(first, end)` for a stretch of them
  // when one source holds it, else `bytes(id)` for each.
  template <class RunBytes, class Bytes>
  void count_uncounted(RunBytes run_bytes, Bytes bytes) {
    support::InterruptCountdown countdown;
    for (const auto& [first, end] : uncounted) {
      if (const std::optional<std::size_t> all = run_bytes(first, end)) {
        side_bytes += *all;
        continue;
      }
      for (std::uint64_t id = first; id < end; ++id) {
        countdown.tick();
        side_bytes += bytes(id).value_or(0);
      }
    }
    uncounted.clear();
  }
  // The records of constraints [first, end), `bytes(id)` what each takes at least when written,
  // or none for a constraint not compiled: a run none of whose constraints has a record yet is
  // added without a lookup for each, as one record when `run_bytes()` says what all take (when
  // one source holds them all, one after the other), else record by record (push_side).
  template <class RunBytes, class Bytes>
  void add_side_run(ommx::v1::SideSetKind kind, std::uint64_t first, std::uint64_t end,
                    RunBytes run_bytes, Bytes bytes) {
    if (first >= end) return;
    const bool met = meets_side_run(kind, first, end) || meets_side_constraint(kind, first, end);
    if (!met) {
      side_runs[side_key(kind, 0)].emplace(first, end);
      if (end - first > 1)
        if (const std::optional<std::size_t> all = run_bytes()) {
          std::size_t& count = kind == ommx::v1::SideSetKind::OneHot ? one_hot_count : sos1_count;
          sides.push_back(ommx::v1::SideRecord{.kind = kind,
                                               .constraint_id = first,
                                               .position = count,
                                               .constraints = end - first,
                                               .in_one_source = true});
          count += end - first;
          side_bytes += *all;
          return;
        }
    }
    support::InterruptCountdown countdown;
    for (std::uint64_t id = first; id < end; ++id) {
      countdown.tick();
      const std::optional<std::size_t> size = bytes(id);
      if (!size) continue;
      if (met)
        add_side(kind, id, *size);
      else
        push_side(kind, id, *size);
    }
  }
  void push_side(ommx::v1::SideSetKind kind, std::uint64_t constraint_id, std::size_t bytes) {
    std::size_t& count = kind == ommx::v1::SideSetKind::OneHot ? one_hot_count : sos1_count;
    side_bytes += bytes;
    // The record of the constraint after the last record's, at the position after it (rows of a
    // Python loop, hinted row by row): one record of many constraints, whose records the encoder
    // writes whole as it meets them, rather than a set kept for each and their records written
    // after. The general road keeps a record for each.
    if (!sides.empty() && merges_sides) {
      ommx::v1::SideRecord& last = sides.back();
      if (last.kind == kind && !last.in_one_source &&
          last.constraint_id + last.constraints == constraint_id &&
          last.position + last.constraints == count) {
        ++last.constraints;
        ++count;
        return;
      }
    }
    sides.push_back(ommx::v1::SideRecord{kind, constraint_id, count++});
  }
  void side_set_read(ommx::v1::SideSetKind kind, std::uint64_t constraint_id,
                     const ommx::IdList& set) {
    if (set.runs().size() == 1)
      side_sets_read.emplace(side_key(kind, constraint_id), set.runs()[0]);
  }
  ommx::v1::ConstraintHints take(ommx::v1::IdRuns binaries) {
    order_tied_records(hints.sos1_constraints);
    if (!side_sets_read.empty())
      for (ommx::v1::SideRecord& side : sides)
        if (auto it = side_sets_read.find(side_key(side.kind, side.constraint_id));
            side.constraints == 1 && it != side_sets_read.end()) {
          side.run_first = it->second.first;
          side.run_count = it->second.count;
        }
    if (!sides.empty())
      hints.side_records = std::make_shared<const ommx::v1::SideRecords>(
          std::move(sides), std::move(binaries), side_bytes);
    return std::move(hints);
  }
};

// What the compiler reads of a hint, whatever its kind: one overload per record, so a kind
// without its own does not compile.
struct HintForm {
  ast::ConstraintHintName kind;
  const constraint_detection::ConstraintSources& sources;  // the constraints of the binaries
  const Variables& described;                              // the variables the hint names
  const ConstraintInstances* big_m = nullptr;              // the big-M constraints it ties, if any
};
HintForm form_of(const ConstraintHint::OneHot& hint) {
  return {hint.kind, hint.sources, hint.binary_sum};
}
HintForm form_of(const ConstraintHint::Sos1& hint) {
  return {hint.kind, hint.binary_var_source, hint.variables, &hint.big_m_source};
}
HintForm form_of(const ConstraintHint& hint) {
  return std::visit([](const auto& record) { return form_of(record); }, hint.node);
}

// The side set a kind's constraint makes: a sum of its binaries bounded by 1 or equal to 1.
ommx::v1::SideSetKind side_kind(ast::ConstraintHintName kind) {
  switch (kind) {
    case ast::ConstraintHintName::OneHot:
      return ommx::v1::SideSetKind::OneHot;
    case ast::ConstraintHintName::Sos1:
      return ommx::v1::SideSetKind::AtMostOne;
  }
  support::throw_internal_error("a constraint hint kind without its constraint form");
}

// What the records of every hint share: the binary variables' ids, and the bytes an id of the
// instance takes at most.
struct RecordContext {
  ommx::v1::IdRuns binaries;
  std::size_t id_bytes = 1;
};

RecordContext record_context(const Compiler& compiler) {
  const std::uint64_t next_id = compiler.state->decision_vars->next_id();
  return RecordContext{binary_id_runs(compiler),
                       ommx::WireWriter::varint_size(next_id == 0 ? 0 : next_id - 1)};
}

// At least the bytes of the side record of constraint `id`, when it was compiled: the record's
// tag and length, the constraint's id and the ids.
std::optional<std::size_t> side_record_bytes(std::uint64_t id, const RecordContext& context,
                                             CompiledConstraints& constraints) {
  const std::optional<std::size_t> terms = constraints.linear_term_count(id);
  if (!terms) return std::nullopt;
  return 32 + *terms * context.id_bytes;
}

// At least the bytes of the side records of constraints [first, end) when one source holds
// them all, one after the other.
std::optional<std::size_t> side_run_bytes(std::uint64_t first, std::uint64_t end,
                                          const RecordContext& context,
                                          CompiledConstraints& constraints) {
  const std::optional<std::size_t> terms = constraints.source_run_terms(first, end);
  if (!terms) return std::nullopt;
  return 32 * (end - first) + *terms * context.id_bytes;
}

// The instances of a family source registered in one piece over distinct subscripts, without
// evaluating its domain: they are the ids of that registration, in order.
std::optional<std::pair<std::uint64_t, std::uint64_t>> registered_family_run(
    const Compiler& compiler, const constraint_detection::ConstraintSource& source) {
  if (!std::holds_alternative<constraint_detection::ConstraintDomain::Family>(source.domain.node))
    return std::nullopt;
  return compiler.constraints.distinct_run(source.name);
}

// The records of one hint for the instances of one of its sources.
EvalResult<void> compile_source(const Compiler& compiler, const model::Namespace& ns,
                                const HintForm& form,
                                const constraint_detection::ConstraintSource& source,
                                const constraint_detection::CompactSides& compact_sides,
                                const RecordContext& context, CompiledConstraints& constraints,
                                HintLists& lists, ConstraintLookupCursor& lookups) {
  // A hint without big-M constraints names the binaries of its constraint: its set is the
  // constraint's side.
  const bool set_is_constraint_side =
      form.big_m == nullptr || std::holds_alternative<ConstraintInstances::Empty>(form.big_m->node);
  if (set_is_constraint_side) {
    if (const auto run = registered_family_run(compiler, source)) {
      lists.add_side_run(
          side_kind(form.kind), run->first, run->second,
          [&] { return side_run_bytes(run->first, run->second, context, constraints); },
          [&](std::uint64_t id) { return side_record_bytes(id, context, constraints); });
      return {};
    }
    if (std::holds_alternative<constraint_detection::ConstraintDomain::Single>(
            source.domain.node)) {
      support::poll_interrupt();
      auto id = single_source_id(compiler, source, lookups);
      if (!id) return std::unexpected(std::move(id.error()));
      if (constraints.holds(*id)) lists.add_side_uncounted(side_kind(form.kind), *id);
      return {};
    }
  }
  auto instances = SourceInstanceSequence::create(compiler, ns, source);
  if (!instances) return std::unexpected(std::move(instances.error()));
  const Variables& described = form.described;
  // Typed and lowered when an instance first needs it: a set read from its constraint doesn't.
  std::optional<SummedVariableSet> variables;
  std::optional<PreparedConstraintInstances> big_m;
  if (!set_is_constraint_side) {
    auto converted = constraint_instances_into_expr(ConstraintInstances(*form.big_m));
    if (!converted)
      return std::unexpected(egraph_conversion_eval_error(std::move(converted.error())));
    auto prepared =
        prepare_constraint_instances(compiler, *converted, instances->env(), instances->names());
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    big_m = std::move(*prepared);
  }
  GeneralVariableDescription general(described);
  const std::vector<support::Symbol>& names = instances->names();
  while (SourceInstanceSequence::Item item = instances->next()) {
    support::poll_interrupt();
    if (!*item) return std::unexpected(std::move(item->error()));
    const SourceInstance& instance = **item;
    // A one-hot set and the binaries of an SOS1 hint are their constraint's own side: the record
    // is what the compiled constraint says, or none when the data made it no such sum.
    if (set_is_constraint_side) {
      if (const auto bytes = side_record_bytes(instance.id, context, constraints))
        lists.add_side(side_kind(form.kind), instance.id, *bytes);
      continue;
    }
    const std::optional<ommx::v1::LinearParts> constraint = constraints.linear(instance.id);
    if (!constraint) continue;
    std::optional<ommx::IdList> side =
        side_set_runs(side_kind(form.kind), *constraint, context.binaries);
    if (!side) continue;
    lists.side_set_read(side_kind(form.kind), instance.id, *side);
    const evaluation::SharedNameResolver resolver =
        names.empty()
            ? compiler.state->resolver
            : std::make_shared<const BoundNames>(compiler.state->resolver, names, instance.values);
    ommx::IdList constraint_ids;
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
    ommx::IdList variable_ids;
    if (ids->each_once) {
      variable_ids = std::move(ids->ids);
    } else {
      auto set = general.ids(compiler, *instances, instance);
      if (!set) return std::unexpected(std::move(set.error()));
      if (set->repeated()) continue;
      variable_ids = ommx::IdList(set->take_ids());
    }
    if (!big_m_ties_hold(constraints, *side, variable_ids, constraint_ids)) continue;
    lists.add(ommx::v1::Sos1{instance.id, std::move(constraint_ids), std::move(variable_ids)});
  }
  return {};
}

bool is_single(const constraint_detection::ConstraintSource& source) {
  return std::holds_alternative<constraint_detection::ConstraintDomain::Single>(source.domain.node);
}

// The records of a stretch of single sources of a hint whose set is its constraint's side (rows
// written one by one, a group of them named by the hint), as compile_source makes them one by
// one: each id looked for at the lookup's next place first, and the ids that follow one another
// in one source given their records as a run.
EvalResult<void> compile_single_sources(const Compiler& compiler, ommx::v1::SideSetKind kind,
                                        std::span<const constraint_detection::ConstraintSource> run,
                                        CompiledConstraints& constraints, HintLists& lists,
                                        ConstraintLookupCursor& lookups) {
  std::uint64_t first = 0, end = 0;  // the ids gathered, not yet given records
  auto flush = [&] {
    if (end - first > 1 && constraints.source_holds_run(first, end)) {
      lists.add_side_run_uncounted(kind, first, end);
    } else {
      for (std::uint64_t id = first; id < end; ++id)
        if (constraints.holds(id)) lists.add_side_uncounted(kind, id);
    }
    first = end = 0;
  };
  support::InterruptCountdown countdown;
  for (const constraint_detection::ConstraintSource& source : run) {
    countdown.tick();
    std::optional<std::uint64_t> id = compiler.constraints.lone_id_near(source.name, lookups);
    if (!id) {
      auto found = single_source_id(compiler, source, lookups);
      if (!found) {
        flush();
        return std::unexpected(std::move(found.error()));
      }
      id = *found;
    }
    if (end > first && *id == end) {
      ++end;
      continue;
    }
    flush();
    first = *id;
    end = *id + 1;
  }
  flush();
  return {};
}

// Every source of a hint names a constraint whose expression is the one hinted (two constraints
// written alike share it): each gets its records.
EvalResult<void> compile_one(const Compiler& compiler, const model::Namespace& ns,
                             const ConstraintHint& hint,
                             const constraint_detection::CompactSides& compact_sides,
                             const RecordContext& context, CompiledConstraints& constraints,
                             HintLists& lists, ConstraintLookupCursor& lookups) {
  const HintForm form = form_of(hint);
  const std::span<const constraint_detection::ConstraintSource> sources = form.sources.items();
  const bool set_is_constraint_side =
      form.big_m == nullptr || std::holds_alternative<ConstraintInstances::Empty>(form.big_m->node);
  for (std::size_t k = 0; k < sources.size();) {
    std::size_t stretch = k;
    if (set_is_constraint_side)
      while (stretch < sources.size() && is_single(sources[stretch])) ++stretch;
    if (stretch - k > 1 && support::fast_road(support::FastRoad::kSingleSourceRuns)) {
      support::poll_interrupt();
      if (auto r =
              compile_single_sources(compiler, side_kind(form.kind),
                                     sources.subspan(k, stretch - k), constraints, lists, lookups);
          !r)
        return r;
      k = stretch;
      continue;
    }
    // The stretch on the general road, source by source.
    for (const std::size_t end = std::max(stretch, k + 1); k < end; ++k)
      if (auto r = compile_source(compiler, ns, form, sources[k], compact_sides, context,
                                  constraints, lists, lookups);
          !r)
        return r;
  }
  return {};
}

std::string hint_text(const ConstraintHint& hint) { return support::debug_string(hint); }

}  // namespace

ommx::v1::IdRuns binary_id_runs(const Compiler& compiler) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (const auto& [name, entry] : compiler.state->decision_vars->entries())
    if (entry.kind == model::DecisionVarKind::BINARY && entry.end_id > entry.first_id)
      runs.emplace_back(entry.first_id, entry.end_id);
  return ommx::v1::IdRuns(std::move(runs));
}

CompiledHints compile_constraint_hints(const Compiler& compiler, const model::Namespace& ns,
                                       std::span<const ConstraintHint> hints,
                                       const std::function<ConstraintHint(std::size_t)>& owned,
                                       const constraint_detection::CompactSides& compact_sides,
                                       CompiledConstraints& compiled) {
  HintLists lists;
  RecordContext context = record_context(compiler);
  std::vector<DroppedHint> dropped;
  const std::size_t count = hints.size();
  // The single sources of hints come in the order of their names, often that of their rows.
  ConstraintLookupCursor lookups;
  for (std::size_t k = 0; k < count; ++k) {
    const ConstraintHint& hint = hints[k];
    EvalResult<void> r;
    try {
      r = compile_one(compiler, ns, hint, compact_sides, context, compiled, lists, lookups);
    } catch (const support::InternalError& broken) {
      r = std::unexpected(values::eval_error(
          CompilerErrorMessage{CompilerErrorMessage::Impossible{broken.what()}}));
    } catch (const support::NestingTooDeep& too_deep) {
      // A hint nested deeper than its compile's traversals reach is left out as the run would.
      r = std::unexpected(lift_detection_error(constraint_detection::wrap_egraph_error(
          egraph::ConversionError{egraph::ConversionError::EgglogError{too_deep.what()}})));
    }
    if (r) continue;
    using Item = diagnostics::CompilerCallStackItem;
    const HintForm form = form_of(hint);
    const ast::ConstraintHintName kind = form.kind;
    std::optional<std::string> name;
    if (!form.sources.empty()) name = form.sources.items().front().name;
    // The hint is the caller's own value, never a copy: a copy would recurse through its unions.
    r.error().push_item(Item{
        Item::EvalConstraintHint{kind, diagnostics::hold(owned(k), &hint_text), ast::SrcSpan{}}});
    r.error().push_item(Item{Item::EvalConstraintHints{count, ast::SrcSpan{}}});
    dropped.push_back(DroppedHint{std::move(name), kind, std::move(r.error())});
  }
  lists.count_uncounted(
      [&](std::uint64_t first, std::uint64_t end) {
        return side_run_bytes(first, end, context, compiled);
      },
      [&](std::uint64_t id) { return side_record_bytes(id, context, compiled); });
  return CompiledHints{lists.take(std::move(context.binaries)), std::move(dropped)};
}

CompiledHints compile_constraint_hints(const Compiler& compiler, const model::Namespace& ns,
                                       std::vector<ConstraintHint> hints,
                                       const constraint_detection::CompactSides& compact_sides,
                                       CompiledConstraints& compiled) {
  return compile_constraint_hints(
      compiler, ns, hints, [&](std::size_t k) { return std::move(hints[k]); }, compact_sides,
      compiled);
}

}  // namespace bq::compiler
