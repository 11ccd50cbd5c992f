#include "constraint_detection/detection_run.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "constraint_detection/constraint_loading.h"
#include "constraint_detection/detection_rules.h"
#include "constraint_detection/hint_scope.h"
#include "constraint_detection/hintless_definitions.h"
#include "constraint_detection/listed_labels_road.h"
#include "constraint_detection/written_row_families.h"
#include "ast/deep_recursion.h"
#include "diagnostics/records/model_error.h"
#include "egraph/commands.h"
#include "egraph/conversion_env.h"
#include "egraph/declarations.h"
#include "egraph/model_analysis/model_analysis.h"
#include "egraph/programs/algebraic_rules.h"
#include "egraph/programs/bound_analysis.h"
#include "egraph/programs/constant_folding.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/program_steps.h"
#include "egraph/programs/shape_rules.h"
#include "egraph/programs/typing_rules.h"
#include "egraph/schedule.h"
#include "egraph/tree/typing_facts.h"
#include "egraph/tree/walk_once.h"
#include "egraph/universe.h"
#include "model/problem.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/helper_thread.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/phase_times.h"

namespace bq::constraint_detection {

namespace {

using diagnostics::ConstraintDetectionCallStackItem;
using diagnostics::ConstraintDetectionErrorMessage;

DetectionError lift_model_error(diagnostics::ModelError error) {
  return diagnostics::lift<ConstraintDetectionErrorMessage, ConstraintDetectionCallStackItem>(
      std::move(error),
      [](diagnostics::ModelErrorMessage e) {
        return ConstraintDetectionErrorMessage{
            ConstraintDetectionErrorMessage::ModelError{std::move(e)}};
      },
      [](diagnostics::ModelCallStackItem item) {
        return ConstraintDetectionCallStackItem{
            ConstraintDetectionCallStackItem::ModelItem{std::move(item)}};
      });
}

// Any fixed seed: the nonces of a run only need to differ from one another.
constexpr std::uint64_t kNonceSeed = 0x6e6f6e6365;
// From about this size on, freeing a run's instance and facts takes over 10 ms.
constexpr std::size_t kClassesFreedInBackground = 10'000;
// Whether a run's instance is dropped on another thread: a large one takes long to free. A
// small one is freed here, though the hints wait for it: freed on the release thread, beside
// the hints compiled from this thread's arena, it made the first compile of 10^4 written rows
// some 5% slower (the prepared rules and tables freed take 0.1 ms here).
bool freed_in_background(const eqsat::EGraph& g) {
  return g.class_count() >= kClassesFreedInBackground;
}

egraph::CustomSchedule detection_schedule(const DetectionOptions& options) {
  using namespace egraph;  // the scheduler-language builders
  auto saturate_run = [](const char* ruleset) { return saturate_sched(run_sched(ruleset)); };
  std::vector<CustomSchedule> loop;
  loop.push_back(saturate_run(kUniverseRules));
  loop.push_back(saturate_run("MODEL_ANALYSIS"));
  loop.push_back(saturate_run("propagation"));
  loop.push_back(saturate_run(kConstraintPropagation));
  loop.push_back(saturate_run("CONSTANT_FOLDING"));
  loop.push_back(run_with_sched(support::Symbol::intern("bo"), "BASIC_ALGEBRAIC_RULES"));
  loop.push_back(run_sched(kDetectionPredicates));
  std::vector<CustomSchedule> items;
  items.push_back(saturate_run(kUniverseRules));
  items.push_back(saturate_run("MODEL_ANALYSIS"));
  items.push_back(saturate_run("SHAPE_COMPUTATION"));
  items.push_back(repeat_or_saturate_sched(options.max_iter, seq_sched(std::move(loop))));
  std::vector<CustomSchedule> outer;
  outer.push_back(
      let_scheduler_sched(BackOffConfig{options.match_limit, options.ban_length}, "bo"));
  outer.push_back(seq_sched(std::move(items)));
  return seq_sched(std::move(outer));
}

// The predicate and hint rules saturated on the constraints as loaded, with the rule sets that
// give them facts (bounds, memberships, instance sources), before any algebraic rewriting. The
// algebraic rules can grow the e-graph faster than any budget (a sum of many terms in a loop);
// the constraints as written are recognised all the same, and cheaply, on the small e-graph.
constexpr std::array<const char*, 4> kRulesetsAsLoaded = {
    "MODEL_ANALYSIS", "propagation", kConstraintPropagation, kDetectionPredicates};

egraph::CustomSchedule predicates_as_loaded() {
  using namespace egraph;
  std::vector<CustomSchedule> body;
  for (const char* ruleset : kRulesetsAsLoaded) body.push_back(saturate_sched(run_sched(ruleset)));
  return saturate_sched(seq_sched(std::move(body)));
}

// Constraint names, held by the hints they were read from.
using NameSet = std::unordered_set<std::string_view>;

// The constraint names of a set of big-M instances.
void add_instance_names(const ConstraintInstances& instances, NameSet& names) {
  std::vector<const ConstraintInstances*> pending{&instances};
  support::InterruptCountdown countdown;
  while (!pending.empty()) {
    countdown.tick();
    const ConstraintInstances* at = pending.back();
    pending.pop_back();
    if (const auto* one = std::get_if<ConstraintInstances::Instance>(&at->node)) {
      names.insert(one->instance.name);
    } else if (const auto* both = std::get_if<ConstraintInstances::Union>(&at->node)) {
      pending.push_back(&*both->left);
      pending.push_back(&*both->right);
    } else if (const auto* family = std::get_if<ConstraintInstances::Family>(&at->node)) {
      pending.push_back(&*family->body);
    }
  }
}

// What the first pass found, by constraint: the sources whose every instance is a one-hot or
// an at-most-one side (a Single or Family source: kept whole when the hint is scoped), and the
// names of the constraints tying variables to binaries in an SOS1 hint; it points into the
// hints.
struct FirstPassCover {
  std::vector<ConstraintSource> one_hot_sides;
  NameSet at_most_one_sides;
  NameSet big_m;
};

FirstPassCover cover_of(std::span<const ConstraintHint> hints) {
  FirstPassCover cover;
  const support::ReleaseInBackgroundOnUnwind abandoned(cover);
  auto whole = [](const ConstraintSource& source) {
    return !std::holds_alternative<ConstraintDomain::Instantiated>(source.domain.node);
  };
  support::InterruptCountdown countdown;
  for (const ConstraintHint& hint : hints) {
    countdown.tick();
    switch (hint.kind()) {
      case ConstraintHintName::OneHot:
        for (const ConstraintSource& source :
             std::get<ConstraintHint::OneHot>(hint.node).sources.items()) {
          countdown.tick();
          if (whole(source)) cover.one_hot_sides.push_back(source);
        }
        break;
      case ConstraintHintName::Sos1: {
        const auto& sos1 = std::get<ConstraintHint::Sos1>(hint.node);
        if (std::holds_alternative<ConstraintInstances::Empty>(sos1.big_m_source.node)) {
          for (const ConstraintSource& source : sos1.binary_var_source.items()) {
            countdown.tick();
            if (whole(source)) cover.at_most_one_sides.insert(source.name);
          }
        } else {
          add_instance_names(sos1.big_m_source, cover.big_m);
        }
        break;
      }
    }
  }
  return cover;
}

// The shape of the loaded definitions the schedule's records depend on.
struct LoadedNames {
  // The names with a definition loaded (a skipped one adds no record), each with the position
  // of its first definition, whose kind is the name's.
  std::vector<std::pair<const model::ConstraintName*, std::uint64_t>> names;
  bool inequalities = false;
  bool repeated_name = false;
};

LoadedNames loaded_names_of(const HintlessDefinitions& hintless) {
  LoadedNames out;
  out.repeated_name = hintless.repeated_name;
  out.names.reserve(hintless.names_loaded.size());
  support::InterruptCountdown countdown;
  for (const std::uint64_t place : hintless.names_loaded) {
    countdown.tick();
    const std::uint64_t first = hintless.first_of(place);
    for (std::uint64_t n = first; n < hintless.end_of(place); ++n)
      if (!hintless.skips(n)) out.inequalities = out.inequalities || hintless.inequality[n];
    // The name as its first definition holds it (the map's key is a view of that text).
    out.names.emplace_back(&hintless.names[place]->second.front().inner.name, first);
  }
  return out;
}

// Whether the first pass's hints, read back, leave the schedule nothing to add (below). With
// `families`, the hints still name the families of those groups of written rows, each whole
// standing for its rows (as once mapped to them), and some definition is an inequality.
bool first_pass_covers(std::span<const ConstraintHint> hints, const LoadedNames& loaded,
                       const DetectionOptions& options, const HintlessDefinitions& hintless,
                       std::span<const WrittenRowGroup> families = {}) {
  const bool one_hot = options.constraint_hints.contains(ConstraintHintName::OneHot);
  const bool sos1 = options.constraint_hints.contains(ConstraintHintName::Sos1);
  FirstPassCover cover = cover_of(hints);
  if (!loaded.inequalities) {
    support::check_invariant(families.empty(), "families' rows counted as their hints' sources");
    // Every definition an equality: told apart by their sources, as many as the definitions.
    return ConstraintSources(cover.one_hot_sides).items().size() == hintless.loaded;
  }
  support::InterruptCountdown countdown;
  NameSet one_hot_names;
  // A million constraints' names take long to free when Ctrl-C stops the reading.
  const support::ReleaseInBackgroundOnUnwind abandoned(cover, one_hot_names);
  for (const ConstraintSource& source : cover.one_hot_sides) {
    countdown.tick();
    one_hot_names.insert(source.name);
  }
  auto covered_by_name = [&](std::string_view name, bool equality) {
    return equality ? !one_hot || one_hot_names.contains(name)
                    : !sos1 || cover.at_most_one_sides.contains(name) || cover.big_m.contains(name);
  };
  // The definitions of the families named whole: a bit each, where a million rows' names would
  // be hashed twice.
  std::vector<bool> in_a_covered_family;
  for (const WrittenRowGroup& group : families) {
    if (!covered_by_name(group.family.name, !hintless.inequality[group.first])) continue;
    if (in_a_covered_family.empty()) in_a_covered_family.resize(hintless.skipped.size());
    for (std::uint64_t row : group.rows) {
      countdown.tick();
      in_a_covered_family[row] = true;
    }
  }
  for (const auto& [name, first] : loaded.names) {
    countdown.tick();
    if (!in_a_covered_family.empty() && in_a_covered_family[first]) continue;
    if (!covered_by_name(*name, !hintless.inequality[first])) return false;
  }
  return true;
}

// Whether the schedule's records cannot depend on what the first pass's hints say: it adds
// none whatever they are, or it may add some whatever they are.
enum class ScheduleNeed : std::uint8_t { None, Some, AsTheHintsSay };

ScheduleNeed schedule_need(const LoadedNames& loaded, const DetectionOptions& options,
                           bool first_pass_saturated) {
  if (options.max_hints) return ScheduleNeed::Some;
  const bool one_hot = options.constraint_hints.contains(ConstraintHintName::OneHot);
  const bool sos1 = options.constraint_hints.contains(ConstraintHintName::Sos1);
  // With inequalities, definitions are told apart by their names; their SOS1 records are
  // final only after a first pass that saturated.
  if (loaded.inequalities && (loaded.repeated_name || (sos1 && !first_pass_saturated)))
    return ScheduleNeed::Some;
  if (!one_hot && !(loaded.inequalities && sos1)) return ScheduleNeed::None;
  return ScheduleNeed::AsTheHintsSay;
}

// The rows of `hint_detected` as they stand, decoded; none when reading them fails.
std::shared_ptr<DetectedRows> rows_read_back(
    eqsat::EGraph& g, const model::Problem& problem,
    const std::shared_ptr<const egraph::ListedLabels>& listed) {
  egraph::EngineResult printed =
      g.run_command(eqsat::cmd_function_rows("hint_detected", std::nullopt));
  // A read-back stopped by Ctrl-C unwinds: taken as "the schedule may add records", it would
  // start the schedule, whose first step answers the signal late.
  if (!printed && printed.error().kind == eqsat::Error::Kind::Interrupted)
    throw support::Interrupted{};
  if (!printed) return nullptr;
  auto found = std::make_shared<DetectedRows>(
      DetectedRows{std::move(*printed), CompactSides(problem.namespace_)});
  found->listed_labels = listed;
  // Decoding stopped by Ctrl-C leaves rows that take longer to free than an interrupt may wait.
  support::ReleaseInBackgroundOnUnwind abandoned(found);
  found->decoded();
  return found;
}

// Whether the schedule could add no record to what the first pass found; then `rows` holds
// the first pass's rows, decoded. The schedule's rules keep the kind of a comparison: an
// equality only ever makes a one-hot record, and an inequality an SOS1 record, as its side
// (the binaries' constraint) or among the big-M constraints tying variables to them.
// - A one-hot or at-most-one record is its constraint's side, whatever description the hint
//   gives it: once every equality has a one-hot hint over all its instances, a one-hot record
//   the schedule found would be one made already.
// - An SOS1 record with big-M constraints takes its binaries from a side found already, and
//   the constraints tying its variables from inequalities of the form `c <= M * x`. When every
//   inequality is either an at-most-one side over all its instances or such a tie in a hint
//   found already, and the first pass saturated, no constraint is left for the schedule's
//   rewriting to turn into a tie or a side: the ties of every side were derived from the
//   constraints as written.
// The schedule, which costs its whole budget, is then left out. Not with a limit on the hints
// read: the rows read could then differ.
bool schedule_adds_no_record(eqsat::EGraph& g, const model::Problem& problem,
                             const DetectionOptions& options, const HintlessDefinitions& hintless,
                             const LoadedNames& loaded, bool first_pass_saturated,
                             const std::shared_ptr<const egraph::ListedLabels>& listed,
                             std::shared_ptr<DetectedRows>& rows) {
  switch (schedule_need(loaded, options, first_pass_saturated)) {
    case ScheduleNeed::None:
      return true;
    case ScheduleNeed::Some:
      return false;
    case ScheduleNeed::AsTheHintsSay:
      break;
  }
  std::shared_ptr<DetectedRows> found = rows_read_back(g, problem, listed);
  if (!found || !first_pass_covers(found->decoded(), loaded, options, hintless)) return false;
  rows = std::move(found);
  return true;
}

// Whether a run is past the database size limit once its definitions are loaded, from `rows`
// already in its instance and the definitions still to load: each of them whose comparison is
// no other's adds at least two (its comparison and its sources). The hint rules then never run:
// the first pass and the schedule each stop in their first iteration of a rule set before
// them (model analysis, the universe), at their first match or at the iteration's end, and
// the run finds no hint. Over half the limit in definitions, loading them (some 30 us each)
// would be spent for nothing unless their comparisons repeat one another's; such a run is
// given up before loading. Fewer are loaded until they pass the limit.
bool loaded_past_row_limit(std::uint64_t rows, std::uint64_t definitions) {
  return rows + 2 * definitions > detection_run_limits().rows;
}

// Steps 2 to 7 of a run on a fresh instance.
DetectionStep add_programs(eqsat::EGraph& g) {
  namespace ps = egraph::program_steps;
  DetectionStep s = detection_step(egraph::build_typing_rules(g));
  if (s) s = detection_step(egraph::declare_fact_relations(g));
  if (s) s = detection_step(egraph::build_fact_propagation_rules(g));
  for (const char* relation : {"non_zero", "positive", "negative"})
    if (s) s = detection_step(ps::declare_relation(g, relation, {"Expr"}));
  if (s) s = detection_step(egraph::build_bound_analysis_rules(g));
  if (s) s = detection_step(egraph::build_constant_folding_rules(g));
  if (s) s = detection_step(egraph::build_basic_algebraic_rules(g));
  if (s) s = detection_step(egraph::build_shape_computation_rules(g));
  if (s) s = declare_detection_tables(g);
  return s;
}

}  // namespace

DetectionOptions detection_options_from_config(const ConstraintDetectionConfig& config) {
  DetectionOptions options;
  options.max_hints = config.max_hints;
  options.max_iter = config.max_iter;
  for (ConstraintHintName name : config.constraint_hints) options.constraint_hints.insert(name);
  options.match_limit = config.match_limit;
  options.ban_length = config.ban_length;
  return options;
}

eqsat::RunLimits detection_run_limits() {
  eqsat::RunLimits limits;
  limits.iterations = 1'000'000;  // a sum of n terms is described in n iterations
  limits.rows = 1'000'000;
  limits.matches = 250'000;
  limits.memory = 256ull << 20;
  return limits;
}

eqsat::RunLimits schedule_run_limits(std::uint64_t definitions) {
  eqsat::RunLimits limits = detection_run_limits();
  limits.matches = std::min(limits.matches,
                            kScheduleRowsPerDefinition * std::max<std::uint64_t>(definitions, 1));
  return limits;
}

std::optional<ConstraintHint> hint_of_row(const eqsat::TermDag& dag, eqsat::TermId row) {
  const eqsat::Term& term = dag.get(row);
  if (term.kind != eqsat::Term::Kind::App || term.name != "hint_detected" ||
      term.children.size() != 1)
    return std::nullopt;
  auto hint = constraint_hint_from_term(dag, term.children[0]);
  if (!hint) return std::nullopt;  // an undecodable row is skipped
  return std::move(*hint);
}

namespace {

// The next hint of the rows from row `row` of output `output` on, both advanced past its row;
// the listed labels restored in it, if the run took any as a category (`unrestored` set when
// that fails).
std::optional<ConstraintHint> next_hint(const DetectedRows& rows, std::size_t& output,
                                        std::size_t& row, bool* unrestored = nullptr) {
  const eqsat::Outputs& outputs = rows.outputs;
  for (; output < outputs.size(); ++output, row = 0) {
    const eqsat::Output& out = outputs[output];
    if (out.kind != eqsat::Output::Kind::FunctionRows || out.function != "hint_detected") continue;
    while (row < out.rows.size()) {
      std::optional<ConstraintHint> hint = hint_of_row(out.dag, out.rows[row++].first);
      if (!hint) continue;
      // Every hint must name the listed labels only as labels, but they are written back
      // only into those its scope keeps: a million labels built into a hint dropped next
      // would take as long again to free.
      if (rows.listed_labels && !listed_labels_restorable(*hint)) {
        if (unrestored != nullptr) *unrestored = true;
        continue;
      }
      std::optional<ConstraintHint> scoped = scoped_hint(std::move(*hint));
      if (!scoped) continue;
      if (rows.listed_labels) {
        // Stopped by Ctrl-C while its listed labels are written back, the hint is freed on
        // another thread.
        const support::ReleaseInBackgroundOnUnwind abandoned(scoped);
        support::check_invariant(restore_listed_labels(*scoped, *rows.listed_labels),
                                 "a hint checked to restore its listed labels does not");
      }
      return scoped;
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const ConstraintHint> DetectedRows::decoded() const {
  DecodedHints& decoded = *decoded_hints;
  const std::lock_guard lock(decoded.mutex);
  if (!decoded.done) {
    // Kept only once whole: the rows (kept with the problem) of a decoding stopped by Ctrl-C
    // are decoded from the start by the next call.
    std::vector<ConstraintHint> hints;
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    // Stopped by Ctrl-C, the hints decoded so far take long to free on a large model.
    support::ReleaseInBackgroundOnUnwind abandoned(hints);
    std::size_t output = 0;
    std::size_t row = 0;
    bool unrestored = false;
    while (std::optional<ConstraintHint> hint = next_hint(*this, output, row, &unrestored)) {
      const support::ReleaseInBackgroundOnUnwind abandoned_hint(hint);
      support::poll_interrupt();  // a hint without expressions decodes without polling
      hints.push_back(std::move(*hint));
      rows.emplace_back(output, row - 1);
    }
    decoded.hints = std::move(hints);
    decoded.rows = std::move(rows);
    decoded.unrestored = unrestored;
    decoded.done = true;
  }
  return decoded.hints;
}

ConstraintHint DetectedRows::decoded_again(std::size_t k) const {
  if (decoded_hints->kept) {
    // Kept only as values: copied on the large stack, a copy recursing through its unions.
    std::optional<ConstraintHint> copy;
    ast::run_guarded([&] { copy = decoded_hints->hints.at(k); });
    return std::move(*copy);
  }
  const auto [output, row] = decoded_hints->rows.at(k);
  std::size_t at_output = output;
  std::size_t at_row = row;
  std::optional<ConstraintHint> hint = next_hint(*this, at_output, at_row);
  support::check_invariant(hint.has_value() && at_output == output && at_row == row + 1,
                           "a decoded hint's row no longer decodes");
  return std::move(*hint);
}

std::optional<ConstraintHint> HintSequence::next() {
  if (rows_->decoded_hints->kept) {
    if (row_ >= rows_->decoded_hints->hints.size()) return std::nullopt;
    return rows_->decoded_again(row_++);
  }
  return next_hint(*rows_, output_, row_);
}

std::uint64_t HintSequence::skip(std::uint64_t n) {
  for (; n > 0; --n) {
    support::poll_interrupt();
    if (!next()) return n;
  }
  return 0;
}

std::optional<ConstraintHint> HintSequence::nth(std::uint64_t n) {
  if (skip(n) != 0) return std::nullopt;
  return next();
}

namespace {

// The vocabulary, the expression-level programs, the detection tables, the predicates and the
// rules of `kinds`: everything of a run that needs no problem.
DetectionResult<eqsat::EGraph> build_detection_instance(ConstraintHintNameSet kinds) {
  // Most runs end after the first pass: the rules of the other sets (the vocabulary's among
  // them) are built and compiled by the first run that needs them (once for every copy), those
  // of the first pass here.
  egraph::Converted<eqsat::EGraph> g = egraph::new_egraph_with_vocabulary(true);
  if (!g) return std::unexpected(wrap_egraph_error(std::move(g.error())));
  g->set_deferred_rule_compiles(true);
  if (auto s = add_programs(*g); !s) return std::unexpected(std::move(s.error()));
  if (auto s = add_detection_predicate_rules(*g); !s) return std::unexpected(std::move(s.error()));
  // The kinds in their declaration order, whatever order the caller listed them in: rule order
  // can change the order of the engine's rows.
  for (ConstraintHintName kind : kinds.members()) {
    if (auto s = declare_hint_tables(kind, *g); !s) return std::unexpected(std::move(s.error()));
    if (auto s = add_hint_rules(kind, *g); !s) return std::unexpected(std::move(s.error()));
  }
  g->set_deferred_rule_compiles(false);
  for (const char* ruleset : kRulesetsAsLoaded)
    if (auto compiled = g->compile_deferred_rules(ruleset); !compiled)
      return std::unexpected(
          wrap_egraph_error(egraph::egglog_error_from_engine_error(std::move(compiled.error()))));
  g->set_run_limits(detection_run_limits());
  return std::move(*g);
}

}  // namespace

namespace {

// Building the instance costs milliseconds and depends on nothing in a problem, so it is done
// once per process and set of kinds, and every run starts from a copy. A prepared instance is
// never changed after its initialisation, and a copy only reads it. A preparation that fails
// is not kept: each call then builds afresh and reports its own error.
constexpr std::size_t kKindSets = 4;  // subsets of one-hot and SOS1

struct PreparedInstance {
  bool tried = false;              // under preparing(): a preparation ended (it may have failed)
  std::atomic<bool> begun{false};  // a preparation has started
  std::optional<eqsat::EGraph> instance;  // set under preparing(), then only read
};

// Never destroyed: a helper thread, never joined, may still be preparing one as the process
// exits.
std::array<PreparedInstance, kKindSets>& prepared_instances() {
  static auto* prepared = new std::array<PreparedInstance, kKindSets>();
  return *prepared;
}

// The set's slot, none for a set of kinds past one-hot and SOS1.
PreparedInstance* prepared_slot(ConstraintHintNameSet kinds) {
  std::size_t index = 0;
  for (ConstraintHintName kind : kinds.members())
    index |= std::size_t{1} << static_cast<unsigned>(kind);
  if (index >= kKindSets) return nullptr;
  return &prepared_instances()[index];
}

// Held while an instance is prepared or looked up.
std::mutex& preparing() {
  static auto* held = new std::mutex();  // never destroyed, as the instances
  return *held;
}

// A fork waits for a preparation to end: a child forked half-way through one (a helper's, left
// going after its run's compile ended) would find the lock held for good. Registered as the
// library loads, before any thread of it can prepare one.
[[maybe_unused]] const int kForksWaitForPreparations = pthread_atfork(
    [] { preparing().lock(); }, [] { preparing().unlock(); }, [] { preparing().unlock(); });

void prepare(PreparedInstance& slot, ConstraintHintNameSet kinds) {
  const std::lock_guard held(preparing());
  if (slot.tried) return;
  slot.begun.store(true, std::memory_order_relaxed);
  // Thrown (memory), it is tried again by the next call.
  if (DetectionResult<eqsat::EGraph> g = build_detection_instance(kinds))
    slot.instance = std::move(*g);
  slot.tried = true;
}

// Prepares the instance, unless it is prepared already: for a helper with nothing better to
// do, a preparation that fails is dropped and nothing is thrown.
void prepare_detection_instance(PreparedInstance& slot, ConstraintHintNameSet kinds) noexcept {
  try {
    prepare(slot, kinds);
  } catch (...) {  // no thread is ended here: this neither runs nor waits for the interpreter
    // Memory: the run that needs the instance builds its own and reports it.
  }
}

// The join plans of the rules every run's first pass matches, made beside the run's reading
// of the definitions rather than by the run on their first matches (the other rule sets make
// theirs when a run needs them). The instance is only read, as its clones may be meanwhile.
void make_first_pass_plans(const PreparedInstance& slot) noexcept {
  try {
    const eqsat::EGraph* instance = nullptr;
    {
      const std::lock_guard held(preparing());
      if (slot.tried && slot.instance) instance = &*slot.instance;
    }
    // Set once tried, a prepared instance is never changed nor destroyed.
    if (instance == nullptr) return;
    for (const char* ruleset : kRulesetsAsLoaded) instance->make_join_plans(ruleset);
  } catch (...) {  // no thread is ended here: this neither runs nor waits for the interpreter
    // Memory: the run makes the plans it needs itself.
  }
}

// A run over this many definitions or more reads them for a while before it needs its instance.
constexpr std::size_t kDefinitionsToPrepareBeside = 1024;

// The first run of a process over many definitions has another helper prepare the instance it
// starts from, milliseconds of work that needs no problem, while it reads the definitions.
void prepare_instance_beside(const model::Problem& problem, ConstraintHintNameSet kinds) {
  PreparedInstance* slot = prepared_slot(kinds);
  if (slot == nullptr || slot->begun.load(std::memory_order_relaxed) ||
      problem.constraint_map.size() < kDefinitionsToPrepareBeside)
    return;
  support::run_on_helper_thread([slot, kinds] {
    // Never stopped: an interrupt is the compiling thread's, and a run that needs the instance
    // meanwhile waits for this preparation at most.
    static const std::atomic<bool> never{false};
    const support::HelperPolls polls(never);
    prepare_detection_instance(*slot, kinds);
    make_first_pass_plans(*slot);
  });
}

}  // namespace

DetectionResult<eqsat::EGraph> new_detection_instance(ConstraintHintNameSet kinds) {
  PreparedInstance* slot = prepared_slot(kinds);
  if (slot == nullptr) return build_detection_instance(kinds);
  prepare(*slot, kinds);
  if (!slot->instance) return build_detection_instance(kinds);
  return slot->instance->clone();
}

namespace {

// The hints of a run over groups of written rows, mapped to the rows, when the first pass's
// are final (the schedule could add no record to them); none when they are not, or a hint does
// not map, and the run is then made the general way. The schedule is not run on the families:
// it ends at its budget, which the rows' own terms take up otherwise than a family's, so its
// records over the families could differ from the rows'.
std::optional<DetectionResult<HintSequence>> written_rows_after_first_pass(
    eqsat::EGraph& g, const model::Problem& problem, const DetectionOptions& options,
    const HintlessDefinitions& hintless, const LoadedNames& loaded, bool first_pass_saturated,
    std::span<const WrittenRowGroup> groups, CompactSides compact,
    DetectionResult<eqsat::EGraph>& instance, egraph::PlainTypingFacts& facts) {
  const ScheduleNeed need = schedule_need(loaded, options, first_pass_saturated);
  if (need == ScheduleNeed::Some) return std::nullopt;
  std::shared_ptr<DetectedRows> found = rows_read_back(g, problem, nullptr);
  if (!found) return std::nullopt;
  std::vector<ConstraintHint> hints = std::move(found->decoded_hints->hints);
  found.reset();
  // Stopped by Ctrl-C, the hints take long to free on a large model.
  support::ReleaseInBackgroundOnUnwind abandoned(hints);
  // Told while the hints name the families, each whole, when some definition is an inequality.
  const bool as_the_hints_say = need == ScheduleNeed::AsTheHintsSay;
  if (as_the_hints_say && loaded.inequalities &&
      !first_pass_covers(hints, loaded, options, hintless, groups))
    return std::nullopt;
  if (!map_hints_to_written_rows(hints, groups)) return std::nullopt;
  if (as_the_hints_say && !loaded.inequalities &&
      !first_pass_covers(hints, loaded, options, hintless))
    return std::nullopt;
  auto rows = std::make_shared<DetectedRows>(DetectedRows{eqsat::Outputs{}, std::move(compact)});
  rows->decoded_hints->hints = std::move(hints);
  rows->decoded_hints->kept = true;
  rows->decoded_hints->done = true;
  support::count_fast_road(support::FastRoad::kWrittenRowFamilies);
  if (freed_in_background(g)) support::release_in_background(instance, facts);
  return HintSequence(std::move(rows));
}

// A run; with listed labels, one that takes them as a category, or none when it gives up (it
// met what the stand-in may not be equivalent for, or a hint that names it otherwise).
std::optional<DetectionResult<HintSequence>> run_detection(
    const model::Problem& problem, const DetectionOptions& options,
    const HintlessDefinitions& hintless, std::shared_ptr<egraph::ListedLabels> listed,
    std::span<const WrittenRowGroup> groups = {}) {
  // With groups of written rows, each group's family goes in as its first row's definition and
  // its other rows not at all.
  std::vector<const WrittenRowGroup*> group_at(groups.empty() ? 0 : hintless.skipped.size());
  std::vector<bool> in_group(group_at.size(), false);
  std::uint64_t grouped = 0;
  for (const WrittenRowGroup& group : groups) {
    group_at[group.first] = &group;
    for (std::uint64_t row : group.rows) in_group[row] = true;
    grouped += group.rows.size() - 1;
  }
  // What needs no instance is read before it, when the run will need it: the instance may still
  // be prepared beside, and what is read once it is there the compile waits for.
  std::optional<LoadedNames> loaded_names;
  if (options.max_iter != std::uint64_t{0} && !loaded_past_row_limit(0, hintless.loaded - grouped))
    loaded_names = loaded_names_of(hintless);
  auto names_loaded = [&]() -> const LoadedNames& {
    if (!loaded_names) loaded_names = loaded_names_of(hintless);
    return *loaded_names;
  };
  DetectionResult<eqsat::EGraph> instance = new_detection_instance(options.constraint_hints);
  if (!instance) return std::unexpected(std::move(instance.error()));
  eqsat::EGraph& g = *instance;
  support::mark_phase(listed ? "detection instance, listed labels as a category"
                             : "detection instance");

  egraph::PlainTypingFacts facts;
  facts.set_listed_labels(listed.get());
  // Stopped by Ctrl-C (or failing) half-way, a run leaves its instance and facts to another
  // thread: on a large model they take longer to free than an interrupt may wait.
  support::ReleaseInBackgroundOnUnwind abandoned(instance, facts);
  // Seeded alike in every run: names made from the nonces are interned for good.
  egraph::PlainConversionEnv env = egraph::conversion_env_new(kNonceSeed);
  const model::Namespace& ns = problem.namespace_;
  for (const auto& [name, item] : ns.placeholders()) egraph::conversion_env_bump_name(env, name);
  for (const auto& [name, item] : ns.decision_vars()) egraph::conversion_env_bump_name(env, name);
  for (const auto& [name, item] : ns.named_exprs()) egraph::conversion_env_bump_name(env, name);

  egraph::PlainFactWriter writer(g, facts);
  if (auto r = egraph::build_model_analysis(ns, g, env, writer); !r)
    return std::unexpected(lift_model_error(std::move(r.error())));

  support::mark_phase("detection model analysis");
  if (listed && listed->in_doubt()) return std::nullopt;
  std::uint64_t n = 0;
  CompactSides compact(ns);
  SumContext sums{ns, facts, {}};
  // Loaded past the database size limit, a run finds no hint, and loading the rest is skipped
  // (the labels' run, which gives up when a definition it has not loaded yet puts it in doubt,
  // loads them all).
  const bool may_stop_loading = listed == nullptr && !support::general_road_only();
  bool past_row_limit =
      may_stop_loading && loaded_past_row_limit(g.row_count(), hintless.loaded - grouped);
  // On the large stack once for every definition: each conversion would switch to it by itself,
  // and a switch costs microseconds (a loop of a thousand families makes a thousand).
  DetectionStep loaded = egraph::run_walk_once([&]() -> DetectionStep {
    if (past_row_limit) return {};
    // The names with a definition loaded alone: the others' definitions are all skipped.
    for (const std::uint64_t place : hintless.names_loaded) {
      n = hintless.first_of(place);
      for (const auto& definition : hintless.names[place]->second) {
        support::poll_interrupt();
        // Skipped definitions keep their numbers: the rules and globals of the others are
        // named as they would be beside them.
        if (hintless.skips(n)) {
          ++n;
          continue;
        }
        if (!group_at.empty() && in_group[n]) {
          if (const WrittenRowGroup* group = group_at[n]) {
            const ast::Located<model::Constraint> family{group->family, definition.src_span};
            if (auto s = load_constraint_sources(g, writer, env, sums, compact, family, n, true);
                !s)
              return s;
          }
          ++n;
          continue;
        }
        if (auto s = load_constraint_sources(g, writer, env, sums, compact, definition, n++); !s)
          return s;
        if (listed && listed->in_doubt()) return {};  // given up below
        if (may_stop_loading && g.row_count() > detection_run_limits().rows) {
          past_row_limit = true;
          return {};
        }
      }
    }
    return {};
  });
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  if (listed && listed->in_doubt()) return std::nullopt;
  if (!facts.empty() && !past_row_limit) {
    if (auto s = detection_step(writer.assert_facts()); !s)
      return std::unexpected(std::move(s.error()));
  }
  if (past_row_limit) support::count_fast_road(support::FastRoad::kDetectionRowLimit);
  support::mark_phase(past_row_limit ? "detection constraint loading, past the row limit"
                                     : "detection constraint loading");
  bool first_pass_saturated = false;
  if (options.max_iter != std::uint64_t{0} && !past_row_limit) {
    eqsat::RunLimits first_limits = detection_run_limits();
    first_limits.iterations = 100;  // deep sums come described (constraint_loading.h)
    first_limits.matches = 20'000'000;
    g.set_run_limits(first_limits);
    egraph::EngineResult first = egraph::run_custom_schedule(predicates_as_loaded(), g);
    g.set_run_limits(detection_run_limits());
    if (!first && first.error().kind != eqsat::Error::Kind::LimitReached)
      return std::unexpected(
          wrap_egraph_error(egraph::egglog_error_from_engine_error(first.error())));
    first_pass_saturated = first.has_value();
  }
  support::mark_phase("detection first pass");
  if (!groups.empty()) {
    std::optional<DetectionResult<HintSequence>> run = written_rows_after_first_pass(
        g, problem, options, hintless, names_loaded(), first_pass_saturated, groups,
        std::move(compact), instance, facts);
    // Given up, the run's instance and facts are dropped beside the general run that follows.
    if (!run && freed_in_background(g)) support::release_in_background(instance, facts);
    return run;
  }
  std::shared_ptr<DetectedRows> rows;  // the first pass's, when they are final
  if (past_row_limit) {
    // Nothing to run: the hints' table is read empty, as the run would leave it.
  } else if (options.max_iter == std::uint64_t{0} ||
             !schedule_adds_no_record(g, problem, options, hintless, names_loaded(),
                                      first_pass_saturated, listed, rows)) {
    rows.reset();
    // The definitions loaded are the work: the skipped ones change nothing in the run. Those
    // left out on their own count, so that its budget is that of a run that loads them.
    g.set_run_limits(schedule_run_limits(hintless.budgeted));
    egraph::EngineResult ran = egraph::run_custom_schedule(detection_schedule(options), g);
    support::mark_phase("detection schedule");
    if (!ran && ran.error().kind != eqsat::Error::Kind::LimitReached)
      return std::unexpected(
          wrap_egraph_error(egraph::egglog_error_from_engine_error(ran.error())));
  }

  if (!rows) {
    egraph::EngineResult printed =
        g.run_command(eqsat::cmd_function_rows("hint_detected", options.max_hints));
    if (!printed)
      return std::unexpected(
          wrap_egraph_error(egraph::egglog_error_from_engine_error(printed.error())));
    rows = std::make_shared<DetectedRows>(DetectedRows{std::move(*printed), std::move(compact)});
    rows->listed_labels = listed;
  } else {
    rows->compact_sides = std::move(compact);
  }
  if (listed) {
    // Every hint read back must name the list again: decoded now, as a compile reads them.
    rows->decoded();
    support::mark_phase("detection hints read back");
    if (rows->decoded_hints->unrestored) return std::nullopt;
  }
  // A large run's instance and facts take long to free (a second for 60,000 constraints):
  // another thread drops them while the compile goes on.
  if (freed_in_background(g)) support::release_in_background(instance, facts);
  return HintSequence(std::move(rows));
}

}  // namespace

DetectionResult<HintSequence> detect_constraint_hints(const model::Problem& problem,
                                                      const DetectionOptions& options,
                                                      model::SharedRepeatedFlags* repeats) {
  // Every hint is about constraints: a problem without any that may take part in one has none
  // to find (hintless_definitions.h), and those that cannot are left out. Converting into
  // engine terms writes trees out; a problem whose shared sub-expressions would make that far
  // bigger than the problem runs with no hint found.
  // Rows of one template written one by one may go in as one family each (below): their
  // templates are written while the definitions are read here.
  const bool may_group_rows =
      !options.max_hints && options.max_iter != std::uint64_t{0} && !support::general_road_only();
  // The instance a run starts from is prepared beside the walk once a definition may be a
  // side: a model without one loads nothing, and leaves the processors to the compile.
  const HintlessDefinitions hintless = hintless_definitions(
      problem, options.max_hints.has_value(), options.variables_fixed, may_group_rows,
      [&] { prepare_instance_beside(problem, options.constraint_hints); }, repeats);
  support::mark_phase("detection hintless definitions");
  if (hintless.loaded == 0 || hintless.expands_far) {
    return HintSequence(std::make_shared<const DetectedRows>(
        DetectedRows{eqsat::Outputs{}, CompactSides(problem.namespace_)}));
  }
  // Labels written as a long list cost a term each, and the engine reads none of them: taken
  // as a category, they cost one. The general run is the reference when that road gives up.
  std::optional<egraph::ListedLabels> listed = listed_labels_of(problem);
  if (listed && support::fast_road(support::FastRoad::kListedLabelDetection)) {
    // A run that fails is not made again: its engine may have been stopped by Ctrl-C, which
    // a second run would then not answer.
    std::optional<DetectionResult<HintSequence>> run = run_detection(
        problem, options, hintless, std::make_shared<egraph::ListedLabels>(std::move(*listed)));
    if (run) return std::move(*run);
  }
  // Rows of one template written one by one go in as one family each; a run whose hints do
  // not map to the rows, or that the schedule could add to, is made again the general way.
  // Tried only when every definition loaded may be a side: one that is none (a link of two
  // binaries, a big-M tie) is covered by no record of the first pass, and the run would be
  // made twice.
  bool all_may_be_sides = true;
  for (const std::uint64_t place : hintless.names_loaded)
    for (std::uint64_t n = hintless.first_of(place); n < hintless.end_of(place); ++n)
      all_may_be_sides = all_may_be_sides && (hintless.skipped[n] || hintless.may_be_side[n]);
  if (may_group_rows && all_may_be_sides) {
    std::vector<WrittenRowGroup> groups = written_row_groups(problem, hintless);
    // Their names, one a row, take long to free, Ctrl-C waiting.
    const support::ReleaseInBackgroundOnUnwind abandoned(groups);
    support::mark_phase("detection written row groups");
    // A run whose first pass could not be final is not made: the general run would follow it.
    const bool may_cover = first_pass_may_cover(
        groups, hintless, options.constraint_hints.contains(ConstraintHintName::OneHot),
        options.constraint_hints.contains(ConstraintHintName::Sos1));
    if (!groups.empty() && !may_cover) support::release_in_background(groups);
    if (!groups.empty() && may_cover) {
      std::optional<DetectionResult<HintSequence>> run =
          run_detection(problem, options, hintless, nullptr, groups);
      // Their names, one a row, take long to free.
      support::release_in_background(groups);
      if (run) return std::move(*run);
    }
  }
  return *run_detection(problem, options, hintless, nullptr);
}

}  // namespace bq::constraint_detection
