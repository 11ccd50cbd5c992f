#include "values/term_array_producer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "support/fast_roads.h"
#include "values/function_to_ommx_steps.h"
#include "values/simple_term_arithmetic.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/sum_records_source.h"
#include "values/value_binary.h"
#include "values/value_unary.h"
#include "values/value_conversion.h"

namespace bq::values {
namespace {

using Case = typing::BinaryNumericDict;

std::atomic<bool> term_arrays{true};

// What an element of an array of several records is as a function: the sum of its records
// itself (`x + y`), or a difference whose records convert to the same function (`x - y`: x's
// records, then y's negated).
enum class RecordsKind : std::uint8_t { Chain, Difference };

// One operand: an array whose producer gives records (one an element, or several: a sum along
// axes, or itself such a combination), or a scalar with its record.
struct TermSide {
  containers::ArrayProducerRef<Value> tensor;  // null for the scalar
  const SimpleTermSource* source = nullptr;    // null when the elements are never one record
  const SumRecordsSource* records = nullptr;   // null when they are never several
  std::optional<Value> scalar;
  SumTerm scalar_term = var_sum_term(0);

  static std::optional<TermSide> of(const Value& v);

  Value value(containers::Index index) const { return tensor ? tensor->call(index) : *scalar; }
  bool term(containers::Index index, SumTerm& out) const {
    if (!tensor) {
      out = scalar_term;
      return true;
    }
    return source != nullptr && source->simple_term_at(index, out);
  }
  // A run of the array's single records into `out`; false when it has none.
  bool term_run(std::size_t first, std::size_t stride, std::size_t count, SumTerm* out) const {
    return source != nullptr && source->simple_term_run(first, stride, count, out);
  }
  // How many records each element gives.
  std::size_t per_element() const;
  // The records of the `count` elements from the row-major `first` on, `per_element()` each,
  // in `out` (replacing what it held); false when some element gives none so.
  bool records_run(std::size_t first, std::size_t count, std::vector<SumTerm>& out) const;
  bool reads_at_once() const {
    if (!tensor) return true;
    return source != nullptr ? source->reads_at_once() : records->reads_at_once();
  }
  // The kind of the side's elements; a lone record is a chain of one.
  RecordsKind kind() const;
};

class CombinedTermsProducer : public containers::ArrayProducer<Value>, public SimpleTermSource {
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
      if (!rhs_.term_run(first, stride, count, out)) return false;
      for (std::size_t k = 0; k < count; ++k)
        if (!combine_simple_terms_into(op_, lhs_.scalar_term, out[k], out[k])) return false;
      return true;
    }
    if (!lhs_.term_run(first, stride, count, out)) return false;
    if (!rhs_.tensor) {
      for (std::size_t k = 0; k < count; ++k)
        if (!combine_simple_terms_into(op_, out[k], rhs_.scalar_term, out[k])) return false;
      return true;
    }
    constexpr std::size_t kChunk = 256;
    std::vector<SumTerm> right(std::min(kChunk, count), var_sum_term(0));
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min(kChunk, count - done);
      if (!rhs_.term_run(first + done * stride, stride, n, right.data())) return false;
      SumTerm* left = out + done;
      for (std::size_t k = 0; k < n; ++k)
        if (!combine_simple_terms_into(op_, left[k], right[k], left[k])) return false;
      done += n;
    }
    return true;
  }

  bool reads_at_once() const override { return lhs_.reads_at_once() && rhs_.reads_at_once(); }

 protected:
  ast::Rc<Case> element_;
  ast::BinaryNumericOp op_;
  TermSide lhs_;
  TermSide rhs_;
};

// The record of `-r` as the conversion negates it (the constant's float negated, which is the
// coefficient the conversion gives); false for a product of two variables or another term.
bool negated_record(const SumTerm& r, SumTerm& out) {
  switch (r.shape) {
    case SumShape::Constant:
      out = constant_sum_term(Number::floating(-r.number.to_f64()));
      return true;
    case SumShape::DecVar:
      out = SumTerm{.shape = SumShape::ConstantTimesVar,
                    .second = 0,
                    .index = r.index,
                    .number = Number::integer(-1)};
      return true;
    case SumShape::ConstantTimesVar:
    case SumShape::VarTimesConstant:
      out = SumTerm{.shape = SumShape::ConstantTimesVar,
                    .second = 0,
                    .index = r.index,
                    .number = Number::floating(-r.number.to_f64())};
      return true;
    case SumShape::VarTimesVar:
    case SumShape::ConstantTimesVarTimesVar:
    case SumShape::VarTimesConstantTimesVar:
    case SumShape::VarTimesVarTimesConstant:
    case SumShape::Other:
      break;
  }
  return false;
}

