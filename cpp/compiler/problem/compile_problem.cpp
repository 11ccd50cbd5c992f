#include "compiler/problem/compile_problem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ast/printing/display.h"
#include "compiler/dvar/dvar_error.h"
#include "compiler/hints/compile_hints.h"
#include "compiler/hints/hint_descriptions.h"
#include "constraint_detection/background_detection.h"
#include "constraint_detection/rows_ahead.h"
#include "compiler/problem/compile_constraint.h"
#include "compiler/problem/instance_assembly.h"
#include "compiler/problem/named_function_entries.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "diagnostics/rendering/out_of_memory_steps.h"
#include "evaluation/entry_points.h"
#include "evaluation/family_body_memo.h"
#include "model/repeated_definitions.h"
#include "ommx/instance_builder.h"
#include "ommx/settled_terms.h"
#include "support/forced_unwind.h"
#include "support/internal_error.h"
#include "support/helper_thread.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"
#include "support/phase_times.h"
#include "typing/type_terms.h"
#include "values/function_to_ommx.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerCallStackItem;
using values::EvalError;
using values::EvalResult;

EvalResult<ommx::v1::Function> objective_function(const evaluation::SharedNameResolver& resolver,
                                                  const typing::FloatExpression& objective) {
  auto function = diagnostics::within_compiler_step(
      [&] { return evaluation::eval_as_function(resolver, *objective.expr()); },
      [&] {
        return CompilerCallStackItem{
            CompilerCallStackItem::EvalObjective{evaluation::item_expr(*objective.expr())}};
      });
  if (!function) return std::unexpected(std::move(function.error()));
  auto converted = values::function_to_ommx(std::move(*function));
  if (!converted) return std::unexpected(values::conversion_error(std::move(converted.error())));
  return ommx::to_message(std::move(*converted));
}

CompilerCallStackItem problem_item(const model::Problem& problem) {
  return CompilerCallStackItem{
      CompilerCallStackItem::EvalProblem{model::problem_record(problem), ast::SrcSpan{}}};
}

void add_used(std::vector<std::uint64_t>& used, const ommx::v1::Function& function) {
  const std::vector<std::uint64_t> ids = ommx::required_ids(function);
  used.insert(used.end(), ids.begin(), ids.end());
}

// The hints of the detection run over the problem, compiled against the constraints compiled
// before. A failed run or a hint that cannot be compiled is detection's fault: it is left out,
// noted in `dropped`, and the compile goes on.
ommx::v1::ConstraintHints detected_hints(
    const Compiler& compiler, const model::Problem& problem,
    constraint_detection::BackgroundDetection& run, std::span<const ommx::v1::Constraint> listed,
    std::span<const std::shared_ptr<const ommx::v1::ConstraintSource>> constraints,
    std::vector<DroppedHint>& dropped) {
  auto sequence = run.take();
  if (!sequence) {
    dropped.push_back(
        DroppedHint{std::nullopt, std::nullopt, lift_detection_error(std::move(sequence.error()))});
    return {};
  }
  // Decoded once with the run, which a problem compiled again reads back.
  const constraint_detection::DetectedRows& rows = *sequence->rows();
  CompiledConstraints compiled_constraints(listed, constraints);
  CompiledHints compiled = compile_constraint_hints(
      compiler, problem.namespace_, rows.decoded(),
      [&](std::size_t k) { return rows.decoded_again(k); }, sequence->compact_sides(),
      compiled_constraints);
  for (DroppedHint& d : compiled.dropped) dropped.push_back(std::move(d));
  return std::move(compiled.hints);
}

