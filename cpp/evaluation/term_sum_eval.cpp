// Compact sums (ast/term_sum.h) evaluated from their records: each term's record (a constant,
// a variable, a constant times a variable, a product of two variables) is formed from its
// literal and the elements it reads in place, and added as the general evaluation adds the term's
// function, so the function is the general evaluation's, term for term. Anything the records cannot
// give (an element out of range or of another kind, a value that is no number or function) makes
// the whole sum go through the general evaluation of the tree it stands for, which gives the exact
// value or error with its call stack (evaluation is free of side effects, so doing it again is
// sound).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "compiler_ir/ir_operands.h"
#include "compiler_ir/lower.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/scaled_record_sum.h"
#include "evaluation/scaled_tree.h"
#include "evaluation/signed_tree.h"
#include "evaluation/spine_term_records.h"
#include "evaluation/record_sum_plan.h"
#include "evaluation/term_sum_eval.h"
#include "support/fast_roads.h"
#include "support/huge_pages.h"
#include "typing/evidence/fold_dicts.h"
#include "values/function_arith.h"
#include "values/function_to_ommx_steps.h"
#include "values/record_product.h"
#include "values/simple_term_arithmetic.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"

namespace bq::evaluation::detail {

using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
using values::FunctionRepr;
using values::SumTerm;

namespace {

std::atomic<bool> records_enabled{true};
std::atomic<std::uint64_t> expanded_count{0};

using TypedSum = ast::TermSumNode<ast::TypedPhase>;

// Where the terms of one template read their elements.
struct ElementSource {
  const containers::DelayedArray<Value>* tensor = nullptr;
  const values::SimpleTermSource* source = nullptr;
  // Whether the source's elements are plain variables from `first_id` on: an element's record
  // is then its offset's id, the source not asked.
  bool plain = false;
  std::uint64_t first_id = 0;
};
struct TemplateSources {
  std::array<ElementSource, 2> elements;
  bool found = false;  // every element's name holds a tensor
};

class RecordTerms {
 public:
  RecordTerms(const EvalContextRef& ctx, const IrNode& n, const TypedSum& sum)
      : ctx_(ctx), n_(n), sum_(sum) {}

  // The record of one term in `out`; false when it cannot be had from the records. Its leaves'
  // records are multiplied as the term's products group them.
  bool term(const ast::TermValues& v, SumTerm& out) {
    const ast::TermTemplate& t = sum_.records->template_at(v.template_id);
    const TemplateSources& sources = sources_of(t);
    if (!sources.found) return false;
    const ast::TermLayout& layout = ast::term_layout(t.shape.form);
    std::array<SumTerm, 3> leaves{values::var_sum_term(0), values::var_sum_term(0),
                                  values::var_sum_term(0)};
    for (std::size_t k = 0; k < layout.count; ++k) {
      switch (layout.leaves[k]) {
        case ast::TermLeaf::Coefficient:
          leaves[k] = values::constant_sum_term(coefficient(t, v));
          continue;
        case ast::TermLeaf::Element:
          break;
        case ast::TermLeaf::Difference:
          return false;  // no one record: square_records gives its three
      }
      const std::size_t which = ast::element_of_leaf(layout, k);
      const std::size_t first = which == 0 ? 0 : t.shape.first_axes;
      const std::size_t last = which == 0 ? t.shape.first_axes : t.shape.index_count;
      if (!element(sources.elements[which], v, first, last, leaves[k])) return false;
    }
    constexpr auto kMul = ast::BinaryNumericOp::Mul;
    if (layout.count == 1) {
      out = leaves[0];
      return true;
    }
    if (layout.count == 2)
      return values::combine_simple_terms_into(kMul, leaves[0], leaves[1], out);
    SumTerm inner = values::var_sum_term(0);
    if (layout.right_nested)
      return values::combine_simple_terms_into(kMul, leaves[1], leaves[2], inner) &&
             values::combine_simple_terms_into(kMul, leaves[0], inner, out);
    return values::combine_simple_terms_into(kMul, leaves[0], leaves[1], inner) &&
           values::combine_simple_terms_into(kMul, inner, leaves[2], out);
  }

  // The records of a squared difference's term, `c * d * d` or `d * d` with d = x[a] - y[b], in
  // `out`: its three pairs as the conversion of its tree gives them (scaled_difference_square,
  // which the tree's own road writes too). False where that tree converts otherwise or the
  // records cannot be had: elements that are no plain variables, one variable twice, a
  // coefficient that is no finite number or converts to 0.
  bool square_records(const ast::TermValues& v, std::span<SumTerm, 3> out) {
    const ast::TermTemplate& t = sum_.records->template_at(v.template_id);
    const TemplateSources& sources = sources_of(t);
    if (!sources.found) return false;
    SumTerm a = values::var_sum_term(0);
    SumTerm b = values::var_sum_term(0);
    if (!element(sources.elements[0], v, 0, t.shape.first_axes, a) ||
        !element(sources.elements[1], v, t.shape.first_axes, t.shape.index_count, b) ||
        a.shape != SumTerm::Shape::DecVar || b.shape != SumTerm::Shape::DecVar)
      return false;
    const numbers::Number k =
        ast::has_coefficient(t.shape.form) ? coefficient(t, v) : numbers::Number::integer(1);
    return values::scaled_difference_square(k, a.index, b.index, out);
  }

 private:
  static numbers::Number coefficient(const ast::TermTemplate& t, const ast::TermValues& v) {
    return t.shape.float_coefficient ? numbers::Number::floating(v.float_coefficient())
                                     : numbers::Number::integer(v.integer_coefficient());
  }