// A product the conversion keeps as a coefficient: finite and, as a record would hold it, not
// converted to 0 (the conversion scales a sum's coefficients after converting it, keeping a
// product below 2^-52 and refusing one of 0).
bool kept_product(double p) {
  return std::isfinite(p) && !detail::converts_to_zero(Number::floating(p));
}

// The records of `k * f` (or `f * k`) for a number `k` and the `count` records of `f`, as the
// conversion scales f's converted function: each coefficient and f's constant times k. False
// when k is no number or converts to 0 (the product is then 0), when f holds more than one
// constant (the conversion scales their sum), a product of variables, or a product that is no
// kept coefficient. A record that converts to 0 stays as it is: f's conversion leaves it out.
bool scaled_records(const SumTerm& k, const SumTerm* f, std::size_t count, SumTerm* out) {
  if (k.shape != SumShape::Constant || detail::converts_to_zero(k.number)) return false;
  const double factor = k.number.to_f64();
  std::size_t constants = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const SumTerm& r = f[j];
    switch (r.shape) {
      case SumShape::Constant:
      case SumShape::ConstantTimesVar:
      case SumShape::VarTimesConstant:
        if (detail::converts_to_zero(r.number)) {
          out[j] = r;
          continue;
        }
        if (r.shape == SumShape::Constant && ++constants > 1) return false;
        [[fallthrough]];
      case SumShape::DecVar: {
        const double p = (r.shape == SumShape::DecVar ? 1.0 : r.number.to_f64()) * factor;
        if (!kept_product(p)) return false;
        out[j] = r.shape == SumShape::Constant ? constant_sum_term(Number::floating(p))
                                               : SumTerm{.shape = SumShape::ConstantTimesVar,
                                                         .second = 0,
                                                         .index = r.index,
                                                         .number = Number::floating(p)};
        continue;
      }
      case SumShape::VarTimesVar:
      case SumShape::ConstantTimesVarTimesVar:
      case SumShape::VarTimesConstantTimesVar:
      case SumShape::VarTimesVarTimesConstant:
      case SumShape::Other:
        return false;
    }
  }
  return true;
}

std::size_t constant_records(const SumTerm* records, std::size_t count) {
  return static_cast<std::size_t>(std::count_if(
      records, records + count, [](const SumTerm& r) { return r.shape == SumShape::Constant; }));
}

// Elementwise `+` and `-` of arrays whose elements are records, or several records each: an
// element that is no simple term (`x + y`, `2 * x - y`, `x + y + z`) gives its records as a
// sum's, which the record difference of a comparison takes at once. Its value stays the
// general element.
//
// The records of `a + b` are a's then b's, as the Add chain holds them; those of `a - b` are
// a's then b's negated. Such records convert exactly as the element does as long as no variable
// repeats (the record difference refuses that, and the element is then converted as a value)
// and the part converted as one unit and then added or subtracted (the subtrahend, or a
// difference added to a chain) holds at most one constant: its constant is then the one number
// the conversion adds, in the same order. An element with more is read as a value.
class CombinedRecordsProducer final : public CombinedTermsProducer, public SumRecordsSource {
 public:
  CombinedRecordsProducer(ast::Rc<Case> element, ast::BinaryNumericOp op, TermSide lhs,
                          TermSide rhs)
      : CombinedTermsProducer(std::move(element), op, std::move(lhs), std::move(rhs)),
        left_per_(lhs_.per_element()),
        right_per_(rhs_.per_element()),
        per_(op_ == ast::BinaryNumericOp::Mul ? std::max(left_per_, right_per_)
                                              : left_per_ + right_per_) {}

  RecordsKind kind() const {
    if (op_ != ast::BinaryNumericOp::Add) return RecordsKind::Difference;
    return lhs_.kind() == RecordsKind::Difference || rhs_.kind() == RecordsKind::Difference
               ? RecordsKind::Difference
               : RecordsKind::Chain;
  }

