/*
 * Builds the state that one evaluation of a module shares and looks up bound variables in its
 * chain of frames. A bound variable is addressed by how many frames out it lies and its slot
 * there; rendering one for a message walks that chain and falls back to a placeholder name when
 * nothing is found.
 */
#include "evaluation/eval_context.h"

#include <utility>

#include "evaluation/shared_values.h"
#include "evaluation/value_to_expression.h"

namespace bq::evaluation {

// Defined here because the header only declares SharedValues, and delete needs the complete type.
void SharedValuesDeleter::operator()(SharedValues* values) const { delete values; }

// The sizes are read from the member `module`, since `m` has been moved from by then; this relies
// on `module` being declared before both vectors.
IrEvalContext::IrEvalContext(SharedNameResolver r, compiler_ir::IrModuleRef m)
    : resolver(std::move(r)),
      module(std::move(m)),
      node_values(module->node_count()),
      subscript_plans(module->side_tables().subscript_dicts.size()) {}

EvalContextRef make_eval_context(SharedNameResolver resolver, compiler_ir::IrModuleRef module) {
  return std::make_shared<IrEvalContext>(std::move(resolver), std::move(module));
}

const EvalFrame* frame_at(const EvalEnv& env, std::uint64_t frames_out) {
  const EvalFrame* frame = env.get();
  for (std::uint64_t k = 0; frame != nullptr && k < frames_out; ++k) frame = frame->parent.get();
  return frame;
}

std::optional<compiler_ir::RebuiltExpr> FrameBindings::render(std::uint64_t frames_out,
                                                              std::uint64_t var_offset) const {
  const EvalFrame* frame = frame_at(env_, frames_out);
  // A chain that is too short and a slot past the frame's values both give nothing, so a message
  // can still be built for a dangling variable.
  if (frame == nullptr || var_offset >= frame->values.size()) return std::nullopt;
  return value_to_expression(0, frame->values[var_offset]);
}

compiler_ir::RebuiltExpr unbound_variable_name(const EvalEnv& env, std::uint64_t frames_out,
                                               std::uint64_t var_offset) {
  if (auto rendered = FrameBindings(env).render(frames_out, var_offset)) return *rendered;
  return ast::located_expr<ast::LatexPhase>(
      ast::LatexExpr::FVar{support::Symbol::intern("<unbound variable>"), {}});
}

}  // namespace bq::evaluation
