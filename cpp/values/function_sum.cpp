// The direct build of the common sums: each term (a record or a product tree) is classified as
// a constant, a variable with its coefficient or a pair of variables with their coefficient,
// and accumulated at once into one linear term list, which becomes a quadratic one at the first
// pair. A term of any other shape ends the build; the general path then starts over. Reporting a
// coefficient failure before reaching such a term is sound: the general path adds the same
// coefficients in the same order and fails on the same sum.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "values/function_to_ommx_steps.h"
#include "values/pair_table.h"
#include "values/sum_chain.h"
#include "support/fast_roads.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"

namespace bq::values::detail {

namespace {

using ommx::Coefficient;

// What a constant contributes: nothing when it converts to zero, its coefficient otherwise,
// or no classification when it is no coefficient (the general path reports that).
enum class ConstantClass : std::uint8_t { Zero, Coefficient, Invalid };

ConstantClass classify_constant(Number n, double& value) {
  if (converts_to_zero(n)) return ConstantClass::Zero;
  value = n.to_f64();
  return std::isfinite(value) ? ConstantClass::Coefficient : ConstantClass::Invalid;
}

class SumBuilder {
 public:
  SumBuilder() = default;

  // Takes the leading records of a fresh builder's sum that name each variable once, in
  // ascending order (a sum over a family's elements, before any other side): their terms are
  // final as they come, so they are kept in order without the term map's merging. Returns how
  // many it took; the term it stopped at (another shape, a smaller or repeated id, a failing
  // constant) and the rest are for `add`. Room is kept for all of the sum's terms.
  // Inline in both conversions of a sum, as it was in the one before.
  [[gnu::always_inline]] std::size_t take_ascending_records(std::span<const SumTerm> records) {
    std::vector<std::pair<std::uint64_t, double>> terms;
    support::reserve_in_huge_pages(terms, records.size() + 1);
    support::InterruptCountdown countdown;
    std::size_t k = 0;
    for (; k < records.size(); ++k) {
      countdown.tick();
      const SumTerm& term = records[k];
      double c = 1.0;
      if (!is_linear_shape(term.shape)) break;
      if (term.shape != SumTerm::Shape::DecVar) {
        const ConstantClass kind = classify_constant(term.number, c);
        if (kind == ConstantClass::Invalid) break;
        if (kind == ConstantClass::Zero) continue;
        if (term.shape == SumTerm::Shape::Constant) {
          if (!add_constant(c)) break;  // refused and unchanged: `add` reports it
          continue;
        }
      }
      if (!terms.empty() && term.index <= terms.back().first) break;
      terms.emplace_back(term.index, c);
      degree_ = 1;
    }
    linear_.adopt_sorted_terms(std::move(terms));
    return k;
  }

  // False when the term has no simple form; a coefficient failure is returned as an error.
  // A record: a constant, a variable, a constant times a variable, or a product of two
  // variables (with a constant or without).
  std::expected<bool, ast::ConversionError> add(const SumTerm& term) {
    switch (term.shape) {
      case SumTerm::Shape::Constant:
        return add_constant_term(term.number);
      case SumTerm::Shape::DecVar:
        degree_ = std::max(degree_, 1);
        return checked_sum(add_term(term.index, 1.0));
      case SumTerm::Shape::ConstantTimesVar:
      case SumTerm::Shape::VarTimesConstant:
        return add_scaled_variable(term.index, term.number);
      case SumTerm::Shape::VarTimesVar:
        return add_scaled_pair(term.index, term.second, 1.0);
      case SumTerm::Shape::ConstantTimesVarTimesVar:
      case SumTerm::Shape::VarTimesConstantTimesVar:
      case SumTerm::Shape::VarTimesVarTimesConstant:
        return add_scaled(term.number,
                          [&](double c) { return add_scaled_pair(term.index, term.second, c); });
      case SumTerm::Shape::Other:
        break;
    }
    return false;
  }

  std::expected<bool, ast::ConversionError> add(const FunctionRepr& term) {
    switch (term.kind()) {
      case FunctionRepr::Kind::DecVar:
        degree_ = std::max(degree_, 1);
        return checked_sum(add_term(term.dec_var_id(), 1.0));
      case FunctionRepr::Kind::Constant:
        return add_constant_term(term.number());
      case FunctionRepr::Kind::AssocOp:
        if (term.assoc_op().op == AssocBinaryOp::Mul) return add_product(term.assoc_op().terms);
        return false;
      case FunctionRepr::Kind::Unary:
      case FunctionRepr::Kind::NonAssocBinary:
      case FunctionRepr::Kind::Sum:
        break;
    }
    return false;
  }

  // Whether the sum's pairs go to the quadratic term list one by one (not into a table): from
  // its first pair on.
  bool adds_pairs_one_by_one() const { return quadratic_.has_value() && !pair_table_; }

