#include "evaluation/planned_genarray.h"

#include <memory>
#include <utility>

#include "evaluation/direct_terms.h"
#include "evaluation/ir_lambda.h"
#include "evaluation/reused_frame.h"
#include "values/simple_term_source.h"

namespace bq::evaluation {

namespace {

using values::FunctionRepr;
using values::Value;

class PlannedGenArray final : public containers::ArrayProducer<Value>,
                              public values::SimpleTermSource {
 public:
  PlannedGenArray(values::Lam lambda, const IrLambda& ir, IntegerSlots slots, containers::Dims dims)
      : lambda_(std::move(lambda)),
        ir_(ir),
        slots_(std::move(slots)),
        dims_(std::move(dims)),
        frame_(ir.body().arity, ir.env()) {}

  // As the general generator: the lambda at the index (a tuple of its integers past one axis).
  Value call(containers::Index index) const override {
    if (dims_.size() == 1)
      return lambda_(values::integer_value(static_cast<std::int64_t>(index[0])));
    std::vector<Value> position;
    position.reserve(index.size());
    for (std::size_t i : index)
      position.push_back(values::integer_value(static_cast<std::int64_t>(i)));
    return lambda_(values::tuple_value(std::move(position)));
  }

  bool simple_term_at(containers::Index index, FunctionRepr::SumTerm& out) const override {
    integers_.assign(index.begin(), index.end());
    return record_at_integers(out);
  }

  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       FunctionRepr::SumTerm* out) const override {
    for (std::size_t k = 0; k < count; ++k, first += stride) {
      if (k == 0 || stride != 1) {
        std::size_t offset = first;
        integers_.resize(dims_.size());
        for (std::size_t axis = dims_.size(); axis-- > 0;) {
          integers_[axis] = static_cast<std::int64_t>(offset % dims_[axis]);
          offset /= dims_[axis];
        }
      } else {
        step_index();
      }
      if (!record_at_integers(out[k])) return false;
    }
    return true;
  }

 private:
  // The next index in row-major order.
  void step_index() const {
    for (std::size_t axis = dims_.size(); axis-- > 0;) {
      if (static_cast<std::size_t>(++integers_[axis]) < dims_[axis]) return;
      integers_[axis] = 0;
    }
  }

  // The record of the element at `integers_`: from the body's steps, or from the walk over its
  // nodes where the steps give up; false when the element is no record.
  bool record_at_integers(FunctionRepr::SumTerm& out) const {
    if (!evaluator_) evaluator_ = std::make_unique<detail::DirectTermEvaluator>(ir_.context());
    const EvalEnv& env = frame_.with_integers(slots_, integers_);
    if (evaluator_->eval_simple(ir_.body().body, env, out)) return true;
    std::optional<detail::DirectTerm> term =
        evaluator_->eval(ir_.body().body, ir_.body().body_occurrence, env);
    if (!term || !std::holds_alternative<FunctionRepr::SumTerm>(*term)) return false;
    out = std::get<FunctionRepr::SumTerm>(*term);
    return true;
  }

  values::Lam lambda_;  // keeps the lambda (and with it the module `ir_` belongs to) alive
  const IrLambda& ir_;
  IntegerSlots slots_;
  containers::Dims dims_;
  // The body's steps and frame, made at the first record read.
  mutable std::unique_ptr<detail::DirectTermEvaluator> evaluator_;
  mutable ReusedFrame frame_;
  mutable std::vector<std::int64_t> integers_;
};

}  // namespace

std::optional<Value> planned_genarray(const values::Lam& lambda,
                                      const std::vector<std::uint64_t>& shape) {
  if (!detail::direct_terms_enabled() || shape.empty()) return std::nullopt;
  const auto* ir = dynamic_cast<const IrLambda*>(lambda.fn.get());
  if (ir == nullptr) return std::nullopt;
  auto slots = integer_slots(*ir->body().pattern, ir->body().arity, shape.size(), shape.size() > 1);
  if (!slots) return std::nullopt;
  containers::Dims dims;
  for (std::uint64_t d : shape) dims.push_back(static_cast<std::size_t>(d));
  auto producer = std::make_shared<const PlannedGenArray>(lambda, *ir, std::move(*slots), dims);
  return values::tensor_value(containers::DelayedArray<Value>(std::move(dims), producer));
}

}  // namespace bq::evaluation
