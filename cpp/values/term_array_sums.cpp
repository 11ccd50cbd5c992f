#include "values/term_array_sums.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "support/huge_pages.h"
#include "support/ndarray_shape.h"
#include "support/reserve_count.h"
#include "values/function_arith.h"
#include "values/sum_chain.h"
#include "values/sum_records_source.h"
#include "values/term_array_producer.h"
#include "numbers/number_arithmetic.h"
#include "values/value_conversion.h"

namespace bq::values {
namespace {

using containers::DelayedArray;
using containers::Dims;
using containers::IndexBuffer;

// Records taken from the source at once.
constexpr std::size_t kBlockTerms = 256;

// Adds elements of one array to a sum, in the order they are handed over, as the general fold
// adds them.
class TermRunAdder {
 public:
  // `total`: how many elements will be added in all (room for them is kept once the sum is a
  // chain).
  TermRunAdder(const DelayedArray<Value>& array, const SimpleTermSource& source, std::size_t total)
      : array_(array),
        source_(source),
        left_(total),
        block_(std::min(kBlockTerms, total), var_sum_term(0)) {
    bool chains = false;
    const SumRecordsSource* records = combined_records(array, chains);
    if (chains) chains_ = records;
  }

  // The elements at the row-major offsets first, first + stride, ... (`count` of them).
  EvalResult<void> add_run(FunctionRepr& sum, std::size_t first, std::size_t stride,
                           std::size_t count) {
    std::size_t k = 0;
    while (k < count) {
      if (sum.kind() != FunctionRepr::Kind::Sum) {
        if (auto added = add_one(sum, first + k * stride); !added) return added;
        ++k;
        continue;
      }
      reserve(sum);
      const std::size_t n = std::min(kBlockTerms, count - k);
      std::vector<SumTerm>& terms = std::get<FunctionRepr::Sum>(sum.node()).terms;
      if (source_.simple_term_run(first + k * stride, stride, n, block_.data())) {
        terms.insert(terms.end(), block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(n));
        left_ -= n;
      } else if (stride == 1 && chains_ != nullptr &&
                 chains_->sum_records_run(first + k, n, chain_records_)) {
        // Elements that are sums of records: each spliced into the sum, their records in order.
        terms.insert(terms.end(), chain_records_.begin(), chain_records_.end());
        left_ -= n;
      } else {
        // Some element of the block is no simple term: one at a time finds it.
        for (std::size_t j = 0; j < n; ++j)
          if (auto added = add_one(sum, first + (k + j) * stride); !added) return added;
      }
      k += n;
    }
    return {};
  }

 private:
  EvalResult<void> add_one(FunctionRepr& sum, std::size_t offset) {
    const IndexBuffer index = index_of(offset);
    --left_;
    SumTerm term = var_sum_term(0);
    if (source_.simple_term_at(index.span(), term)) {
      function_add_simple_to(sum, term);
      return {};
    }
    auto f = value_into_arithmetic_function(array_.at(index.span()));
    if (!f) return std::unexpected(std::move(f.error()));
    function_add_to(sum, std::move(*f));
    return {};
  }

  IndexBuffer index_of(std::size_t offset) const {
    const Dims& shape = array_.shape();
    IndexBuffer index(shape.size(), 0);
    for (std::size_t axis = shape.size(); axis-- > 0;) {
      index[axis] = offset % shape[axis];
      offset /= shape[axis];
    }
    return index;
  }

  // Room for every term still to come, and a little more, so that a few terms added in front
  // later (a short sum plus this one) fit without moving it.
  void reserve(FunctionRepr& sum) {
    if (reserved_) return;
    reserved_ = true;
    std::vector<SumTerm>& terms = std::get<FunctionRepr::Sum>(sum.node()).terms;
    const std::size_t wanted = terms.size() + left_ + left_ / 64;
    if (wanted <= terms.capacity()) return;
    support::reserve_count(terms, wanted);
    support::advise_huge_pages(terms.data() + terms.size(),
                               (terms.capacity() - terms.size()) * sizeof(SumTerm));
  }