  bool sum_records_at(std::size_t offset, std::vector<SumTerm>& out) const override {
    return sum_records_run(offset, 1, out);
  }

  std::size_t records_per_element() const override { return per_; }

  bool sum_records_run(std::size_t first, std::size_t count,
                       std::vector<SumTerm>& out) const override {
    std::vector<SumTerm> left;
    std::vector<SumTerm> right;
    if (!lhs_.records_run(first, count, left) || !rhs_.records_run(first, count, right))
      return false;
    const std::size_t per = records_per_element();
    out.resize(count * per, var_sum_term(0));
    for (std::size_t t = 0; t < count; ++t)
      if (!join(left.data() + t * left_per_, right.data() + t * right_per_, out.data() + t * per))
        return false;
    return true;
  }

  bool reads_at_once() const override { return CombinedTermsProducer::reads_at_once(); }
  bool records_are_chains() const override { return kind() == RecordsKind::Chain; }

 private:
  // One element's records from its sides' into `out`; false when the element is a simple term
  // (two constants fold) or its records would not convert as it does.
  bool join(const SumTerm* l, const SumTerm* r, SumTerm* out) const {
    if (op_ == ast::BinaryNumericOp::Mul)
      return lhs_.records == nullptr ? scaled_records(*l, r, right_per_, out)
                                     : scaled_records(*r, l, left_per_, out);
    if (left_per_ == 1 && right_per_ == 1 && l->shape == SumShape::Constant &&
        r->shape == SumShape::Constant)
      return false;
    std::copy_n(l, left_per_, out);
    out += left_per_;
    if (op_ == ast::BinaryNumericOp::Add) {
      if (rhs_.kind() == RecordsKind::Difference && constant_records(r, right_per_) > 1)
        return false;
      std::copy_n(r, right_per_, out);
      return true;
    }
    if (constant_records(r, right_per_) > 1) return false;
    for (std::size_t k = 0; k < right_per_; ++k)
      if (!negated_record(r[k], out[k])) return false;
    return true;
  }

  std::size_t left_per_;
  std::size_t right_per_;
  std::size_t per_;
};

// Elementwise `-a` of an array of records: a negated number is a number (as the negation folds
// it), any other element gives its records negated, which convert as the negation does (the
// constants negated one by one add up to the negated sum of them, whatever their number). Its
// function is no sum of those records: it is a difference.
class NegatedRecordsProducer final : public containers::ArrayProducer<Value>,
                                     public SimpleTermSource,
                                     public SumRecordsSource {
 public:
  NegatedRecordsProducer(ast::Rc<typing::UnaryNumericDict> element, TermSide operand)
      : element_(std::move(element)), operand_(std::move(operand)) {}

  Value call(containers::Index index) const override {
    return value_or_error(
        evaluate_unary_on_value(*element_, ast::UnaryNumericOp::Neg, operand_.value(index)));
  }

  bool simple_term_at(containers::Index index, SumTerm& out) const override {
    SumTerm r = var_sum_term(0);
    return operand_.term(index, r) && negated_number(r, out);
  }
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       SumTerm* out) const override {
    if (!operand_.term_run(first, stride, count, out)) return false;
    for (std::size_t k = 0; k < count; ++k)
      if (!negated_number(out[k], out[k])) return false;
    return true;
  }

  std::size_t records_per_element() const override { return operand_.per_element(); }
  bool sum_records_at(std::size_t offset, std::vector<SumTerm>& out) const override {
    return sum_records_run(offset, 1, out);
  }
  bool sum_records_run(std::size_t first, std::size_t count,
                       std::vector<SumTerm>& out) const override {
    if (!operand_.records_run(first, count, out)) return false;
    const bool lone = operand_.per_element() == 1 && operand_.records == nullptr;
    for (SumTerm& r : out)
      if ((lone && r.shape == SumShape::Constant) || !negated_record(r, r)) return false;
    return true;
  }
  bool records_are_chains() const override { return false; }
  bool reads_at_once() const override { return operand_.reads_at_once(); }

 private:
  // A number negated as the negation folds it; false for any other record.
  static bool negated_number(const SumTerm& r, SumTerm& out) {
    if (r.shape != SumShape::Constant) return false;
    std::optional<SumTerm> folded = unary_simple_term(ast::UnaryNumericOp::Neg, r);
    if (!folded) return false;
    out = *folded;
    return true;
  }

  ast::Rc<typing::UnaryNumericDict> element_;
  TermSide operand_;
};

