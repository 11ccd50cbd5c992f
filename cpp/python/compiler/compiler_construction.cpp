/*
 * Builds a compiler's state from instance data and fixed variables, and compiles a problem with it
 * into an `ommx.v1.Instance` Python object. Both ways of construction meet in
 * `construct_compiler_from_sources`, which runs the build as a named step of the compiler's call
 * stack. Compiler errors come back as values and are raised as Python errors here, while failed
 * allocations travel as `std::bad_alloc`. Compilation goes through a bytes object: the instance is
 * encoded and destroyed, then the dropped hints are warned about, then the Python object is built
 * from the bytes.
 */
#include "python/compiler/compiler_object.h"

#include <memory>
#include <utility>

#include "binding/extract.h"
#include "compiler/construction/build_compiler.h"
#include "compiler/problem/compile_problem.h"
#include "constraint_detection/detection_run.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/rendering/out_of_memory_steps.h"
#include "python/problem/problem_object.h"
#include "python_runtime/bytes_storage.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/diagnostics/hint_warning.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/instance_data/python_value_source.h"
#include "python_runtime/interrupt_scope.h"
#include "python_runtime/ommx_objects.h"
#include "support/out_of_memory.h"
#include "support/phase_times.h"

namespace bq::python {

namespace {

// A scalar fixes the whole variable, a partial entry only the listed subscripts: `x` fixed to 3
// becomes `Scalar{3}`, while `y` fixed to 2 at (0, 1) becomes `Entries` with the single key (0,
// 1).
compiler::FixedVariables compiler_fixed_variables(ExtractedFixedVariables entries) {
  compiler::FixedVariables out;
  for (auto& [name, value] : fixed_variables_to_map(std::move(entries))) {
    if (const auto* scalar = std::get_if<FixedVariableValue::Scalar>(&value.value)) {
      out.emplace(name, compiler::FixedValue{compiler::FixedValue::Scalar{scalar->value}});
      continue;
    }
    compiler::FixedValues values;
    for (auto& [subscript, number] : std::get<FixedVariableValue::Partial>(value.value).values)
      values.emplace(subscript.items, number);
    out.emplace(name, compiler::FixedValue{compiler::FixedValue::Entries{std::move(values)}});
  }
  return out;
}

}  // namespace

std::optional<compiler::Compiler> construct_compiler(const model::Namespace& ns,
                                                     ExtractedInstanceData instance_data,
                                                     ExtractedFixedVariables fixed_variables) {
  const ast::SrcSpan span = capture_frame_call_site();
  const InterruptScope interruptible;
  compiler::InstanceData data;
  for (auto& [name, entry] : instance_data_to_map(std::move(instance_data), span)) {
    data.emplace(name,
                 compiler::InstanceDataEntry{python_value_source(entry.value.get()), entry.source});
  }
  return construct_compiler_from_sources(ns, std::move(data), std::move(fixed_variables), span);
}

std::optional<bool> extract_prune_unused_argument(binding::Argument argument) {
  if (!argument.given()) return false;
  // An empty optional means failure and is not the same as `false`, so callers have to test for a
  // value before reading it.
  std::optional<bool> value = binding::extract_bool(argument.object());
  if (!value) binding::note_while_processing(argument);
  return value;
}

std::optional<compiler::Compiler> construct_compiler_from_sources(
    const model::Namespace& ns, compiler::InstanceData data,
    ExtractedFixedVariables fixed_variables, const ast::SrcSpan& span) {
  const InterruptScope interruptible;
  auto state = diagnostics::within_compiler_step(
      [&] {
        // Both arguments are moved out of the enclosing parameters, so this step can run only
        // once.
        return compiler::build_compiler(ns, std::move(data),
                                        compiler_fixed_variables(std::move(fixed_variables)));
      },
      [&] {
        return diagnostics::CompilerCallStackItem{
            diagnostics::CompilerCallStackItem::CreateCompiler{span}};
      });
  if (!state) {
    raise_compiler_error_with_trace(std::move(state.error()));
    return std::nullopt;
  }
  return compiler::Compiler{span, std::move(*state), {}};
}

constraint_detection::DetectionMemo* detection_memo_of(ProblemPayload& payload) {
  // Created on first use and kept in the payload, so later compilations of the same problem object
  // get the same memo. The returned pointer is borrowed and must not outlive the memo's owners.
  if (!payload.detection_memo)
    payload.detection_memo = std::make_shared<constraint_detection::DetectionMemo>();
  return payload.detection_memo.get();
}

namespace {

PyObject* compile_and_hand_off(compiler::Compiler& compiler, const model::Problem& problem,
                               bool prune_unused_dec_vars,
                               const constraint_detection::ConstraintDetectionConfig& detection,
                               constraint_detection::DetectionMemo* memo) {
  support::PhaseTimes phases("compile");
  const support::CurrentPhaseTimes current(phases);
  PyObject* bytes = nullptr;
  // Declared outside the block because the warnings are issued after the instance and the
  // interrupt scope are gone.
  std::vector<compiler::DroppedHint> dropped;
  {
    const InterruptScope interruptible;
    // Detection goes on while the constraints are encoded; the encoder waits for its hints only
    // when it reaches them.
    std::unique_ptr<compiler::PendingHints> pending;
    auto instance = compiler::compile_problem_body(compiler, problem, prune_unused_dec_vars,
                                                   detection, memo, &dropped, &pending);
    if (!instance) return raise_compiler_error_with_trace(std::move(instance.error()));
    // Hints compiled beside the encoding read the instance: they end before it does.
    struct EndHintsFirst {
      std::unique_ptr<compiler::PendingHints>& pending;
      // Locals are destroyed in reverse order: this guard, then `instance`, then `pending`.
      // Without the guard, `pending` would still be running when the instance it reads is
      // destroyed. It also covers an exception thrown by the encoding.
      ~EndHintsFirst() {
        if (pending) pending->end();
      }
    } end_hints_first{pending};
    try {
      PyBytesStorage storage;
      // Has to come before the encoding, which takes its hints from `pending`.
      if (pending) pending->begin(*instance);
      // The instance's objective is read by nothing after its encoding.
      const std::size_t size =
          ommx::v1::encode_to_giving_back_objective(*instance, storage, pending.get());
      bytes = storage.finish(size);
    } catch (const std::bad_alloc&) {
      compiler::rethrow_out_of_memory_in_problem(problem);
    }
    // Hints dropped beside the encoding are known only once it is done; they are appended, so
    // their warnings follow those from the compilation itself.
    if (pending)
      for (compiler::DroppedHint& d : pending->take_dropped()) dropped.push_back(std::move(d));
    // The messages go before the hand-off, which builds the Python objects of the same size.
  }
  phases.mark("encoding");
  for (const compiler::DroppedHint& d : dropped) {
    // A negative result means a Python error is set, and the compilation is abandoned: if the
    // second of three warnings fails, the third is not issued. The bytes have not been handed over
    // yet, so their reference is dropped here.
    if (warn_of_dropped_hint(d.constraint, d.kind, d.error) < 0) {
      Py_XDECREF(bytes);
      return nullptr;
    }
  }
  PyObject* object =
      binding::object_from_bytes_object(bytes, "ommx.v1", kOmmxClassName<ommx::v1::Instance>);
  phases.mark("hand-off");
  phases.report();
  return object;
}

}  // namespace

PyObject* evaluate_problem_to_instance(
    compiler::Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection,
    constraint_detection::DetectionMemo* memo) {
  try {
    return compile_and_hand_off(compiler, problem, prune_unused_dec_vars, detection, memo);
  } catch (const std::bad_alloc&) {
    // Reached by failed allocations outside the encoding's own `try`, such as growing `dropped`.
    // The call must leave by an exception, since no return value follows it.
    support::rethrow_out_of_memory_in_operation("compiling the instance");
  }
}

}  // namespace bq::python