  const DelayedArray<Value>& array_;
  const SimpleTermSource& source_;
  std::size_t left_;
  bool reserved_ = false;
  std::vector<SumTerm> block_;  // as long as the longest run that can come, a short sum's a few
  // The array's records when its elements are sums of records (`x + y`), else null.
  const SumRecordsSource* chains_ = nullptr;
  std::vector<SumTerm> chain_records_;
};

// The sum along the reduced axes for each index of the remaining ones: runs along the last
// reduced axis, the reduced axes in row-major order.
class AxisSumsProducer final : public containers::ArrayProducer<Value>, public SumRecordsSource {
 public:
  AxisSumsProducer(DelayedArray<Value> array, std::vector<std::size_t> axes)
      : array_(std::move(array)),
        source_(*simple_term_source(array_)),
        axes_(std::move(axes)),
        strides_(support::row_major_strides(array_.shape())) {
    for (std::size_t axis = 0; axis < array_.ndim(); ++axis)
      if (!std::binary_search(axes_.begin(), axes_.end(), axis)) kept_.push_back(axis);
    for (std::size_t axis : axes_) reduced_.push_back(array_.shape()[axis]);
    // The last axes reduced: each element's terms are one stretch of the array, the next
    // element's right after.
    trailing_ = !axes_.empty() && axes_.front() + axes_.size() == array_.ndim() &&
                axes_.back() + 1 == array_.ndim();
    combined_ = combined_records(array_, chains_);
  }

  Value call(containers::Index out) const override {
    FunctionRepr sum = FunctionRepr::constant(numbers::Number::integer(0));
    const std::size_t count = containers::element_count(reduced_);
    if (count == 0) return function_value(std::move(sum));
    std::size_t base = 0;
    for (std::size_t k = 0; k < kept_.size() && k < out.size(); ++k)
      base += out[k] * static_cast<std::size_t>(strides_[kept_[k]]);
    const std::size_t last = axes_.size() - 1;
    const std::size_t run = reduced_[last];
    const auto run_stride = static_cast<std::size_t>(strides_[axes_[last]]);
    TermRunAdder adder(array_, source_, count);
    // The coordinates of the reduced axes before the last, in row-major order.
    IndexBuffer outer(last, 0);
    do {
      std::size_t first = base;
      for (std::size_t k = 0; k < last; ++k)
        first += outer[k] * static_cast<std::size_t>(strides_[axes_[k]]);
      if (auto added = adder.add_run(sum, first, run_stride, run); !added)
        return error_value(std::move(added.error()));
    } while (containers::next_row_major(std::span<std::size_t>(outer.data(), outer.size()),
                                        std::span<const std::size_t>(reduced_.data(), last)));
    return function_value(std::move(sum));
  }

  // The records `call` adds, when all are given: leading constants fold into one as the sum
  // from 0 folds them, and the chain starts at the first record that is no constant.
  bool sum_records_at(std::size_t offset, std::vector<SumTerm>& out) const override {
    if (combined_ != nullptr) return combined_records_run(offset, 1, out);
    const std::size_t count = containers::element_count(reduced_);
    if (count == 0) {
      out.clear();
      return false;
    }
    // The chain's first record (the folded constants) goes in front of the element's records.
    out.resize(count + 1, var_sum_term(0));
    if (!element_records(offset, out.data() + 1)) return false;
    numbers::Number folded = numbers::Number::integer(0);
    std::size_t constants = 0;
    for (; constants < count && out[constants + 1].shape == SumTerm::Shape::Constant; ++constants) {
      const auto sum =
          numbers::number_binary_op(ast::BinaryNumericOp::Add, folded, out[constants + 1].number);
      if (!sum) return false;
      folded = *sum;
    }
    if (constants == count) return false;  // a constant, no chain
    out[constants] = constant_sum_term(folded);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(constants));
    return true;
  }

  bool reads_at_once() const override { return source_.reads_at_once(); }
  bool records_are_chains() const override { return combined_ == nullptr || chains_; }

  std::size_t records_per_element() const override {
    const std::size_t terms = containers::element_count(reduced_);
    return combined_ != nullptr ? terms * combined_->records_per_element() : terms;
  }