std::optional<TermSide> TermSide::of(const Value& v) {
  TermSide side;
  if (v.is<Tensor>()) {
    side.tensor = v.as<Tensor>().array.producer();
    side.source = simple_term_source(v.as<Tensor>().array);
    side.records = sum_records_source(v.as<Tensor>().array);
    if (side.source == nullptr && side.records == nullptr) return std::nullopt;
    return side;
  }
  if (!v.is<Function>()) return std::nullopt;
  auto term = simple_sum_term(v.as<Function>().repr);
  if (!term) return std::nullopt;
  side.scalar = v;
  side.scalar_term = *term;
  return side;
}

std::size_t TermSide::per_element() const {
  return records != nullptr ? records->records_per_element() : 1;
}

RecordsKind TermSide::kind() const {
  return records == nullptr || records->records_are_chains() ? RecordsKind::Chain
                                                             : RecordsKind::Difference;
}

bool TermSide::records_run(std::size_t first, std::size_t count, std::vector<SumTerm>& out) const {
  if (records != nullptr) return records->sum_records_run(first, count, out);
  if (!tensor) {
    out.assign(count, scalar_term);
    return true;
  }
  out.resize(count, var_sum_term(0));
  return term_run(first, 1, count, out.data());
}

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
  containers::OpenAxes open = array.open_axes();
  if (lhs.is<Tensor>() && rhs.is<Tensor>()) {
    const containers::DelayedArray<Value>& other = rhs.as<Tensor>().array;
    if (!(array.shape() == other.shape())) return std::nullopt;
    open = open & other.open_axes();
  }
  const std::uint32_t depth = left->tensor && right->tensor
                                  ? containers::depth_over(left->tensor, right->tensor)
                                  : containers::depth_over(array.producer());
  std::shared_ptr<CombinedTermsProducer> producer;
  const bool sum_or_difference = op == ast::BinaryNumericOp::Add || op == ast::BinaryNumericOp::Sub;
  // A number times an array of several records an element (`a * (x + y)`).
  const bool scaled =
      op == ast::BinaryNumericOp::Mul && (left->records == nullptr) != (right->records == nullptr);
  // Sums along axes combine only by `+`, `-` and a number's `*`: of anything else no record is
  // known.
  if (!sum_or_difference && !scaled &&
      ((left->tensor && left->source == nullptr) || (right->tensor && right->source == nullptr)))
    return std::nullopt;
  if (sum_or_difference || scaled)
    producer =
        std::make_shared<CombinedRecordsProducer>(element, op, std::move(*left), std::move(*right));
  else
    producer =
        std::make_shared<CombinedTermsProducer>(element, op, std::move(*left), std::move(*right));
  producer->set_chain_depth(depth);
  support::count_fast_road(support::FastRoad::kTermArrays);
  return containers::DelayedArray<Value>(array.shape(), std::move(producer), open);
}

std::optional<containers::DelayedArray<Value>> negated_term_array(
    const ast::Rc<typing::UnaryNumericDict>& element, const Value& operand) {
  if (!term_arrays_enabled() ||
      !std::holds_alternative<typing::UnaryNumericDict::Scalar>(element->node) ||
      !operand.is<Tensor>())
    return std::nullopt;
  std::optional<TermSide> side = TermSide::of(operand);
  if (!side) return std::nullopt;
  const containers::DelayedArray<Value>& array = operand.as<Tensor>().array;
  auto producer = std::make_shared<NegatedRecordsProducer>(element, std::move(*side));
  producer->set_chain_depth(containers::depth_over(array.producer()));
  return containers::DelayedArray<Value>(array.shape(), std::move(producer), array.open_axes());
}

const SumRecordsSource* combined_records(const containers::DelayedArray<Value>& array,
                                         bool& chains) {
  const auto* records = dynamic_cast<const CombinedRecordsProducer*>(array.producer().get());
  if (records == nullptr) return nullptr;
  chains = records->kind() == RecordsKind::Chain;
  return records;
}

bool term_arrays_enabled() {
  return term_arrays.load(std::memory_order_relaxed) && !support::general_road_only();
}
void set_term_arrays_enabled(bool enabled) {
  term_arrays.store(enabled, std::memory_order_relaxed);
}

}  // namespace bq::values
