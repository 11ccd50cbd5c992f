// The state one evaluation of a lowered module shares: the resolver of free names, the frozen
// module, and one once-filled cell per node for the values of free variables. Lambdas made
// during the evaluation hold the context, so it lives as long as the last of them.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "compiler_ir/module.h"
#include "compiler_ir/rebuild.h"
#include "evaluation/name_resolver.h"
#include "values/value.h"
#include "values/value_subscript.h"

namespace bq::evaluation {

struct SharedValues;
struct SharedValuesDeleter {
  void operator()(SharedValues* values) const;
};
using SharedValuesBox = std::unique_ptr<SharedValues, SharedValuesDeleter>;

// The values one binder bound, in pattern order, inside the frames of the enclosing binders.
struct EvalFrame {
  std::vector<values::Value> values;
  std::shared_ptr<const EvalFrame> parent;
  // The shared sub-expressions evaluated under this frame (shared_values.h), made on first use;
  // a frame whose values are overwritten for the next element drops them.
  mutable SharedValuesBox shared_values = nullptr;
};
using EvalEnv = std::shared_ptr<const EvalFrame>;

struct IrEvalContext {
  IrEvalContext(SharedNameResolver resolver, compiler_ir::IrModuleRef module);

  SharedNameResolver resolver;
  compiler_ir::IrModuleRef module;
  // Filled by a successful lookup of the free variable at that node; a failed lookup leaves
  // the cell empty, so the next use looks again. A pointer a node: a module of a Python list of
  // 10^6 labels has millions of nodes and few free variables, and a cell the size of a value
  // for each would cost a pass over a hundred megabytes before the evaluation starts.
  std::vector<std::unique_ptr<const values::Value>> node_values;
  // How each subscript record reads its operand, made on first use (one per record, not per
  // evaluation of the subscript).
  std::vector<std::unique_ptr<const values::SubscriptPlan>> subscript_plans;
  // The shared sub-expressions evaluated where no binder is open (shared_values.h).
  SharedValuesBox shared_values;
};
using EvalContextRef = std::shared_ptr<IrEvalContext>;

EvalContextRef make_eval_context(SharedNameResolver resolver, compiler_ir::IrModuleRef module);

// The frame `frames_out` frames out from the innermost, or null when the chain is shorter.
const EvalFrame* frame_at(const EvalEnv& env, std::uint64_t frames_out);

// Renders the variables bound outside a rebuilt node from the frames of an environment.
class FrameBindings final : public compiler_ir::OuterBindings {
 public:
  explicit FrameBindings(const EvalEnv& env) : env_(env) {}
  std::optional<compiler_ir::RebuiltExpr> render(std::uint64_t frames_out,
                                                 std::uint64_t var_offset) const override;

 private:
  const EvalEnv& env_;
};

// A bound variable as shown in messages: the value bound there as an expression, or the free
// variable "<unbound variable>" when the frames hold no such value.
compiler_ir::RebuiltExpr unbound_variable_name(const EvalEnv& env, std::uint64_t frames_out,
                                               std::uint64_t var_offset);

}  // namespace bq::evaluation