  bool sum_records_run(std::size_t first, std::size_t count,
                       std::vector<SumTerm>& out) const override {
    if (combined_ != nullptr) return combined_records_run(first, count, out);
    const std::size_t terms = containers::element_count(reduced_);
    if (terms == 0 || count == 0) return false;
    out.resize(terms * count, var_sum_term(0));
    if (trailing_) {
      if (!source_.simple_term_run(first * terms, 1, terms * count, out.data())) return false;
    } else {
      for (std::size_t t = 0; t < count; ++t)
        if (!element_records(first + t, out.data() + t * terms)) return false;
    }
    for (std::size_t t = 0; t < count; ++t)
      if (out[t * terms].shape == SumTerm::Shape::Constant) return false;
    return true;
  }

 private:
  // The sums' records over an array of elements of several records each, the last axes reduced:
  // the elements' records one after the other, as the sum from 0 splices chains in (the 0 left
  // out). A difference is added as one unit, whose records convert as it does when they hold at
  // most one constant (term_array_producer.cpp); a sum with a difference of more is read as a
  // value.
  bool combined_records_run(std::size_t first, std::size_t count, std::vector<SumTerm>& out) const {
    const std::size_t terms = containers::element_count(reduced_);
    if (!trailing_ || terms == 0 || count == 0) return false;
    if (!combined_->sum_records_run(first * terms, terms * count, out)) return false;
    if (chains_) return true;
    const std::size_t per = combined_->records_per_element();
    for (std::size_t e = 0; e < out.size(); e += per) {
      const auto constants =
          std::count_if(out.begin() + static_cast<std::ptrdiff_t>(e),
                        out.begin() + static_cast<std::ptrdiff_t>(e + per),
                        [](const SumTerm& r) { return r.shape == SumTerm::Shape::Constant; });
      if (constants > 1) return false;
    }
    return true;
  }

  // The records of the element at the row-major `offset`, written from `out` on (as many as the
  // reduced axes hold); false when some one is no simple term.
  bool element_records(std::size_t offset, SumTerm* out) const {
    std::size_t base = 0;
    for (std::size_t k = kept_.size(); k-- > 0;) {
      const std::size_t length = array_.shape()[kept_[k]];
      base += (offset % length) * static_cast<std::size_t>(strides_[kept_[k]]);
      offset /= length;
    }
    const std::size_t last = axes_.size() - 1;
    const std::size_t run = reduced_[last];
    const auto run_stride = static_cast<std::size_t>(strides_[axes_[last]]);
    IndexBuffer outer(last, 0);
    do {
      std::size_t first = base;
      for (std::size_t k = 0; k < last; ++k)
        first += outer[k] * static_cast<std::size_t>(strides_[axes_[k]]);
      if (!source_.simple_term_run(first, run_stride, run, out)) return false;
      out += run;
    } while (containers::next_row_major(std::span<std::size_t>(outer.data(), outer.size()),
                                        std::span<const std::size_t>(reduced_.data(), last)));
    return true;
  }

  DelayedArray<Value> array_;
  const SimpleTermSource& source_;  // array_'s producer
  std::vector<std::size_t> axes_;
  support::Strides strides_;
  std::vector<std::size_t> kept_;
  Dims reduced_;
  bool trailing_ = false;
  // The array's records when its elements are several records each, else null; `chains_`: each
  // element the sum of its records itself.
  const SumRecordsSource* combined_ = nullptr;
  bool chains_ = false;
};

}  // namespace

EvalResult<FunctionRepr> sum_term_array(const DelayedArray<Value>& array,
                                        const SimpleTermSource& source) {
  FunctionRepr sum = FunctionRepr::constant(numbers::Number::integer(0));
  const std::size_t count = containers::element_count(array.shape());
  if (count == 0) return sum;
  TermRunAdder adder(array, source, count);
  if (auto added = adder.add_run(sum, 0, 1, count); !added)
    return std::unexpected(std::move(added.error()));
  return sum;
}

DelayedArray<Value> sum_term_array_axes(DelayedArray<Value> array, std::vector<std::size_t> axes) {
  Dims remaining;
  for (std::size_t axis = 0; axis < array.ndim(); ++axis)
    if (!std::binary_search(axes.begin(), axes.end(), axis))
      remaining.push_back(array.shape()[axis]);
  const std::uint32_t depth = containers::depth_over(array.producer());
  auto producer = std::make_shared<AxisSumsProducer>(std::move(array), std::move(axes));
  producer->set_chain_depth(depth);
  return DelayedArray<Value>(std::move(remaining), std::move(producer));
}

}  // namespace bq::values
