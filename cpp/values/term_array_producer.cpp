#include "values/term_array_producer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "values/simple_term_arithmetic.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_binary.h"
#include "values/value_conversion.h"

namespace bq::values {
namespace {

using Case = typing::BinaryNumericDict;

std::atomic<bool> term_arrays{true};

// One operand: an array whose producer gives records, or a scalar with its record.
struct TermSide {
  containers::ArrayProducerRef<Value> tensor;  // null for the scalar
  const SimpleTermSource* source = nullptr;
  std::optional<Value> scalar;
  SumTerm scalar_term = var_sum_term(0);

  static std::optional<TermSide> of(const Value& v) {
    TermSide side;
    if (v.is<Tensor>()) {
      side.tensor = v.as<Tensor>().array.producer();
      side.source = simple_term_source(v.as<Tensor>().array);
      if (side.source == nullptr) return std::nullopt;
      return side;
    }
    if (!v.is<Function>()) return std::nullopt;
    auto term = simple_sum_term(v.as<Function>().repr);
    if (!term) return std::nullopt;
    side.scalar = v;
    side.scalar_term = *term;
    return side;
  }

  Value value(containers::Index index) const { return tensor ? tensor->call(index) : *scalar; }
  bool term(containers::Index index, SumTerm& out) const {
    if (!tensor) {
      out = scalar_term;
      return true;
    }
    return source->simple_term_at(index, out);
  }
};

class CombinedTermsProducer final : public containers::ArrayProducer<Value>,
                                    public SimpleTermSource {
 public:
  CombinedTermsProducer(ast::Rc<Case> element, ast::BinaryNumericOp op, TermSide lhs, TermSide rhs)
      : element_(std::move(element)), op_(op), lhs_(std::move(lhs)), rhs_(std::move(rhs)) {}

  // The general element, as the elementwise operation computes it.
  Value call(containers::Index index) const override {
    return value_or_error(
        evaluate_binary_on_values(*element_, op_, lhs_.value(index), rhs_.value(index)));
  }

  bool simple_term_at(containers::Index index, SumTerm& out) const override {
    SumTerm l = var_sum_term(0);
    SumTerm r = var_sum_term(0);
    if (!lhs_.term(index, l) || !rhs_.term(index, r)) return false;
    return combine_simple_terms_into(op_, l, r, out);
  }

  // One side's run goes into `out` and is combined there with the other side's record.
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       SumTerm* out) const override {
    if (!lhs_.tensor) {
      if (!rhs_.source->simple_term_run(first, stride, count, out)) return false;
      for (std::size_t k = 0; k < count; ++k)
        if (!combine_simple_terms_into(op_, lhs_.scalar_term, out[k], out[k])) return false;
      return true;
    }
    if (!lhs_.source->simple_term_run(first, stride, count, out)) return false;
    if (!rhs_.tensor) {
      for (std::size_t k = 0; k < count; ++k)
        if (!combine_simple_terms_into(op_, out[k], rhs_.scalar_term, out[k])) return false;
      return true;
    }
    constexpr std::size_t kChunk = 256;
    std::vector<SumTerm> right(std::min(kChunk, count), var_sum_term(0));
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min(kChunk, count - done);
      if (!rhs_.source->simple_term_run(first + done * stride, stride, n, right.data()))
        return false;
      SumTerm* left = out + done;
      for (std::size_t k = 0; k < n; ++k)
        if (!combine_simple_terms_into(op_, left[k], right[k], left[k])) return false;
      done += n;
    }
    return true;
  }

 private:
  ast::Rc<Case> element_;
  ast::BinaryNumericOp op_;
  TermSide lhs_;
  TermSide rhs_;
};

}  // namespace

std::optional<containers::DelayedArray<Value>> combined_term_array(const ast::Rc<Case>& element,
                                                                   ast::BinaryNumericOp op,
                                                                   const Value& lhs,
                                                                   const Value& rhs) {
  if (!term_arrays_enabled() || !std::holds_alternative<Case::Scalar>(element->node))
    return std::nullopt;
  if (!lhs.is<Tensor>() && !rhs.is<Tensor>()) return std::nullopt;
  std::optional<TermSide> left = TermSide::of(lhs);
  if (!left) return std::nullopt;
  std::optional<TermSide> right = TermSide::of(rhs);
  if (!right) return std::nullopt;
  const containers::DelayedArray<Value>& array = (lhs.is<Tensor>() ? lhs : rhs).as<Tensor>().array;
  if (lhs.is<Tensor>() && rhs.is<Tensor>() && !(array.shape() == rhs.as<Tensor>().array.shape()))
    return std::nullopt;
  const std::uint32_t depth = left->tensor && right->tensor
                                  ? containers::depth_over(left->tensor, right->tensor)
                                  : containers::depth_over(array.producer());
  auto producer =
      std::make_shared<CombinedTermsProducer>(element, op, std::move(*left), std::move(*right));
  producer->set_chain_depth(depth);
  return containers::DelayedArray<Value>(array.shape(), std::move(producer));
}

bool term_arrays_enabled() { return term_arrays.load(std::memory_order_relaxed); }
void set_term_arrays_enabled(bool enabled) {
  term_arrays.store(enabled, std::memory_order_relaxed);
}

}  // namespace bq::values
