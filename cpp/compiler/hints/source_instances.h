// The instances of the constraint a detected hint names, as the compiler registered them: for
// a source that names one instance (`Single`, `Instantiated`) that instance; for a `Family`
// source one instance per element of its domain, evaluated against the instance data, with
// the values its element pattern binds. Each instance carries its constraint id, looked up in
// the compiler's constraint namespace (a subscript it never registered is CE 400).
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/problem/compiler_record.h"
#include "constraint_detection/detection_records.h"
#include "model/namespace.h"
#include "typing/inference/failure.h"
#include "typing/inference/typing_env.h"
#include "values/value.h"

namespace bq::compiler {

struct SourceInstance {
  std::uint64_t id = 0;
  std::vector<values::Value> values;  // one per binder name, in order
};

struct SourceInstances {
  // The names the source's element pattern binds (the engine's variables as free names of
  // the model), in pattern order; empty for a source without a pattern.
  std::vector<support::Symbol> names;
  // The namespace's typing environment with the binder names typed.
  typing::TypingEnv env;
  std::vector<SourceInstance> instances;
};

values::EvalResult<SourceInstances> source_instances(
    const Compiler& compiler, const model::Namespace& ns,
    const constraint_detection::ConstraintSource& source);

// The subscript items of one instance named by its subscript expressions: each converted back
// into a model expression, typed in the namespace's environment, evaluated and converted.
values::EvalResult<ConstraintSubscript> subscript_items_of_instance(
    const Compiler& compiler, const model::Namespace& ns,
    const std::vector<constraint_detection::DetExpr>& subscripts);

// An engine conversion error as the compiler's `ConstraintDetectionError` (empty call stack).
values::EvalError egraph_conversion_eval_error(diagnostics::EgglogConversionError error);
// A typing error with its frames as the compiler's `TypeError`.
values::EvalError typing_eval_error(typing::TypingError error);
template <class T>
values::EvalResult<T> typed_or_error(typing::TypingResult<T> result) {
  if (auto* error = std::get_if<typing::TypingError>(&result))
    return std::unexpected(typing_eval_error(std::move(*error)));
  return std::move(std::get<T>(result));
}

}  // namespace bq::compiler