EvalResult<ommx::v1::Instance> compile_steps(
    Compiler& compiler, const model::Problem& problem, bool prune,
    const constraint_detection::ConstraintDetectionConfig& detection,
    constraint_detection::DetectionMemo* memo, std::vector<DroppedHint>& dropped,
    std::unique_ptr<PendingHints>* pending) {
  std::optional<std::string> description = problem.description;
  const evaluation::SharedNameResolver resolver = compiler.state->resolver;

  // Detection reads the model only: it runs beside the compile of the objective and the
  // constraints, and beside their encoding when the hints are left pending.
  std::unique_ptr<constraint_detection::BackgroundDetection> detection_run;
  // Which definitions repeat an earlier one under their name: the run asks as the compile does,
  // and a name of two long rows is compared once for both.
  std::shared_ptr<model::SharedRepeatedFlags> repeats;
  if (!detection.disabled) {
    constraint_detection::DetectionOptions options =
        constraint_detection::detection_options_from_config(detection);
    for (const auto& [name, entry] : compiler.state->decision_vars->entries())
      options.variables_fixed = options.variables_fixed || entry.fixed_values != nullptr;
    repeats = std::make_shared<model::SharedRepeatedFlags>();
    detection_run = std::make_unique<constraint_detection::BackgroundDetection>(
        problem, std::move(options), memo, repeats);
  }

  auto objective = objective_function(resolver, problem.objective);
  if (!objective) return std::unexpected(std::move(objective.error()));
  support::mark_phase("objective");
  std::optional<std::vector<std::uint64_t>> used;
  if (prune) {
    used.emplace();
    add_used(*used, *objective);
  }

  // Each constraint's instances stay one compiled family, which the instance writes.
  std::vector<std::shared_ptr<const ommx::v1::ConstraintSource>> constraints;
  evaluation::FamilyDomainMemo domains;  // families made in a loop share their domain
  evaluation::FamilyBodyMemo bodies;     // and their body, but for its integers
  {
    ConstraintSequence sequence(
        resolver, compiler.constraints,
        {.domains = &domains, .bodies = &bodies, .label_texts = compiler.state->label_texts.get()});
    compiler.constraints.reserve_names(problem.constraint_map.size());
    sequence.expect(problem.constraint_map.size());
    constraint_detection::RowsAhead ahead(problem.constraint_map);
    for (const auto& [name, definitions] : problem.constraint_map) {
      ahead.step();
      // A constraint added twice gets its ids once: the instance holds it once. Read name by
      // name, in the one walk of the names (of 10^5 constraints each under its own name).
      std::vector<bool> own;  // none of a name's one definition
      const std::vector<bool>* repeated = nullptr;
      if (definitions.size() > 1) {
        if (repeats) {
          repeated = &repeats->of(definitions);
        } else {
          own = model::repeated_among(definitions);
          repeated = &own;
        }
      }
      for (std::size_t k = 0; k < definitions.size(); ++k) {
        support::poll_interrupt();  // a model can hold 10^5 small definitions
        if (repeated != nullptr && (*repeated)[k]) continue;
        if (auto added = sequence.add(definitions.shared(k)); !added)
          return std::unexpected(std::move(added.error()));
      }
    }
    auto compiled = sequence.finish();
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    // The records the objective and the constraints were converted from are freed: their
    // lists go into the room they left, and the encoded instance after them.
    ommx::v1::settle_terms_low(*objective);
    constraints.reserve(compiled->size());
    for (std::shared_ptr<CompiledFamily>& family : *compiled) {
      if (used) family->add_variable_ids(*used);
      family->settle_terms_low();
      constraints.push_back(std::move(family));
    }
  }
  support::mark_phase("constraints");

  std::optional<ommx::v1::ConstraintHints> hints;
  if (detection_run && pending == nullptr) {
    hints = detected_hints(compiler, problem, *detection_run, {}, constraints, dropped);
    support::mark_phase("constraint hints");
  }

  auto named_ids = register_saved_named_functions(compiler.state, problem.namespace_);
  if (!named_ids) return std::unexpected(std::move(named_ids.error()));
  std::vector<ommx::v1::NamedFunction> named_functions =
      compiler.state->named_functions.to_ommx(*named_ids);
  // The variables of saved named functions are used too: OMMX refuses a named function over
  // a variable the instance does not define.
  if (used)
    for (const auto& named : named_functions) add_used(*used, named.function);
  support::mark_phase("named functions");

  if (used) {
    std::sort(used->begin(), used->end());
    used->erase(std::unique(used->begin(), used->end()), used->end());
  }
  auto variables = compiler.state->decision_vars->variable_source(
      std::move(used), compiler.state->label_texts.get());
  if (!variables) return std::unexpected(dvar_error(std::move(variables.error())));
  support::mark_phase("decision variables");

  ommx::InstanceParts parts;
  parts.sense = problem.sense == model::ProblemSense::MAXIMIZE ? ommx::v1::Sense::Maximize
                                                               : ommx::v1::Sense::Minimize;
  parts.objective = std::move(*objective);
  parts.decision_variable_source = std::move(*variables);
  parts.constraint_sources = std::move(constraints);
  parts.named_functions = std::move(named_functions);
  auto instance = assemble_instance(std::move(parts), std::move(description), std::move(hints));
  support::mark_phase("assembly");
  if (instance && detection_run && pending != nullptr)
    *pending = std::make_unique<PendingHints>(compiler, problem, std::move(detection_run));
  return instance;
}

}  // namespace