  // The record of the element at the record's positions first .. last.
  static bool element(const ElementSource& element, const ast::TermValues& v, std::size_t first,
                      std::size_t last, SumTerm& out) {
    const containers::Dims& shape = element.tensor->shape();
    const std::size_t k = last - first;
    if (shape.size() != k) return false;
    if (element.plain) {
      std::uint64_t offset = 0;
      for (std::size_t axis = 0; axis < k; ++axis) {
        const std::int64_t position = v.indices[first + axis];
        if (position < 0 || static_cast<std::uint64_t>(position) >= shape[axis]) return false;
        offset = offset * shape[axis] + static_cast<std::uint64_t>(position);
      }
      values::set_var_sum_term(out, element.first_id + offset);
      return true;
    }
    std::array<std::size_t, ast::kMaxTermIndices> index{};
    for (std::size_t axis = 0; axis < k; ++axis) {
      const std::int64_t position = v.indices[first + axis];
      if (position < 0 || static_cast<std::uint64_t>(position) >= shape[axis]) return false;
      index[axis] = static_cast<std::size_t>(position);
    }
    const containers::Index at(index.data(), k);
    if (element.source != nullptr && element.source->simple_term_at(at, out)) return true;
    return values::write_simple_term(element.tensor->at(at), out);
  }

  // The tensors the template's names hold, looked up once per term cell: the templates that
  // share one (TermTemplate::term_id, a template a level of a chain scaled by a new factor at
  // every level) share its names.
  // Inlined: read at every record, found at the first of its term.
  [[gnu::always_inline]] const TemplateSources& sources_of(const ast::TermTemplate& t) {
    const std::uint32_t id = t.term_id;
    if (id >= sources_.size() || !sources_[id]) [[unlikely]]
      return found_sources(t);
    return *sources_[id];
  }

  [[gnu::noinline]] const TemplateSources& found_sources(const ast::TermTemplate& t) {
    const std::uint32_t id = t.term_id;
    if (id >= sources_.size()) sources_.resize(std::size_t{id} + 1);
    std::optional<TemplateSources>& cell = sources_[id];
    cell = TemplateSources{};
    cell->found = true;
    const auto names = ast::term_subscripted_names(t.term, t.shape);
    for (std::size_t which = 0; which < 2 && names[which] != nullptr; ++which)
      if (!find_tensor((*names[which])->inner.get_if<ast::LatexExpr::FVar>()->name,
                       cell->elements[which]))
        cell->found = false;
    return *cell;
  }

  bool find_tensor(support::Symbol name, ElementSource& out) const {
    for (NodeId child : ctx_->module->children(compiler_ir::operands::TermSum::names(n_))) {
      if (compiler_ir::operands::FVar::name(ctx_->module->node(child)) != name) continue;
      auto value = free_variable_value_ref(ctx_, child, name);
      if (!value || !(*value)->is<values::Tensor>()) return false;
      out.tensor = &(*value)->as<values::Tensor>().array;
      out.source = values::simple_term_source(*out.tensor);
      out.plain = out.source != nullptr && out.source->plain_variables(out.first_id);
      return true;
    }
    return false;
  }

