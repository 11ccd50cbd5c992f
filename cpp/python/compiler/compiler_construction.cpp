#include "python/compiler/compiler_object.h"

#include <utility>

#include "compiler/construction/build_compiler.h"
#include "compiler/problem/compile_problem.h"
#include "python_runtime/bytes_storage.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/instance_data/python_value_source.h"
#include "python_runtime/ommx_objects.h"
#include "support/phase_times.h"

namespace bq::python {

namespace {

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
  compiler::InstanceData data;
  for (auto& [name, entry] : instance_data_to_map(std::move(instance_data), span)) {
    data.emplace(name,
                 compiler::InstanceDataEntry{python_value_source(entry.value.get()), entry.source});
  }
  auto state = compiler::build_compiler(ns, std::move(data),
                                        compiler_fixed_variables(std::move(fixed_variables)));
  if (!state) {
    raise_compiler_error_with_trace(
        std::move(state.error())
            .push(diagnostics::CompilerCallStackItem{
                diagnostics::CompilerCallStackItem::CreateCompiler{span}}));
    return std::nullopt;
  }
  return compiler::Compiler{span, std::move(*state), {}};
}

PyObject* evaluate_problem_to_instance(
    compiler::Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection) {
  support::PhaseTimes phases("compile");
  const support::CurrentPhaseTimes current(phases);
  PyObject* bytes = nullptr;
  {
    auto instance = compiler::compile_problem_body(compiler, problem, prune_unused_dec_vars, detection);
    if (!instance) return raise_compiler_error_with_trace(std::move(instance.error()));
    PyBytesStorage storage;
    const std::size_t size = ommx::v1::encode_to(*instance, storage);
    bytes = storage.finish(size);
    // The messages go before the hand-off, which builds the Python objects of the same size.
  }
  phases.mark("encoding");
  PyObject* object =
      binding::object_from_bytes_object(bytes, "ommx.v1", kOmmxClassName<ommx::v1::Instance>);
  phases.mark("hand-off");
  phases.report();
  return object;
}

}  // namespace bq::python
