// sum, prod, min and max of a lambda mapped over a collection of scalars, folded element by
// element: the lambda's body is evaluated per element in a frame of its own, without making
// the lambda value or the mapped stream.
#include <memory>
#include <utility>

#include "compiler_ir/eval_steps.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/ir_lambda.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/stream_dicts.h"
#include "values/value_folds.h"
#include "values/value_map_roll.h"
#include "values/value_streams.h"

namespace bq::evaluation::detail {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;

namespace {

// The body's value for each element of the collection; a failure is yielded as an `Error`
// value, which ends the fold with its error.
class MappedBodies final : public values::ValueStream {
 public:
  MappedBodies(values::ValueStreamBox elements, EvalContextRef ctx, LambdaBody body, EvalEnv env)
      : elements_(std::move(elements)), ctx_(std::move(ctx)), body_(body), env_(std::move(env)) {}

  std::optional<Value> next() override {
    std::optional<Value> element = elements_->next();
    if (!element || element->is<values::Error>()) return element;
    EvalResult<Value> r = call_lambda_body(ctx_, body_, env_, std::move(*element));
    if (!r) return values::error_value(std::move(r.error()));
    return std::move(*r);
  }
  containers::SizeHint size_hint() const override { return elements_->size_hint(); }
  values::ValueStreamBox clone() const override {
    return std::make_unique<MappedBodies>(elements_->clone(), ctx_, body_, env_);
  }

 private:
  values::ValueStreamBox elements_;
  EvalContextRef ctx_;
  LambdaBody body_;
  EvalEnv env_;
};

}  // namespace

std::optional<EvalResult<Value>> eval_fused_fold(const EvalContextRef& ctx, const IrNode& n,
                                                 OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const IrNode& map = m.node(n.a);
  if (map.kind != IrKind::Map || m.node(map.a).kind != IrKind::Lam) return std::nullopt;
  const auto& tables = m.side_tables();
  const auto* fold =
      ast::dictionary_record<typing::NumericFoldDict>(tables.numeric_fold_dicts.at(n.b));
  const auto* functor = ast::dictionary_record<typing::FunctorDict>(tables.map_dicts.at(map.c));
  if (fold == nullptr || functor == nullptr ||
      !std::holds_alternative<typing::MonoidDict::Scalar>(fold->monoid_dict.node))
    return std::nullopt;
  const auto* over_stream = std::get_if<typing::FunctorDict::Stream>(&functor->node);
  if (over_stream == nullptr) return std::nullopt;

  const auto op = static_cast<ast::OverloadedFoldOp>(n.op);
  const OccurrenceId map_at = compiler_ir::child_occurrence(m, occurrence, 0);
  const OccurrenceId lambda_at = compiler_ir::child_occurrence(m, map_at, 0);
  // A failure of the map's own steps names the map, as it would unfused.
  auto map_failed = [&](values::EvalError error) -> EvalResult<Value> {
    error.push_item(compiler_ir::eval_expr_item(m, n.a, map_at, FrameBindings(env)));
    return std::unexpected(std::move(error));
  };
  EvalResult<Value> collection = eval_child(ctx, map.b, map_at, 1, env);
  if (!collection) return map_failed(std::move(collection.error()));

  if (collection->is<values::Neutral>()) {
    EvalResult<Value> lambda = eval_child(ctx, map.a, map_at, 0, env);
    if (!lambda) return map_failed(std::move(lambda.error()));
    EvalResult<Value> mapped =
        values::eval_map(*functor, std::move(*lambda), std::move(*collection));
    if (!mapped) return map_failed(std::move(mapped.error()));
    return values::eval_op_monoid_reduce(*fold, op, std::move(*mapped));
  }

  auto form = values::coerce_value_to_type(*over_stream->set_dict, std::move(*collection));
  if (!form) return EvalResult<Value>(std::unexpected(std::move(form.error())));
  auto elements = values::stream_iter(*form);
  if (!elements) return EvalResult<Value>(std::unexpected(std::move(elements.error())));
  MappedBodies bodies(std::move(*elements), ctx, lambda_body(m, map.a, lambda_at), env);
  auto folded = values::reduce_value_stream(op, bodies);
  if (!folded) return EvalResult<Value>(std::unexpected(std::move(folded.error())));
  return EvalResult<Value>(values::function_value(std::move(*folded)));
}

}  // namespace bq::evaluation::detail