  const EvalContextRef& ctx_;
  const IrNode& n_;
  const TypedSum& sum_;
  std::vector<std::optional<TemplateSources>> sources_;
};

// The fold of a list sum sums its elements' functions from 0; anything but the plain scalar sum
// is left to the general evaluation.
bool plain_scalar_sum(const ast::TypedExpr& node) {
  const auto* ext = std::get_if<ast::WithTypeAndDictionary>(&node.ext());
  if (ext == nullptr) return false;
  const auto* fold = ast::dictionary_record<typing::NumericFoldDict>(ext->dictionary);
  return fold != nullptr &&
         std::holds_alternative<typing::MonoidDict::Scalar>(fold->monoid_dict.node);
}

// The position of a chain's last record that is subtracted (`sum.count` when there is none).
std::size_t last_subtraction(const TypedSum& sum) {
  std::size_t last = sum.count;
  if (sum.form != ast::TermSumForm::Chain) return last;
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues v;
  support::InterruptCountdown countdown;
  while (reader.next(v)) {
    countdown.tick();
    if (sum.records->template_at(v.template_id).op.inner == ast::BinaryNumericOp::Sub)
      last = reader.position() - 1;
  }
  return last;
}

// Each record of a chain in order with its term and its node's operator, given to `visit` (which
// returns whether to go on); false when a term cannot be had from the records or `visit` stops.
// Records before `first` are passed over.
template <class Visit>
bool for_each_chain_term(RecordTerms& terms, const TypedSum& sum, Visit&& visit,
                         std::size_t first = 0) {
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  support::InterruptCountdown countdown;
  while (reader.next(v)) {
    countdown.tick();
    if (reader.position() <= first) continue;
    if (!terms.term(v, term) ||
        !visit(term, sum.records->template_at(v.template_id).op.inner, reader.position() - 1))
      return false;
  }
  return true;
}

// Whether each record of a chain subtracts, read without forming its term.
std::vector<bool> subtractions(const TypedSum& sum) {
  std::vector<bool> out;
  out.reserve(sum.count);
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues v;
  support::InterruptCountdown countdown;
  while (reader.next(v)) {
    countdown.tick();
    out.push_back(sum.records->template_at(v.template_id).op.inner == ast::BinaryNumericOp::Sub);
  }
  return out;
}

// The entry of the function's term map a term adds to: its variable, or its pair of variables;
// nothing for a constant or a term of another shape.
std::optional<std::pair<std::uint64_t, std::uint64_t>> entry_key(const SumTerm& term) {
  constexpr std::uint64_t kLinear = ~std::uint64_t{0};
  switch (term.shape) {
    case SumTerm::Shape::DecVar:
    case SumTerm::Shape::ConstantTimesVar:
    case SumTerm::Shape::VarTimesConstant:
      return std::pair{term.index, kLinear};
    case SumTerm::Shape::VarTimesVar:
    case SumTerm::Shape::ConstantTimesVarTimesVar:
    case SumTerm::Shape::VarTimesConstantTimesVar:
    case SumTerm::Shape::VarTimesVarTimesConstant:
      return std::pair{std::min<std::uint64_t>(term.index, term.second),
                       std::max<std::uint64_t>(term.index, term.second)};
    case SumTerm::Shape::Constant:
    case SumTerm::Shape::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

// Additions in a row below the outermost difference longer than this are left to the general
// road (their keys are compared pairwise).
constexpr std::size_t kMaxAdditionsInARow = 32;

std::optional<Value> right_chain_from_records(RecordTerms& terms, const TypedSum& sum,
                                              FunctionRepr value, std::size_t first = 0);

// A chain on the right over a constant base b (an integer, or a finite nonzero float) with
// differences among its levels, t_n o_n (... (t_2 o_2 (t_1 o_1 b))), o_m its outermost
// difference: the levels up to o_m as `t_m - s`, s the sum of b and t_1 ... t_(m-1) in that order,
// each signed as it is in t_(m-1) o_(m-1) (... b); the additions above o_m combined with it as
// the general evaluation combines them (right_chain_from_records). The general evaluation's tree
// converts to a difference or a sum per level, whose term map takes each t_k's single entry per
// key in turn (or is added, merged, to that entry: that float addition commutes), so that each
// key's coefficient is the in-order fold of its signed coefficients from the innermost term out,
// with the sign of a level kept by the map's negation (exact), as the sum's conversion folds
// them. Additions in a row below o_m are gathered into one sum before the map below joins it:
// their keys must differ, or the fold would take them in another order. Nothing when no level
// but the first two or none subtracts, a term is a constant, additions in a row repeat a key or
// a sign cannot be had (the other terms are of one entry per key: a variable, or a product of
// one or two with a constant).
std::optional<Value> right_differences_from_records(RecordTerms& terms, const TypedSum& sum,
                                                    const FunctionRepr& base) {
  // A float base other than a finite nonzero one is left to the general road (how a zero or
  // NaN constant converts is its business).
  const auto usable = [](const numbers::Number& b) {
    return b.is_integer() || (b.is_float() && std::isfinite(b.as_float()) && b.as_float() != 0.0);
  };
  if (sum.count < 3 || !base.is_constant() || !usable(base.number()) ||
      !support::fast_road(support::FastRoad::kRightDifferences))
    return std::nullopt;
  const std::vector<bool> subtracts = subtractions(sum);
  std::size_t outermost = subtracts.size();
  while (outermost > 0 && !subtracts[outermost - 1]) --outermost;
  if (outermost < 3) return std::nullopt;
  --outermost;  // the record's position
  // Whether the record at k < outermost is negated in what t_m subtracts: the differences
  // between it and the outermost one are odd; the base's, those below the outermost.
  std::vector<bool> negated(outermost);
  bool odd = false;
  for (std::size_t k = outermost; k-- > 0;) {
    negated[k] = odd;
    if (subtracts[k]) odd = !odd;
  }
  FunctionRepr::Sum chain;
  chain.terms.reserve(outermost + 1);
  if (base.number().is_float() || base.number().as_integer() != 0) {
    SumTerm b = values::constant_sum_term(base.number());
    if (odd && !values::negate_simple_term(b)) return std::nullopt;
    chain.terms.push_back(b);
  }
  SumTerm last = values::var_sum_term(0);
  bool reached = false;  // the outermost difference, every record below it signed
  std::vector<std::pair<std::uint64_t, std::uint64_t>> in_a_row;  // the additions' keys
  (void)for_each_chain_term(
      terms, sum, [&](SumTerm term, ast::BinaryNumericOp op, std::size_t position) {
        if (term.shape == SumTerm::Shape::Constant) return false;
        if (position == outermost) {
          last = term;
          reached = true;
          return false;  // the additions above are combined below
        }
        if (op == ast::BinaryNumericOp::Sub) {
          in_a_row.clear();
        } else {
          const auto key = entry_key(term);
          if (!key || in_a_row.size() == kMaxAdditionsInARow ||
              std::find(in_a_row.begin(), in_a_row.end(), *key) != in_a_row.end())
            return false;
          in_a_row.push_back(*key);
        }
        if (negated[position] && !values::negate_simple_term(term)) return false;
        chain.terms.push_back(term);
        return true;
      });
  if (!reached) return std::nullopt;
  FunctionRepr below =
      values::function_sub(values::simple_term_function(last), FunctionRepr::sum(std::move(chain)));
  if (outermost + 1 == sum.count) return values::function_value(std::move(below));
  return right_chain_from_records(terms, sum, std::move(below), outermost + 1);
}

// A chain on the right from its records, over its base's function `value`, as the general
// evaluation makes it (eval_right_spine): from the innermost node out, each term combined with
// what is below it, but that the terms added in front of a sum chain are gathered and put in
// front of it at once, the innermost last.
std::optional<Value> right_chain_from_records(RecordTerms& terms, const TypedSum& sum,
                                              FunctionRepr value, std::size_t first) {
  std::vector<SumTerm> front;
  // Whether a run of additions had room for every term still to come: only the first one does.
  // A run's room goes with it into its sum, so room so sized at every run of a chain whose
  // additions and differences alternate would be the chain's length at each of its runs.
  bool room_for_the_rest = false;
  // The sum below is spliced in after the terms: room for both, or the splice doubles it.
  const auto below = [&]() -> std::size_t {
    return value.kind() == FunctionRepr::Kind::Sum
               ? std::get<FunctionRepr::Sum>(value.node()).terms.size()
               : 1;
  };
  const auto put_in_front = [&] {
    if (front.empty()) return;
    // The gathered terms turned round in their own room become the chain, which the sum below
    // then joins: no second list of them beside the first.
    std::reverse(front.begin(), front.end());
    FunctionRepr::Sum chain;
    chain.terms = std::exchange(front, {});
    support::reserve_in_huge_pages(chain.terms, chain.terms.size() + below());
    values::sum_append(chain, std::move(value));
    value = FunctionRepr::sum(std::move(chain));
  };
  const bool formed = for_each_chain_term(
      terms, sum,
      [&](SumTerm term, ast::BinaryNumericOp op, std::size_t at) {
        if (op == ast::BinaryNumericOp::Add && value.kind() == FunctionRepr::Kind::Sum &&
            support::fast_road(support::FastRoad::kRightSums)) {
          // Room for every term still to come at once: grown by doubling, its last blocks would
          // be mapped afresh (past the allocator's mmap threshold) and faulted in at every
          // compile, where room of the length of the sum is used again by the next one.
          if (!room_for_the_rest) {
            room_for_the_rest = true;
            front.reserve(sum.count - at + below());
            support::advise_huge_pages(front.data(), front.capacity() * sizeof(SumTerm));
          }
          front.push_back(term);
          return true;
        }
        put_in_front();
        value = values::combine_functions(op, values::simple_term_function(term), std::move(value));
        return true;
      },
      first);
  if (!formed) return std::nullopt;
  put_in_front();
  return values::function_value(std::move(value));
}

// The literal of a wrap that has one, as a number: the one the wrap keeps, when it keeps it
// (a long chain's literal cells are cold by its compile).
numbers::Number wrap_number(const ast::TermWrap& wrap) {
  using LV = ast::LiteralValue<ast::LatexPhase>;
  if (wrap.kept == ast::KeptNumber::Integer)
    return numbers::Number::integer(static_cast<std::int64_t>(wrap.kept_bits));
  if (wrap.kept == ast::KeptNumber::Float)
    return numbers::Number::floating(std::bit_cast<double>(wrap.kept_bits));
  const auto& written =
      (*wrap.constant_node)->inner.get_if<ast::LatexExpr::Literal>()->literal.inner;
  if (const auto* i = written.get_if<LV::Integer>())
    return numbers::Number::integer(i->value.inner);
  return numbers::Number::floating(written.get_if<LV::Float>()->value.inner);
}

// `value` with the node `wrap` writes around it, as the general evaluation of that node makes it
// of a function: a scalar negation (evaluate_unary_on_value), a product or quotient with the
// literal's number (eval_op_scalar_arithmetic, the number taken as a constant function).
FunctionRepr wrapped_function(const ast::TermWrap& wrap, FunctionRepr value) {
  const auto constant = [&] { return FunctionRepr::constant(wrap_number(wrap)); };
  switch (wrap.form) {
    case ast::WrapForm::Negated:
      return values::function_unary(ast::UnaryNumericOp::Neg, std::move(value));
    case ast::WrapForm::TimesConstant:
    case ast::WrapForm::OverConstant:
      return values::combine_functions(ast::wrap_binary_op(wrap.form), std::move(value),
                                       constant());
    case ast::WrapForm::ConstantTimes:
      return values::combine_functions(ast::BinaryNumericOp::Mul, constant(), std::move(value));
    case ast::WrapForm::None:
      break;
  }
  return value;
}

// Whether the wrap's conversion multiplies every coefficient of what it wraps by 1 or -1
// (exactly, as a sign): no wrap, a negation, or a product or quotient with the literal 1 or -1;
// `negative` says which. False for any other literal.
bool unit_wrap(const ast::TermWrap& wrap, bool& negative) {
  negative = wrap.form == ast::WrapForm::Negated;
  if (wrap.form == ast::WrapForm::None || wrap.form == ast::WrapForm::Negated) return true;
  const numbers::Number n = wrap_number(wrap);
  if (n.is_integer()) {
    negative = n.as_integer() < 0;
    return n.as_integer() == 1 || n.as_integer() == -1;
  }
  const double c = n.as_float();
  negative = c < 0.0;
  return c == 1.0 || c == -1.0;
}

// Whether every wrap of a record is a sign (unit_wrap); `negative` says whether they turn the
// sign of what they wrap, all together.
bool unit_wraps(const std::vector<ast::TermWrap>& wraps, bool& negative) {
  negative = false;
  bool each = false;
  for (const ast::TermWrap& wrap : wraps) {
    if (!unit_wrap(wrap, each)) return false;
    negative ^= each;
  }
  return true;
}

// Whether `accepts` holds of the wraps of every record from `first` up to (not including)
// `last`.
template <class Accepts>
bool every_record_wraps(const ast::TermRecords& records, std::size_t first, std::size_t last,
                        Accepts&& accepts) {
  support::InterruptCountdown countdown;
  for (std::size_t k = first; k < last; ++k) {
    countdown.tick();
    if (!accepts(records.template_of_record(k).wraps)) return false;
  }
  return true;
}

// The records of a function that converts as the in-order sum of them, each one term of its own
// (a sum of records, a record, or a record subtracted from such a sum) appended to `out`; false
// for any other function.
bool append_records_of(const FunctionRepr& f, std::vector<SumTerm>& out) {
  if (f.kind() == FunctionRepr::Kind::Sum) {
    const auto& sum = f.sum_node();
    for (const SumTerm& t : sum.terms)
      if (t.shape == SumTerm::Shape::Other) return false;
    out.insert(out.end(), sum.terms.begin(), sum.terms.end());
    return true;
  }
  if (f.kind() == FunctionRepr::Kind::NonAssocBinary) {
    const auto& node = f.non_assoc_node();
    if (node.op != values::NonAssocBinaryOp::Sub) return false;
    std::optional<SumTerm> subtracted = values::simple_sum_term(*node.rhs);
    if (!subtracted || !values::negate_simple_term(*subtracted) ||
        !append_records_of(*node.lhs, out))
      return false;
    out.push_back(*subtracted);
    return true;
  }
  std::optional<SumTerm> simple = values::simple_sum_term(f);
  if (simple) out.push_back(*simple);
  return simple.has_value();
}

// The records read from `reader` up to (not including) the record at `last`, over `value`,
// as one sum of records whose conversion is that of the nested function the general evaluation
// makes of them: each wrap between them is a sign (unit_wrap), and the conversion adds each
// record's term to the term map of what is below it and turns the whole map's sign at each
// negative wrap. Float addition is symmetric under negation, so each key's coefficient is the
// in-order fold of its terms, each signed by the wraps above it (and by its subtraction), as the
// sum of those signed records builds it. Nothing, with `reader` and `value` untouched, when a
// wrap is no sign or `value` is no such sum; `failed` is set when a term cannot be had from the
// records or its sign cannot be turned (the reader has gone on). The nested function converts
// as this sum does, but is another tree: this is only the operand of the wrap at `last`, which
// no sum splices.
std::optional<FunctionRepr> signed_records(RecordTerms& terms, const TypedSum& sum,
                                           ast::TermRecords::Reader& reader,
                                           const FunctionRepr& value, std::size_t last,
                                           bool& failed) {
  const ast::TermRecords& records = *sum.records;
  bool negative = false;
  bool below = false;  // the sign of everything below the record at `last`
  const bool signs = every_record_wraps(records, reader.position(), last, [&](const auto& wraps) {
    if (!unit_wraps(wraps, negative)) return false;
    below ^= negative;
    return true;
  });
  if (!signs) return std::nullopt;
  support::InterruptCountdown countdown;
  std::vector<SumTerm> out;
  support::reserve_in_huge_pages(out, last - reader.position() + 2);
  if (!append_records_of(value, out)) return std::nullopt;
  if (!support::fast_road(support::FastRoad::kWrappedChainSigns)) return std::nullopt;
  // The room is all written: faulted in with one call, not a fault per page written (in a
  // process's first compile it is fresh memory).
  support::populate_pages(out.data() + out.size(), (out.capacity() - out.size()) * sizeof(SumTerm));
  failed = true;
  if (below)
    for (SumTerm& t : out)
      if (!values::negate_simple_term(t)) return std::nullopt;
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  while (reader.position() < last && reader.next(v)) {
    countdown.tick();
    const ast::TermTemplate& t = records.template_at(v.template_id);
    unit_wraps(t.wraps, negative);
    below ^= negative;  // now the sign of the wraps above this record
    const bool turned = below != (t.op.inner == ast::BinaryNumericOp::Sub);
    if (!terms.term(v, term) || (turned && !values::negate_simple_term(term))) return std::nullopt;
    out.push_back(term);
  }
  failed = false;
  FunctionRepr::Sum signed_sum;
  signed_sum.terms = std::move(out);
  return FunctionRepr::sum(std::move(signed_sum));
}

// The factor a product or quotient wrap's conversion scales every coefficient by: the literal's
// value, or 1 over it; nothing when the conversion does not scale by a coefficient (a literal
// that converts to 0, is no coefficient, or whose inverse is none).
std::optional<double> wrap_factor(const ast::TermWrap& wrap) {
  const numbers::Number n = wrap_number(wrap);
  if (values::detail::converts_to_zero(n)) return std::nullopt;
  const double c = wrap.form == ast::WrapForm::OverConstant ? 1.0 / n.to_f64() : n.to_f64();
  if (!std::isfinite(c) || c == 0.0) return std::nullopt;
  return c;
}

// Whether the conversion of a record's wraps scales what they wrap by each in turn, innermost
// first: a product written with the literal first around another product (`c * ((e + t) * d)`)
// is one product of the three factors, multiplied in another order. The factors of those that
// are no negation are appended to `factors` in that order (some, when it is false).
bool wraps_scale_in_turn(const std::vector<ast::TermWrap>& wraps, std::vector<double>& factors) {
  const auto product = [](ast::WrapForm form) {
    return form == ast::WrapForm::TimesConstant || form == ast::WrapForm::ConstantTimes;
  };
  for (std::size_t k = 0; k < wraps.size(); ++k) {
    if (wraps[k].form != ast::WrapForm::Negated) {
      const std::optional<double> factor = wrap_factor(wraps[k]);
      if (!factor) return false;
      factors.push_back(*factor);
    }
    if (k > 0 && wraps[k].form == ast::WrapForm::ConstantTimes && product(wraps[k - 1].form))
      return false;
  }
  return true;
}

// The records read from `reader` up to (not including) the record at `last`, over `value`,
// as one sum with a record per key, each its coefficient in the term map the conversion of the
// nested function the general evaluation makes of them gives (ScaledRecordSum): each wrap
// between them a negation or a product or quotient with a literal, scaling every coefficient
// of the level below it, and each record's term added to its key. Nothing, with `reader`
// untouched, when a wrap's conversion is another or `value` is no sum of records that no wrap
// multiplies into (a product); `failed` is set when a term cannot be had from the records or
// the map is in doubt (ScaledRecordSum::failed), the reader gone on. Only ever the operand of
// the wrap at `last`, which no sum splices.
std::optional<FunctionRepr> scaled_records(RecordTerms& terms, const TypedSum& sum,
                                           ast::TermRecords::Reader& reader,
                                           const FunctionRepr& value, std::size_t last,
                                           bool& failed) {
  const ast::TermRecords& records = *sum.records;
  // Each factor read once: a chain scaled by a new factor at every level reads a template, its
  // wraps and its literal a level.
  std::vector<double> factors;
  factors.reserve(last - reader.position());
  if (!every_record_wraps(records, reader.position(), last,
                          [&](const auto& wraps) { return wraps_scale_in_turn(wraps, factors); }))
    return std::nullopt;
  support::InterruptCountdown countdown;
  if (value.kind() == FunctionRepr::Kind::AssocOp) return std::nullopt;
  std::vector<SumTerm> below;
  if (!append_records_of(value, below)) return std::nullopt;
  if (!support::fast_road(support::FastRoad::kWrappedChainScales)) return std::nullopt;
  failed = true;
  ScaledRecordSum map;
  map.reserve(below.size() + (last - reader.position()));
  for (const SumTerm& t : below) map.add(t);
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  std::size_t next_factor = 0;
  while (!map.failed() && reader.position() < last && reader.next(v)) {
    countdown.tick();
    const ast::TermTemplate& t = records.template_at(v.template_id);
    for (const ast::TermWrap& wrap : t.wraps) {
      if (wrap.form == ast::WrapForm::Negated)
        map.negate();
      else
        map.scale(factors[next_factor++]);
    }
    if (!terms.term(v, term)) return std::nullopt;
    map.add(term, t.op.inner == ast::BinaryNumericOp::Sub);
  }
  // Every factor read: their pages go to the sum the map makes.
  std::vector<double>().swap(factors);
  std::optional<FunctionRepr::Sum> made = std::move(map).take();
  if (!made) return std::nullopt;
  failed = false;
  return FunctionRepr::sum(std::move(*made));
}

// A wrapped chain on the left from its records, over its base's function `value`, as the
// general evaluation makes it node by node: each record's wraps around what is below it, then
// the record's term combined with that (eval_op_scalar_arithmetic). Once the value is no
// constant (no number folds any more), what is below the last wrap is made at once as the sum
// of its signed records when it can be (signed_records).
std::optional<Value> wrapped_chain_from_records(RecordTerms& terms, const TypedSum& sum,
                                                FunctionRepr value) {
  const ast::TermRecords& records = *sum.records;
  std::size_t last = sum.count;  // the last record with a wrap
  support::InterruptCountdown countdown;
  std::size_t k = 0;
  records.for_each_template_id(sum.count, [&](std::uint32_t id) {
    countdown.tick();
    if (!records.template_at(id).wraps.empty()) last = k;
    ++k;
  });
  ast::TermRecords::Reader reader(records, sum.count);
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  const auto node_by_node = [&](bool while_constant) {
    while ((!while_constant || (value.is_constant() && reader.position() < last)) &&
           reader.next(v)) {
      countdown.tick();
      if (!terms.term(v, term)) return false;
      const ast::TermTemplate& t = records.template_at(v.template_id);
      for (const ast::TermWrap& wrap : t.wraps) value = wrapped_function(wrap, std::move(value));
      value = values::combine_functions(t.op.inner, std::move(value),
                                        values::simple_term_function(term));
    }
    return true;
  };
  if (!node_by_node(true)) return std::nullopt;
  if (last != sum.count && reader.position() < last) {
    bool failed = false;
    std::optional<FunctionRepr> below = signed_records(terms, sum, reader, value, last, failed);
    if (!below && !failed) below = scaled_records(terms, sum, reader, value, last, failed);
    if (failed) return std::nullopt;
    if (below) value = std::move(*below);
  }
  if (!node_by_node(false)) return std::nullopt;
  return values::function_value(std::move(value));
}

// The steps of a tree in order: each term's record given to `on_term`, each addition's operator
// to `on_addition`, each wrap to `on_wrap` (each returns whether to go on); false when a term
// cannot be had from the records or a visit stops.
template <class OnTerm, class OnAddition, class OnWrap>
bool for_each_tree_step(RecordTerms& terms, const TypedSum& sum, OnTerm&& on_term,
                        OnAddition&& on_addition, OnWrap&& on_wrap) {
  const ast::TermSteps& steps = *sum.steps;
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    countdown.tick();
    const ast::TermSteps::Decoded step = steps.step(k);
    bool go_on = false;
    switch (step.kind) {
      case ast::TermSteps::Kind::Term:
        go_on = reader.next(v) && terms.term(v, term) && on_term(term);
        break;
      case ast::TermSteps::Kind::Addition:
        go_on = on_addition(steps.addition(step.id).op.inner);
        break;
      case ast::TermSteps::Kind::Wrap:
        go_on = on_wrap(steps.wrap(step.id));
        break;
    }
    if (!go_on) return false;
  }
  return true;
}

// A tree of additions alone as one sum of its records in order, which is what combining its
// operands node by node makes of it: an addition of two sums splices the right one's terms
// after the left one's, and a term joins as its record. Nothing when an addition is another
// operator or adds two numbers (they fold into one), or when a term cannot be had from the
// records: the tree is then combined node by node.
std::optional<Value> added_tree_from_records(RecordTerms& terms, const TypedSum& sum) {
  if (sum.step_count < 2) return std::nullopt;
  FunctionRepr::Sum out;
  out.terms.reserve(sum.count);
  support::populate_pages(out.terms.data(), out.terms.capacity() * sizeof(SumTerm));
  // Per operand made and not yet added, whether it is a number (a constant term, or numbers
  // added).
  std::vector<bool> numbers;
  const bool added = for_each_tree_step(
      terms, sum,
      [&](const SumTerm& term) {
        out.terms.push_back(term);
        numbers.push_back(term.shape == values::SumShape::Constant);
        return true;
      },
      [&](ast::BinaryNumericOp op) {
        if (numbers.size() < 2 || op != ast::BinaryNumericOp::Add) return false;
        const bool rhs = numbers.back();
        numbers.pop_back();
        if (rhs && numbers.back()) return false;
        numbers.back() = false;
        return true;
      },
      // A wrap scales or negates what it wraps: no longer the records' sum.
      [](const ast::TermWrap&) { return false; });
  if (!added || numbers.size() != 1) return std::nullopt;
  return values::function_value(FunctionRepr::sum(std::move(out)));
}

// A tree of additions, differences and sign wraps (unit_wrap) from its records as sums of signed
// records (SignedTree): its node as the general evaluation makes it, its operands below it each
// one sum whose conversion folds every key's coefficients as the nested functions' does. Nothing
// when a step is of another kind, the fold cannot follow a join or a term cannot be had from the
// records.
std::optional<Value> signed_tree_from_records(RecordTerms& terms, const TypedSum& sum) {
  if (support::general_road_only()) return std::nullopt;
  SignedTree tree;
  const bool read = for_each_tree_step(
      terms, sum, [&](const SumTerm& term) { return tree.term(term); },
      [&](ast::BinaryNumericOp op) { return tree.addition(op); },
      [&](const ast::TermWrap& wrap) {
        bool negative = false;
        return unit_wrap(wrap, negative) && tree.sign_wrap(wrap, negative);
      });
  if (!read) return std::nullopt;
  std::optional<FunctionRepr> made = tree.finish(&wrapped_function);
  if (!made || !support::fast_road(support::FastRoad::kSignedTrees)) return std::nullopt;
  return values::function_value(std::move(*made));
}

// A tree of additions, differences and wraps (negations, products and quotients with literals)
// from its records in one pass (ScaledTree): its top nodes as the general evaluation makes them,
// the term maps below them each one sum of records. Nothing when the tree is none that pass
// makes exactly or a term cannot be had from the records.
std::optional<Value> scaled_tree_from_records(RecordTerms& terms, const TypedSum& sum) {
  if (support::general_road_only()) return std::nullopt;
  ScaledTree tree(*sum.steps, sum.step_count, &wrapped_function);
  const bool read = for_each_tree_step(
      terms, sum, [&](const SumTerm& term) { return tree.term(term); },
      [&](ast::BinaryNumericOp op) { return tree.addition(op); },
      [&](const ast::TermWrap& wrap) {
        const bool scales = wrap.form == ast::WrapForm::TimesConstant ||
                            wrap.form == ast::WrapForm::ConstantTimes ||
                            wrap.form == ast::WrapForm::OverConstant;
        return tree.wrap(wrap, scales ? wrap_factor(wrap) : std::nullopt);
      });
  if (!read) return std::nullopt;
  std::optional<FunctionRepr> made = tree.finish();
  if (!made || !support::fast_road(support::FastRoad::kScaledTrees)) return std::nullopt;
  return values::function_value(std::move(*made));
}

// A tree from its records, as the general evaluation makes it node by node: each addition
// combines the functions of its two operands (eval_op_scalar_arithmetic, a number taken as a
// constant function), and each wrap applies to the function of its operand, in the order of the
// steps, each term's function its record's. Nothing
// when a term cannot be had from the records.
std::optional<Value> tree_from_records(RecordTerms& terms, const TypedSum& sum) {
  // The roads that give up at a wrap, or at one that is no sign, are not tried on such a tree:
  // one nested on the right reads all its terms before its first wrap.
  bool wraps = false;
  bool scales = false;
  sum.steps->for_each_step(sum.step_count, [&](std::uint32_t step) {
    if (!ast::TermSteps::is_wrap(step)) return;
    wraps = true;
    bool negative = false;
    scales = scales || !unit_wrap(sum.steps->wrap(step - ast::TermSteps::kWrap), negative);
  });
  if (!wraps)
    if (std::optional<Value> value = added_tree_from_records(terms, sum)) return value;
  if (!scales)
    if (std::optional<Value> value = signed_tree_from_records(terms, sum)) return value;
  if (std::optional<Value> value = scaled_tree_from_records(terms, sum)) return value;
  std::vector<FunctionRepr> operands;  // made and not yet added
  const bool combined = for_each_tree_step(
      terms, sum,
      [&](const SumTerm& term) {
        operands.push_back(values::simple_term_function(term));
        return true;
      },
      [&](ast::BinaryNumericOp op) {
        if (operands.size() < 2) return false;
        FunctionRepr rhs = std::move(operands.back());
        operands.pop_back();
        operands.back() = values::combine_functions(op, std::move(operands.back()), std::move(rhs));
        return true;
      },
      [&](const ast::TermWrap& wrap) {
        if (operands.empty()) return false;
        operands.back() = wrapped_function(wrap, std::move(operands.back()));
        return true;
      });
  if (!combined || operands.size() != 1) return std::nullopt;
  return values::function_value(std::move(operands.back()));
}

// The sum from its records, or nothing when it must be evaluated generally.
std::optional<Value> from_records(const EvalContextRef& ctx, const IrNode& n,
                                  const compiler_ir::TermSumKey& typed, OccurrenceId occurrence,
                                  const EvalEnv& env) {
  const ast::Located<ast::TypedExpr>& node = compiler_ir::term_sum_node(typed);
  const TypedSum& sum = *node.inner.get_if<ast::TypedExpr::TermSum>()->sum;
  FunctionRepr acc = FunctionRepr::constant(numbers::Number::integer(0));
  if (sum.form == ast::TermSumForm::Tree) {
    if (!support::fast_road(support::FastRoad::kTermTrees)) return std::nullopt;
    RecordTerms terms(ctx, n, sum);
    return tree_from_records(terms, sum);
  }
  if (ast::is_chain(sum.form)) {
    EvalResult<Value> base =
        eval_child(ctx, compiler_ir::operands::TermSum::base(n), occurrence, 0, env);
    if (!base || base->is<values::Neutral>()) return std::nullopt;
    auto f = values::value_into_ommx_function(std::move(*base));
    if (!f) return std::nullopt;
    acc = std::move(*f);
  } else if (!plain_scalar_sum(node.inner)) {
    return std::nullopt;
  }
  RecordTerms terms(ctx, n, sum);
  if (sum.form == ast::TermSumForm::WrappedChain) {
    if (!support::fast_road(support::FastRoad::kWrappedChains)) return std::nullopt;
    return wrapped_chain_from_records(terms, sum, std::move(acc));
  }
  if (sum.form == ast::TermSumForm::RightChain) {
    if (std::optional<Value> value = right_differences_from_records(terms, sum, acc)) return value;
    return right_chain_from_records(terms, sum, std::move(acc));
  }
  const std::size_t last_sub = last_subtraction(sum);
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  std::array<SumTerm, 3> square{term, term, term};
  // Asked of the templates once: a record is read as a square only in a sum that has them.
  const bool any_squares = ast::squares_differences(*sum.records);
  bool squares = false;
  bool reserved = false;
  while (reader.next(v)) {
    if (any_squares &&
        ast::squares_difference(sum.records->template_at(v.template_id).shape.form)) {
      // Added as the tree's level adds the square (add_term_records, spliced): a chain of
      // additions alone, the other roads' orders of adding being theirs.
      if (support::general_road_only() || sum.form != ast::TermSumForm::Chain ||
          last_sub != sum.count || !terms.square_records(v, square) ||
          !add_term_records(acc, TermRecords{square, false, true}))
        return std::nullopt;
      squares = true;
      continue;
    }
    if (!terms.term(v, term)) return std::nullopt;
    const ast::BinaryNumericOp op = sum.form == ast::TermSumForm::List
                                        ? ast::BinaryNumericOp::Add
                                        : sum.records->template_at(v.template_id).op.inner;
    // A difference before the last one adds the negated record: `a - t` converts as `a + (-t)`
    // does (the OMMX algebra subtracts by adding the negation), so the prefix stays one sum
    // rather than a subtraction nested once per term. The last one is kept a subtraction, as
    // the general evaluation makes it: a sum that the chain is added to takes it as one term.
    const bool folds = op == ast::BinaryNumericOp::Add ||
                       (reader.position() - 1 < last_sub && values::negate_simple_term(term));
    if (folds) {
      values::function_add_simple_to(acc, term);
      // Room for the rest at once: grown by doubling, the terms would be copied and their
      // memory touched twice over. The room is faulted in with one call: in a process's first
      // compile it is fresh memory, and a fault per page written costs a third of the sum.
      if (!reserved && acc.kind() == FunctionRepr::Kind::Sum) {
        auto& terms_so_far = std::get<FunctionRepr::Sum>(acc.node()).terms;
        terms_so_far.reserve(terms_so_far.size() + (sum.count - reader.position()));
        support::populate_pages(
            terms_so_far.data() + terms_so_far.size(),
            (terms_so_far.capacity() - terms_so_far.size()) * sizeof(terms_so_far.front()));
        reserved = true;
      }
    } else {
      acc = values::function_sub(std::move(acc), values::simple_term_function(term));
    }
  }
  if (squares && !support::fast_road(support::FastRoad::kSquaredDifferenceRecords))
    return std::nullopt;
  return values::function_value(std::move(acc));
}

// The general evaluation of the tree the sum stands for, lowered on its own. Its root's own
// call-stack item is the caller's (the sum's node, which prints and is located as that root).
EvalResult<Value> expanded(const EvalContextRef& ctx, const compiler_ir::TermSumKey& typed,
                           const EvalEnv& env) {
  expanded_count.fetch_add(1, std::memory_order_relaxed);
  const ast::ExprRef<ast::TypedPhase> tree =
      ast::expand_term_sum(compiler_ir::term_sum_node(typed));
  compiler_ir::IrModuleBuilder builder;
  const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, *tree);
  auto module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
  const EvalContextRef own = make_eval_context(ctx->resolver, std::move(module));
  return eval_ir_expression(own, root.node, root.occurrence, env);
}

}  // namespace

EvalResult<Value> eval_term_sum(const EvalContextRef& ctx, const IrNode& n, OccurrenceId occurrence,
                                const EvalEnv& env) {
  const compiler_ir::TermSumKey& typed =
      ctx->module->side_tables().term_sums.at(compiler_ir::operands::TermSum::term_sum(n));
  if (records_enabled.load(std::memory_order_relaxed) &&
      support::fast_road(support::FastRoad::kTermSumRecords)) {
    if (std::optional<Value> value = from_records(ctx, n, typed, occurrence, env))
      return std::move(*value);
  }
  return expanded(ctx, typed, env);
}

bool term_sum_records_enabled() { return records_enabled.load(std::memory_order_relaxed); }
void set_term_sum_records_enabled(bool enabled) {
  records_enabled.store(enabled, std::memory_order_relaxed);
}
std::uint64_t term_sums_expanded() { return expanded_count.load(std::memory_order_relaxed); }

}  // namespace bq::evaluation::detail
