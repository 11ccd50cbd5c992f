// The decision variables a variable-set tree names, evaluated: the tree lowered into one
// fresh module (one session per expression it holds) and walked into the ids it denotes.
// References must be decision variables; expressions add what is a decision variable and drop
// the rest; a family walks its body once per element of its domain, the element bound by the
// family's pattern in a frame of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compiler_ir/variable_sets.h"
#include "evaluation/eval_context.h"
#include "values/value.h"

namespace bq::evaluation {

// The ids a walk collected: ascending and each once once `finish` ran, with whether an id was
// named more than once (such a set cannot describe the distinct variables of a hint).
class DecisionVarIdSet {
 public:
  void add(std::uint64_t id) { ids_.push_back(id); }
  // Sorts and removes repeats, noting them.
  void finish();
  const std::vector<std::uint64_t>& ids() const { return ids_; }
  std::vector<std::uint64_t> take_ids() { return std::move(ids_); }
  bool repeated() const { return repeated_; }

 private:
  std::vector<std::uint64_t> ids_;
  bool repeated_ = false;
};

// Adds the element ids of the declared decision variable an `Id` leaf names, in the
// namespace's order; the namespace's refusal as its error.
using DecisionVarElements =
    std::function<values::EvalResult<void>(std::uint32_t id, DecisionVarIdSet& into)>;

// Walks one lowered tree; the first failure ends it, the ids added before it stay in `into`.
values::EvalResult<void> eval_lowered_variables(const compiler_ir::LoweredVariables& tree,
                                                const DecisionVarElements& elements,
                                                const EvalContextRef& ctx, const EvalEnv& env,
                                                DecisionVarIdSet& into);

// Lowers the tree into a fresh module and walks it under `frame` (the values of the binders
// around the tree, or null); the finished set, or the first failure.
values::EvalResult<DecisionVarIdSet> lower_and_evaluate_many(const SharedNameResolver& resolver,
                                                             const DecisionVarElements& elements,
                                                             compiler_ir::TypedVariables tree,
                                                             const EvalEnv& frame);

}  // namespace bq::evaluation