struct PendingHints::Beside {
  const ommx::v1::Instance* instance = nullptr;
  std::optional<ommx::v1::ConstraintHints> hints;
  std::exception_ptr thrown;
  support::PhaseTimes phases{"hints"};  // the helper's own
  support::HandedJob handed;
  bool after_run = false;  // runs on the detection run's thread once the run ends
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;  // under mutex
};

PendingHints::PendingHints(const Compiler& compiler, const model::Problem& problem,
                           std::unique_ptr<constraint_detection::BackgroundDetection> run)
    : compiler_(compiler),
      problem_(problem),
      run_(std::move(run)),
      binaries_(binary_id_runs(compiler)) {}

PendingHints::~PendingHints() { end(); }

void PendingHints::end() noexcept {
  if (!beside_ || take_back_begun()) return;  // never started: nothing to stop
  {
    Beside& beside = *beside_;
    std::unique_lock lock(beside.mutex);
    if (!beside.done) {
      beside.stopped.store(true, std::memory_order_release);
      support::stop_helper();
      // The detection run the hints wait for stops at the same time, not after them.
      if (run_) run_->stop();
      beside.finished.wait(lock, [&] { return beside.done; });
      support::helper_stopped();
    }
  }
  beside_.reset();
}

void PendingHints::begin(const ommx::v1::Instance& instance) {
  auto beside = std::make_unique<Beside>();
  beside->instance = &instance;
  Beside* at = beside.get();
  beside_ = std::move(beside);
  auto compile = [this, at] {
    {
      const support::HelperPolls polls(at->stopped);
      const support::PartsOnThisThread own_parts;
      const support::CurrentPhaseTimes clock(at->phases);
      try {
        at->hints = compiled_hints(*at->instance);
      } catch (...) {  // an interrupt, a broken invariant, memory: handed on by hints()
        support::rethrow_forced_unwind();
        at->thrown = std::current_exception();
      }
    }
    // The last this job does with the object: the waiting thread may drop it right after.
    const std::lock_guard lock(at->mutex);
    at->done = true;
    at->finished.notify_one();
  };
  // Still going: its thread goes on with them. Else a free helper takes them.
  if (run_->then(compile)) {
    at->after_run = true;
    return;
  }
  at->handed = support::hand_to_helper_thread(std::move(compile));
  if (!at->handed.handed()) beside_.reset();
}

bool PendingHints::take_back_begun() noexcept {
  if (!beside_) return false;
  if (!(beside_->after_run ? run_->take_back() : beside_->handed.take_back())) return false;
  beside_.reset();
  return true;
}

