// The instances of the constraint a detected hint names, as the compiler registered them, made
// lazily one at a time: for a source that names one instance (`Single`, `Instantiated`) that
// instance; for a `Family` source one instance per element of its domain, evaluated against the
// instance data, with the values its element pattern binds. Each instance carries its
// constraint id, looked up in the compiler's constraint namespace (a subscript it never
// registered is CE 400).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/hints/subscript_sequences.h"
#include "compiler/namespace/constraint/constraint_namespace.h"
#include "constraint_detection/detection_records.h"
#include "model/namespace.h"
#include "typing/inference/failure.h"
#include "typing/inference/typing_env.h"
#include "values/value.h"

namespace bq::compiler {

struct Compiler;

struct SourceInstance {
  std::uint64_t id = 0;
  std::vector<values::Value> values;  // one per binder name, in order; none without a pattern
};

// Single-pass. Items are optional results: the end is no item; a failed lookup or pattern
// binding is an error item, after which the sequence goes on with the next element (the
// consumer normally stops). It reads the compiler's constraint namespace, which must not change
// while the sequence is in use, and the compiler must outlive it.
class SourceInstanceSequence {
 public:
  using Item = std::optional<values::EvalResult<SourceInstance>>;

  // Types and evaluates a family's domain, or evaluates the subscripts of an instantiated
  // source; failures of that setup are the result's error.
  static values::EvalResult<SourceInstanceSequence> create(
      const Compiler& compiler, const model::Namespace& ns,
      const constraint_detection::ConstraintSource& source);

  Item next();
  // The inner subscript sequence's: exact for a source that names one instance, 0 with no
  // upper bound for a family.
  containers::SizeHint size_hint() const { return subscripts_->size_hint(); }
  // The work of n calls of next(), results dropped; how many of the n were left unskipped
  // because the sequence ended.
  std::uint64_t skip(std::uint64_t n);
  Item nth(std::uint64_t n);

  // The names the source's element pattern binds (the engine's variables as free names of the
  // model), in pattern order; empty for a source without a pattern. The same for every item.
  const std::vector<support::Symbol>& names() const { return names_; }
  // The namespace's typing environment with the binder names typed; the same for every item,
  // so it is built once. Typing the hint's descriptions works in it.
  const typing::TypingEnv& env() const { return env_; }
  typing::TypingEnv& env() { return env_; }

 private:
  SourceInstanceSequence(const Compiler& compiler, std::string name, typing::TypingEnv env,
                         SubscriptSequenceBox subscripts)
      : compiler_(&compiler),
        name_(std::move(name)),
        env_(std::move(env)),
        subscripts_(std::move(subscripts)) {}

  const Compiler* compiler_;
  std::string name_;
  typing::TypingEnv env_;
  SubscriptSequenceBox subscripts_;
  // A family's element pattern and its names; none for a source that names one instance.
  std::optional<constraint_detection::DetExpr> pattern_;
  std::vector<support::Symbol> names_;
  // A family's instances come in the order they were registered in.
  ConstraintLookupCursor lookups_;
};

// The id of the one instance a `Single` source names, as the first item of its sequence gives
// it, without the sequence's typing environment and subscripts (a hint per row of a loop names
// 10^5 of them), through the caller's cursor: sources in the order of their names find the
// rows of a loop one after the other.
values::EvalResult<std::uint64_t> single_source_id(
    const Compiler& compiler, const constraint_detection::ConstraintSource& source,
    ConstraintLookupCursor& lookups);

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
