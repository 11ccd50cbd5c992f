// Lambdas made by the evaluator: the closure over a lambda node's body, its pattern, the
// evaluation context and the environment the lambda was made in.
#pragma once

#include <cstdint>

#include "compiler_ir/ids.h"
#include "evaluation/eval_context.h"
#include "typing/evidence/pattern_dict.h"
#include "values/value.h"

namespace bq::evaluation {

// What one call of a lambda node needs besides its argument and environment.
struct LambdaBody {
  const typing::PatternDict* pattern = nullptr;
  std::uint64_t arity = 0;
  compiler_ir::NodeId body = 0;
  compiler_ir::OccurrenceId body_occurrence = 0;
};
LambdaBody lambda_body(const compiler_ir::IrModule& module, compiler_ir::NodeId lambda,
                       compiler_ir::OccurrenceId occurrence);

// Binds the argument to the pattern in a new frame over `env` and evaluates the body there.
values::EvalResult<values::Value> call_lambda_body(const EvalContextRef& ctx,
                                                   const LambdaBody& lambda, const EvalEnv& env,
                                                   values::Value argument);

class IrLambda final : public values::LamFn {
 public:
  IrLambda(EvalContextRef ctx, LambdaBody body, EvalEnv env)
      : ctx_(std::move(ctx)), body_(body), env_(std::move(env)) {}
  // A failure comes back as an `Error` value.
  values::Value call(values::Value argument) const override;

  // What a caller that evaluates the body itself, in a frame it reuses, needs.
  const EvalContextRef& context() const { return ctx_; }
  const LambdaBody& body() const { return body_; }
  const EvalEnv& env() const { return env_; }

 private:
  EvalContextRef ctx_;  // keeps the module (and so the pattern) alive
  LambdaBody body_;
  EvalEnv env_;
};

}  // namespace bq::evaluation