  // Adds the leading records of `records` that are products of a constant and two variables
  // (the records of products written in a loop, three a squared difference) as `add` adds each,
  // once the sum's pairs go to the quadratic term list one by one: without a dispatch and a
  // count of the terms left per record, which only the list's making reads. Returns how many it
  // took; the record it stopped at (another shape, a constant that is no coefficient) and the
  // rest are for `add`.
  std::expected<std::size_t, ast::ConversionError> add_scaled_pair_run(
      std::span<const SumTerm> records) {
    if (!adds_pairs_one_by_one() || !support::fast_road(support::FastRoad::kPairRecordRuns))
      return 0;
    support::InterruptCountdown countdown;
    std::size_t k = 0;
    for (; k < records.size(); ++k) {
      const SumTerm& term = records[k];
      if (term.shape != SumTerm::Shape::ConstantTimesVarTimesVar) break;
      double c = 0.0;
      const ConstantClass kind = classify_constant(term.number, c);
      if (kind == ConstantClass::Invalid) break;
      countdown.tick();
      if (kind == ConstantClass::Zero) continue;
      if (const ommx::CoefficientResult r = quadratic_->add_pair(term.index, term.second, c); !r)
        return std::unexpected(coefficient_conversion_error(r.error()));
    }
    return k;
  }

  void set_terms_left(std::size_t count) { terms_left_ = count; }
  // The pairs of the records to come summed in `table` (records only: no tree term may add to
  // a pair in between).
  void use_pair_table(std::optional<PairTable> table) { pair_table_ = std::move(table); }

  ommx::Function finish() && {
    if (pair_table_ && quadratic_) quadratic_->adopt_sorted_pairs(pair_table_->sorted_pairs());
    switch (degree_) {
      case 0:
        if (linear_.constant() == 0.0) return ommx::Function();
        return ommx::Function(*Coefficient::make(linear_.constant()));
      case 1:
        return ommx::Function(std::move(linear_));
      default:
        return ommx::Function(std::move(*quadratic_));
    }
  }

 private:
  // Linear terms and the constant go into the quadratic map's linear part after the first pair.
  ommx::CoefficientResult add_term(std::uint64_t id, double c) {
    return quadratic_ ? quadratic_->add_term(id, c) : linear_.add_term(id, c);
  }
  ommx::CoefficientResult add_constant(double c) {
    return quadratic_ ? quadratic_->add_constant(c) : linear_.add_constant(c);
  }

  std::expected<bool, ast::ConversionError> add_constant_term(Number n) {
    double c = 0.0;
    switch (classify_constant(n, c)) {
      case ConstantClass::Zero:
        return true;
      case ConstantClass::Coefficient:
        return checked_sum(add_constant(c));
      case ConstantClass::Invalid:
        return false;
    }
    return false;
  }

  // What a product of the constant `n` and variables adds, as add_product computes it: nothing
  // when the constant converts to 0, else `add` of the checked coefficient.
  template <class Add>
  std::expected<bool, ast::ConversionError> add_scaled(Number n, Add add) {
    double c = 0.0;
    switch (classify_constant(n, c)) {
      case ConstantClass::Invalid:
        return false;
      case ConstantClass::Zero:
        return true;
      case ConstantClass::Coefficient:
        break;
    }
    // Finite and not zero: the coefficient add_product would form from it (1 times it,
    // checked) is the number itself.
    return add(c);
  }

  std::expected<bool, ast::ConversionError> add_scaled_variable(std::uint64_t id, Number n) {
    return add_scaled(n, [&](double c) {
      degree_ = std::max(degree_, 1);
      return checked_sum(add_term(id, c));
    });
  }

  std::expected<bool, ast::ConversionError> checked_sum(ommx::CoefficientResult r) {
    if (!r) return std::unexpected(coefficient_conversion_error(r.error()));
    return true;
  }

  std::expected<bool, ast::ConversionError> add_product(const std::vector<FunctionRepr>& factors) {
    std::uint64_t ids[2] = {0, 0};
    std::size_t id_count = 0;
    double coefficient = 1.0;
    bool zero = false;
    for (const auto& factor : factors) {
      if (factor.kind() == FunctionRepr::Kind::DecVar) {
        if (id_count == 2) return false;
        ids[id_count++] = factor.dec_var_id();
        continue;
      }
      if (!factor.is_constant()) return false;
      double c = 0.0;
      switch (classify_constant(factor.number(), c)) {
        case ConstantClass::Invalid:
          return false;
        case ConstantClass::Zero:
          zero = true;  // the product is 0 whatever follows
          break;
        case ConstantClass::Coefficient:
          if (zero) break;
          auto product = Coefficient::make(coefficient * c);
          if (!product) return std::unexpected(coefficient_conversion_error(product.error()));
          coefficient = product->value();
          break;
      }
    }
    if (zero) return true;
    if (id_count == 0) return checked_sum(add_constant(coefficient));
    if (id_count == 1) {
      degree_ = std::max(degree_, 1);
      return checked_sum(add_term(ids[0], coefficient));
    }
    return add_scaled_pair(ids[0], ids[1], coefficient);
  }