std::optional<ommx::v1::ConstraintHints> PendingHints::hints(const ommx::v1::Instance& instance) {
  // No helper has come round to them yet (each waiting for a processor): compiled here.
  take_back_begun();
  if (!beside_) return compiled_hints(instance);
  support::check_invariant(beside_->instance == &instance,
                           "hints asked for another instance than the one begun");
  Beside& beside = *beside_;
  {
    std::unique_lock lock(beside.mutex);
    // Ctrl-C is this thread's to notice: it polls while it waits.
    while (!beside.finished.wait_for(lock, std::chrono::milliseconds(20),
                                     [&] { return beside.done; })) {
      lock.unlock();
      support::poll_interrupt();
      lock.lock();
    }
  }
  if (support::PhaseTimes* clock = support::current_phase_times()) clock->append(beside.phases);
  std::unique_ptr<Beside> ended = std::move(beside_);
  if (ended->thrown) std::rethrow_exception(ended->thrown);
  return std::move(ended->hints);
}

std::optional<ommx::v1::ConstraintHints> PendingHints::compiled_hints(
    const ommx::v1::Instance& instance) {
  ommx::v1::ConstraintHints hints = detected_hints(compiler_, problem_, *run_, instance.constraints,
                                                   instance.constraint_sources, dropped_);
  if (auto checked = ommx::check_constraint_hints(instance, hints); !checked) {
    // The hints' fault, never the model's, here as anywhere: left out, noted, the compile goes on.
    dropped_.push_back(DroppedHint{std::nullopt, std::nullopt,
                                   values::eval_error(diagnostics::CompilerErrorMessage{
                                       diagnostics::CompilerErrorMessage::OmmxConstraintHintError{
                                           std::move(checked.error().message)}})});
    hints = {};
  }
  support::mark_phase("constraint hints");
  // A family's records (one side record for all its constraints) are written fastest by the
  // encoder once it has written the constraints, in parts at once on the helper threads it then
  // leaves idle: hints with no other side records are left to it.
  hint_fields_.reset();
  if (hints.side_records &&
      std::ranges::none_of(hints.side_records->records(),
                           [](const ommx::v1::SideRecord& side) { return !side.in_one_source; }))
    return hints;
  // Encoded here too, their side records' sets read from the constraints, rather than by the
  // encoder once it has written the constraints.
  std::optional<ommx::v1::SideSetCapture> sets;
  if (hints.side_records) {
    sets.emplace(*hints.side_records);
    ommx::v1::take_side_sets(instance, *sets);
  }
  hint_fields_ = ommx::v1::encode_hint_fields(hints, sets ? &*sets : nullptr);
  support::mark_phase("hints' bytes");
  return hints;
}

std::vector<DroppedHint> PendingHints::take_dropped() {
  std::vector<DroppedHint> dropped = std::move(dropped_);
  dropped_.clear();
  for (DroppedHint& d : dropped) d.error.push_item(problem_item(problem_));
  return dropped;
}

EvalResult<ommx::v1::Instance> compile_problem_body(
    Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection,
    constraint_detection::DetectionMemo* memo, std::vector<DroppedHint>* dropped_hints,
    std::unique_ptr<PendingHints>* pending) {
  std::vector<DroppedHint> dropped;
  auto instance = diagnostics::within_compiler_step(
      [&] {
        return compile_steps(compiler, problem, prune_unused_dec_vars, detection, memo, dropped,
                             pending);
      },
      [&] { return problem_item(problem); });
  if (instance) {
    for (DroppedHint& d : dropped) d.error.push_item(problem_item(problem));
    if (dropped_hints) *dropped_hints = std::move(dropped);
  }
  return instance;
}

void rethrow_out_of_memory_in_problem(const model::Problem& problem) {
  diagnostics::rethrow_out_of_memory_in([&] { return problem_item(problem); });
}

EvalResult<ommx::v1::Function> compile_function_expr(const Compiler& compiler,
                                                     const typing::ExprRef& expr) {
  auto function = evaluation::eval_as_function(compiler.state->resolver, *expr);
  if (!function) return std::unexpected(std::move(function.error()));
  auto converted = values::function_to_ommx(std::move(*function));
  if (!converted) return std::unexpected(values::conversion_error(std::move(converted.error())));
  return ommx::to_message(std::move(*converted));
}

}  // namespace bq::compiler