  std::expected<bool, ast::ConversionError> add_scaled_pair(std::uint64_t a, std::uint64_t b,
                                                            double coefficient) {
    if (!quadratic_) {
      quadratic_.emplace(std::move(linear_));
      if (!pair_table_) quadratic_->reserve_pairs(terms_left_);
    }
    degree_ = 2;
    if (pair_table_) {
      if (pair_table_->add(a, b, coefficient)) return true;
      flush_pair_table();  // the rest is logged and checked add by add
    }
    return checked_sum(quadratic_->add_pair(a, b, coefficient));
  }

  // The table's sums, as adds of the pairs in key order (each key's adds stay in order).
  void flush_pair_table() {
    for (const auto& [pair, c] : pair_table_->sorted_pairs())
      (void)quadratic_->add_pair(pair.low, pair.high, c);  // below the table's bound: accepted
    pair_table_.reset();
  }

  int degree_ = 0;
  // How many terms are still to come, the one being added included (room for the pairs).
  std::size_t terms_left_ = 0;
  ommx::Linear linear_;
  std::optional<ommx::Quadratic> quadratic_;
  std::optional<PairTable> pair_table_;
};

}  // namespace

namespace {

// Every record past the `taken` ascending ones that `builder` took, one by one.
std::expected<std::optional<ommx::Function>, ast::ConversionError> convert_records(
    const FunctionRepr::Sum& sum, SumBuilder& builder, std::size_t taken) {
  // The table is looked for at the first pair, over the records from there: a linear sum is not
  // read an extra time.
  bool table_decided = sum.others && !sum.others->empty();
  support::InterruptCountdown countdown;
  const std::span<const SumTerm> rest = std::span(sum.terms).subspan(taken);
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const SumTerm& term = rest[k];
    countdown.tick();
    if (!table_decided && is_pair_shape(term.shape)) {
      builder.use_pair_table(PairTable::for_records(rest.subspan(k)));
      table_decided = true;
    }
    builder.set_terms_left(rest.size() - k);
    auto added = term.shape == SumTerm::Shape::Other ? builder.add(other_sum_term(sum, term))
                                                     : builder.add(term);
    if (!added) return std::unexpected(std::move(added.error()));
    if (!*added) return std::optional<ommx::Function>();
  }
  return std::optional<ommx::Function>(std::move(builder).finish());
}

// Whether the records past the ascending ones are for convert_scaled_pairs: the sum's last
// record is a constant times two variables and the first of them a pair (the records of squared
// differences written in a loop, after the 0 the loop starts from).
bool takes_scaled_pairs(const FunctionRepr::Sum& sum, std::span<const SumTerm> rest) {
  return !(sum.others && !sum.others->empty()) && !rest.empty() &&
         is_pair_shape(rest.front().shape) &&
         sum.terms.back().shape == SumTerm::Shape::ConstantTimesVarTimesVar;
}

// The records past the ascending ones `builder` took, as convert_records adds them, with its
// pair table looked for at their first record (a pair, takes_scaled_pairs) as there: runs of
// scaled pairs at once, any other record by itself.
[[gnu::noinline]] std::expected<std::optional<ommx::Function>, ast::ConversionError>
convert_scaled_pairs(SumBuilder& builder, std::span<const SumTerm> rest) {
  builder.use_pair_table(PairTable::for_records(rest));
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    if (builder.adds_pairs_one_by_one()) {
      auto run = builder.add_scaled_pair_run(rest.subspan(k));
      if (!run) return std::unexpected(std::move(run.error()));
      k += *run;
      if (k == rest.size()) break;
    }
    countdown.tick();
    builder.set_terms_left(rest.size() - k);
    auto added = builder.add(rest[k]);
    if (!added) return std::unexpected(std::move(added.error()));
    if (!*added) return std::optional<ommx::Function>();
  }
  return std::optional<ommx::Function>(std::move(builder).finish());
}

}  // namespace

std::expected<std::optional<ommx::Function>, ast::ConversionError> convert_simple_sum(
    const FunctionRepr::Sum& sum) {
  // The ascending records are taken once, whichever conversion adds the rest.
  SumBuilder builder;
  const std::size_t taken = builder.take_ascending_records(sum.terms);
  const std::span<const SumTerm> rest = std::span(sum.terms).subspan(taken);
  if (takes_scaled_pairs(sum, rest)) return convert_scaled_pairs(builder, rest);
  return convert_records(sum, builder, taken);
}

}  // namespace bq::values::detail
