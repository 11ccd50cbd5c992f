#include "evaluation/comparison_family.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ast/deep_recursion.h"
#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "compiler_ir/lower.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/direct_terms.h"
#include "evaluation/element_records.h"
#include "evaluation/family_batch.h"
#include "evaluation/family_body_memo.h"
#include "evaluation/eval_ir.h"
#include "evaluation/ir_lambda.h"
#include "evaluation/listed_labels.h"
#include "evaluation/nested_sum.h"
#include "evaluation/record_sum_plan.h"
#include "evaluation/reused_frame.h"
#include "numbers/number_arithmetic.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"
#include "typing/evidence/operator_dicts.h"
#include "values/integer_runs.h"
#include "values/pattern_binding.h"
#include "values/value_comparison.h"
#include "values/value_ranges.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"

namespace bq::evaluation {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
using detail::DirectTerm;
using detail::DirectTermEvaluator;
using values::EvalResult;
using values::StreamForm;
using values::Value;
namespace operands = compiler_ir::operands;

// The most instances room is made for ahead (a filter may keep few of its elements, and a domain
// may be far larger than memory: the rest grows as it comes).
constexpr std::size_t kMostReserved = std::size_t{1} << 22;

FamilySide zero_side() { return values::constant_sum_term(numbers::Number::integer(0)); }

// The general evaluation of one element: the lambda applied to it, the result read as a
// comparison and each side as a function.
EvalResult<void> apply_generally(const values::Lam& lambda, const FamilyElement& element,
                                 Value argument, FamilyInstanceSink& sink) {
  auto comparison = values::value_into_comparison(lambda(std::move(argument)));
  if (!comparison) return std::unexpected(std::move(comparison.error()));
  auto left = values::value_into_arithmetic_function(values::take_side(std::move(comparison->lhs)));
  if (!left) return std::unexpected(std::move(left.error()));
  auto right =
      values::value_into_arithmetic_function(values::take_side(std::move(comparison->rhs)));
  if (!right) return std::unexpected(std::move(right.error()));
  return sink.add(element, std::move(*left), std::move(*right));
}

// Every element through the lambda, as the stream gives them.
EvalResult<void> evaluate_generally(values::ValueStream& elements, const values::Lam& lambda,
                                    FamilyInstanceSink& sink) {
  while (std::optional<Value> element = elements.next()) {
    support::poll_interrupt();
    FamilyElement at;
    at.value = &*element;
    if (auto added = apply_generally(lambda, at, *element, sink); !added) return added;
  }
  return {};
}

// The elements of a range or of a product of ranges, as integers: the odometer of the
// factors' progressions, the last factor fastest.
class IntegerGrid {
 public:
  // Nothing when the form is another one (or holds a number past the integers).
  static std::optional<IntegerGrid> of(const StreamForm& form) {
    IntegerGrid grid;
    auto add_factor = [&](const StreamForm& factor) {
      if (const auto* range = std::get_if<StreamForm::Range>(&factor.node)) {
        if (range->end > static_cast<std::uint64_t>(INT64_MAX)) return false;
        grid.factors_.push_back(
            values::IntegerProgression{static_cast<std::int64_t>(range->start), 1,
                                       range->end > range->start ? range->end - range->start : 0});
        return true;
      }
      const auto* tensor = std::get_if<StreamForm::FromTensor>(&factor.node);
      const auto* progression = tensor == nullptr
                                    ? nullptr
                                    : dynamic_cast<const values::IntegerProgressionProducer*>(
                                          tensor->array.producer().get());
      if (progression == nullptr || tensor->array.ndim() != 1) return false;
      grid.factors_.push_back(progression->progression());
      return true;
    };
    if (const auto* product = std::get_if<StreamForm::Product>(&form.node)) {
      if (product->components.empty()) return std::nullopt;
      for (const StreamForm& factor : product->components)
        if (!add_factor(factor)) return std::nullopt;
      grid.tuples_ = true;
    } else if (!add_factor(form)) {
      return std::nullopt;
    }
    grid.positions_.assign(grid.factors_.size(), 0);
    grid.current_.resize(grid.factors_.size());
    for (std::size_t k = 0; k < grid.factors_.size(); ++k) {
      grid.current_[k] = grid.factors_[k].start;
      if (grid.factors_[k].count == 0) grid.done_ = true;
    }
    return grid;
  }

  // The next element's integers; nothing at the end.
  std::optional<std::span<const std::int64_t>> next() {
    if (done_) return std::nullopt;
    if (started_) {
      std::size_t k = current_.size();
      while (k-- > 0) {
        if (++positions_[k] < factors_[k].count) {
          current_[k] = factors_[k].at(positions_[k]);
          break;
        }
        positions_[k] = 0;
        current_[k] = factors_[k].start;
        if (k == 0) {
          done_ = true;
          return std::nullopt;
        }
      }
    }
    started_ = true;
    return std::span<const std::int64_t>(current_);
  }

  // How many elements there are, at most `cap`.
  std::size_t count(std::size_t cap) const {
    std::size_t n = 1;
    for (const values::IntegerProgression& factor : factors_) {
      if (factor.count != 0 && n > cap / factor.count) return cap;
      n *= static_cast<std::size_t>(factor.count);
    }
    return n;
  }

  // How many elements from the one next() gave last on differ from it only in the last
  // factor's integer, each one more than the one before; 0 when the last factor has another
  // step.
  std::size_t run_along_last() const {
    const values::IntegerProgression& last = factors_.back();
    return last.step == 1 ? static_cast<std::size_t>(last.count - positions_.back()) : 0;
  }
  // Passes the next `n` elements, which differ from the last one given only in the last factor.
  void skip_along_last(std::size_t n) {
    positions_.back() += n;
    current_.back() = factors_.back().at(positions_.back());
  }

  // Goes to the element of position `flat` (in the grid's order): the next next() gives it.
  void seek(std::size_t flat) {
    started_ = false;
    done_ = false;
    for (std::size_t k = factors_.size(); k-- > 0;) {
      const auto count = static_cast<std::size_t>(factors_[k].count);
      if (count == 0) {
        done_ = true;
        return;
      }
      positions_[k] = flat % count;
      current_[k] = factors_[k].at(positions_[k]);
      flat /= count;
    }
    if (flat > 0) done_ = true;  // past the last element
  }

  // Whether the elements are tuples (a product), not integers.
  bool tuples() const { return tuples_; }
  std::size_t factors() const { return factors_.size(); }

  // The element as the stream gives it.
  Value value(std::span<const std::int64_t> integers) const {
    if (!tuples_) return values::integer_value(integers.front());
    std::vector<Value> items;
    items.reserve(integers.size());
    for (std::int64_t i : integers) items.push_back(values::integer_value(i));
    return values::tuple_value(std::move(items));
  }

 private:
  std::vector<values::IntegerProgression> factors_;
  std::vector<std::uint64_t> positions_;
  std::vector<std::int64_t> current_;
  bool tuples_ = false;
  bool started_ = false;
  bool done_ = false;
};

// Two sides' records compared as numbers, one truth value per element (`kept`); false when
// either record of an element is no constant.
bool compare_constants(ast::ComparisonOp op, std::span<const values::FunctionRepr::SumTerm> a,
                       std::span<const values::FunctionRepr::SumTerm> b, std::vector<char>& kept) {
  using Shape = values::FunctionRepr::SumTerm::Shape;
  kept.resize(a.size());
  for (std::size_t t = 0; t < a.size(); ++t) {
    if (a[t].shape != Shape::Constant || b[t].shape != Shape::Constant) return false;
    kept[t] = numbers::compare_numbers(op, a[t].number, b[t].number) ? 1 : 0;
  }
  return true;
}

// A filter's predicate, a comparison of two numbers, for blocks of elements along a grid's last
// factor on one thread of several: copies of its sides' steps in a frame of its own.
class BlockPredicate {
 public:
  BlockPredicate(std::unique_ptr<detail::DirectTermPlan> left,
                 std::unique_ptr<detail::DirectTermPlan> right, ast::ComparisonOp op,
                 IntegerSlots slots, std::uint64_t arity, EvalEnv parent)
      : left_(std::move(left)),
        right_(std::move(right)),
        op_(op),
        slots_(std::move(slots)),
        frame_(arity, std::move(parent)) {}

  // Whether each of the `count` elements from `integers` on along the last factor is kept, in
  // `kept`; false when the steps do not give the block's numbers.
  bool keeps(std::span<const std::int64_t> integers, std::size_t count, std::vector<char>& kept) {
    const EvalEnv& env = frame_.with_integers(slots_, integers);
    a_.clear();
    b_.clear();
    const std::uint64_t slot = *slots_.back();
    return left_->run_block_in_slot(env, slot, integers.back(), count, a_) &&
           right_->run_block_in_slot(env, slot, integers.back(), count, b_) &&
           compare_constants(op_, a_, b_, kept);
  }

 private:
  std::unique_ptr<detail::DirectTermPlan> left_;
  std::unique_ptr<detail::DirectTermPlan> right_;
  ast::ComparisonOp op_;
  IntegerSlots slots_;
  ReusedFrame frame_;
  std::vector<values::FunctionRepr::SumTerm> a_;
  std::vector<values::FunctionRepr::SumTerm> b_;
};

// A filter's predicate read straight from its lambda's body, in a frame of its own whose slots
// take the grid's integers as the body's frame does.
class DirectPredicate {
 public:
  static std::optional<DirectPredicate> of(const values::Lam& lambda, const IntegerGrid& grid) {
    const auto* ir = dynamic_cast<const IrLambda*>(lambda.fn.get());
    if (ir == nullptr) return std::nullopt;
    auto slots =
        integer_slots(*ir->body().pattern, ir->body().arity, grid.factors(), grid.tuples());
    if (!slots) return std::nullopt;
    return DirectPredicate(*ir, std::move(*slots));
  }

  // Whether the element is kept; nothing when the predicate's value is no truth value (the
  // general evaluation then tells what it is).
  std::optional<bool> keeps(std::span<const std::int64_t> integers) {
    const EvalEnv& env = frame_.with_integers(slots_, integers);
    if (std::optional<bool> decided = compared_numbers(env)) return decided;
    EvalResult<Value> v = eval_ir_node(lambda_->context(), lambda_->body().body,
                                       lambda_->body().body_occurrence, env);
    if (!v || !v->is<values::Bool>()) return std::nullopt;
    return v->as<values::Bool>().value;
  }

  // Whether the predicate is a comparison of two scalars whose sides' steps give the numbers of
  // the block of `count` elements from `integers` on along the last factor (which makes the
  // steps for_thread copies).
  bool plans_blocks(std::span<const std::int64_t> integers, std::size_t count) {
    if (!comparison_ || !slots_.back() ||
        !std::holds_alternative<typing::StaticComparisonCase::Scalar>(
            comparison_->decided.case_.node))
      return false;
    const EvalEnv& env = frame_.with_integers(slots_, integers);
    std::vector<values::FunctionRepr::SumTerm> a;
    std::vector<values::FunctionRepr::SumTerm> b;
    std::vector<char> kept;
    return left_->eval_block_in_slot(comparison_->lhs, env, *slots_.back(), integers.back(), count,
                                     a) &&
           right_->eval_block_in_slot(comparison_->rhs, env, *slots_.back(), integers.back(), count,
                                      b) &&
           compare_constants(comparison_->op, a, b, kept);
  }
  // Copies of the steps plans_blocks made, for another thread; nothing when they read what is
  // not safe to read at once.
  std::optional<BlockPredicate> for_thread() const {
    auto left = left_->plan_for_thread(comparison_->lhs);
    auto right = right_->plan_for_thread(comparison_->rhs);
    if (!left || !right) return std::nullopt;
    return BlockPredicate(std::move(left), std::move(right), comparison_->op, slots_,
                          lambda_->body().arity, lambda_->env());
  }

 private:
  DirectPredicate(const IrLambda& lambda, IntegerSlots slots)
      : lambda_(&lambda), slots_(std::move(slots)), frame_(lambda.body().arity, lambda.env()) {
    const compiler_ir::IrModule& m = *lambda.context()->module;
    const IrNode& n = m.node(lambda.body().body);
    if (n.kind != IrKind::OverloadedComparison) return;
    const auto* dict = ast::dictionary_record<typing::ComparisonDict>(
        m.side_tables().comparison_dicts.at(operands::OverloadedComparison::dictionary(n)));
    const auto* decided =
        dict == nullptr ? nullptr : std::get_if<typing::ComparisonDict::Static>(&dict->node);
    if (decided == nullptr) return;
    comparison_.emplace(Comparison{*decided, operands::OverloadedComparison::op(n),
                                   operands::OverloadedComparison::lhs(n),
                                   operands::OverloadedComparison::rhs(n)});
    left_ = std::make_unique<DirectTermEvaluator>(lambda.context());
    right_ = std::make_unique<DirectTermEvaluator>(lambda.context());
  }

  // A comparison of two numbers decided by the comparison of values, its sides read by their
  // steps (as constant records); nothing when either side is not read that way.
  std::optional<bool> compared_numbers(const EvalEnv& env) {
    if (!comparison_) return std::nullopt;
    values::FunctionRepr::SumTerm a = values::constant_sum_term(numbers::Number::integer(0));
    values::FunctionRepr::SumTerm b = a;
    using Shape = values::FunctionRepr::SumTerm::Shape;
    if (!left_->eval_simple(comparison_->lhs, env, a) || a.shape != Shape::Constant ||
        !right_->eval_simple(comparison_->rhs, env, b) || b.shape != Shape::Constant)
      return std::nullopt;
    // Two scalars compare as numbers (what comparing their values comes to).
    if (std::holds_alternative<typing::StaticComparisonCase::Scalar>(
            comparison_->decided.case_.node))
      return numbers::compare_numbers(comparison_->op, a.number, b.number);
    EvalResult<bool> holds =
        values::compare_values(comparison_->decided.case_, comparison_->op,
                               values::number_value(a.number), values::number_value(b.number));
    if (!holds) return std::nullopt;
    return *holds;
  }

  struct Comparison {
    typing::ComparisonDict::Static decided;
    ast::ComparisonOp op;
    NodeId lhs;
    NodeId rhs;
  };
  const IrLambda* lambda_;
  IntegerSlots slots_;
  ReusedFrame frame_;
  std::optional<Comparison> comparison_;
  std::unique_ptr<DirectTermEvaluator> left_;
  std::unique_ptr<DirectTermEvaluator> right_;
};

// The body's two sides evaluated directly, in one frame the elements are written into; a side
// that is a sum over a fixed range gives its records (nested_sum.h).
class DirectSides {
 public:
  DirectSides(const EvalContextRef& ctx, const LambdaBody& body)
      : ctx_(ctx), body_(body), left_(ctx), right_(ctx), frame_(body.arity, nullptr) {
    const compiler_ir::IrModule& m = *ctx->module;
    const IrNode& comparison = m.node(body.body);
    lhs_ = operands::OverloadedComparison::lhs(comparison);
    rhs_ = operands::OverloadedComparison::rhs(comparison);
    lhs_at_ = compiler_ir::child_occurrence(m, body.body_occurrence, 0);
    rhs_at_ = compiler_ir::child_occurrence(m, body.body_occurrence, 1);
  }

  ReusedFrame& frame() { return frame_; }

  // A side's records for a block of elements: a record for each, or (`per_element` > 0) a
  // sum's records, as many for each.
  struct BlockSide {
    std::vector<values::FunctionRepr::SumTerm> records;
    std::span<const values::FunctionRepr::SumTerm> sums;
    std::size_t per_element = 0;
    std::span<const std::size_t> starts;  // a filtered sum's, per_element 0

    // `records` holding `width` records for each element: a lone one (1), or a sum's.
    void use_width(std::size_t width) {
      if (width == 1) return;
      sums = records;
      per_element = width;
    }

    bool lone() const { return per_element == 0 && starts.empty(); }
    void clear() {
      records.clear();
      per_element = 0;
      starts = {};
    }
    void take(const detail::NestedSum::Block& block) {
      sums = block.records;
      per_element = block.per_element;
      starts = block.starts;
    }
    // The instances' records from instance `from` on.
    RecordSideRun run(std::size_t from = 0) const {
      if (!starts.empty()) return {sums, 0, starts.subspan(from)};
      if (per_element == 0) return {std::span(records).subspan(from), 0, {}};
      return {sums.subspan(from * per_element), per_element, {}};
    }
  };

  // How many of `count` elements a block takes: fewer for a side's long sum.
  std::size_t block_length(std::size_t count) const {
    for (const SideSum* nested : {&left_sum_, &right_sum_}) {
      if (nested->sum) count = std::min(count, nested->sum->block_elements());
      if (nested->element) count = std::min(count, nested->element->block_elements());
    }
    return count;
  }

  // The records of both sides for `count` elements: the element `integers` and the next ones
  // along the slot `slot` (its integer one more each time); false when either side cannot give
  // them that way.
  bool eval_block(const IntegerSlots& slots, std::span<const std::int64_t> integers,
                  std::uint64_t slot, std::size_t count, BlockSide& left, BlockSide& right) {
    const EvalEnv& env = frame_.with_integers(slots, integers);
    return block_side(left_, left_sum_, lhs_, lhs_at_, env, slot, integers.back(), count, left) &&
           block_side(right_, right_sum_, rhs_, rhs_at_, env, slot, integers.back(), count, right);
  }

  // A copy of a side's steps (of a single term's, or of one of several records), or of its sum
  // over a fixed range, for another thread.
  struct ThreadSide {
    std::unique_ptr<detail::DirectTermPlan> plan;
    std::unique_ptr<detail::NestedSum> sum;
    std::unique_ptr<detail::RecordSumPlan> records;
    std::unique_ptr<detail::ElementRecords> element;

    bool run_block(const EvalEnv& env, std::uint64_t slot, std::int64_t first, std::size_t count,
                   BlockSide& out) {
      out.clear();
      if (plan) return plan->run_block_in_slot(env, slot, first, count, out.records);
      if (element) {
        std::size_t width = 0;
        if (!element->read_block_at(env, 0, slot, first, count, out.records, width)) return false;
        out.use_width(width);
        return true;
      }
      if (records) {
        detail::TermRecordBlock block;
        if (!records->run_block_at(env, 0, slot, first, count, out.records, block)) return false;
        out.use_width(block.width);
        return true;
      }
      auto block = sum->eval_block(env, slot, first, count);
      if (!block) return false;
      out.take(*block);
      return true;
    }
    std::size_t block_length(std::size_t count) const {
      if (element) count = std::min(count, element->block_elements());
      return sum ? std::min(count, sum->block_elements()) : count;
    }
    // The side of one element by the steps (a single term's, several records', an element
    // read's); false when they give up or the side has none of them.
    bool run(const EvalEnv& env, FamilySide& out) {
      if (plan) {
        values::FunctionRepr::SumTerm record = values::var_sum_term(0);
        if (!plan->run(env, record)) return false;
        out = record;
        return true;
      }
      if (records) {
        detail::TermRecords terms;
        if (!records->run(env, terms)) return false;
        out = family_side_of_records({terms.records, terms.records.size() == 1});
        return true;
      }
      if (!element) return false;
      const std::optional<values::RecordSide> side = element->read(env);
      if (!side) return false;
      out = family_side_of_records(*side);
      return true;
    }
    bool runs_elements() const { return plan || records || element; }
    // A single term's records for the labels at positions first, first + 1, ... of the label
    // set `order` in the slot `slot` (DirectTermPlan::run_label_block_in_slot), in place of
    // `out`'s; false when the side is no single term or its steps give up.
    bool run_label_block(const EvalEnv& env, const void* order, std::uint64_t slot,
                         std::size_t first, std::size_t count,
                         std::vector<values::FunctionRepr::SumTerm>& out) {
      out.clear();
      return plan && plan->run_label_block_in_slot(env, order, slot, first, count, out);
    }
    // The label a family over a category label's labels binds (DirectTermPlan::set_label).
    void set_label(const void* order, std::size_t position) {
      if (plan) plan->set_label(order, position);
    }
    // The labels the slots hold by position (DirectTermPlan::set_slot_labels).
    void set_slot_labels(std::span<const detail::DirectTermPlan::SlotLabel> labels) {
      if (plan) plan->set_slot_labels(labels);
    }
  };
  // Copies of both sides' steps (made by an eval_block before) for a part of the elements
  // evaluated on another thread; nothing when either side has none or reads what is not safe
  // to read at once.
  struct ThreadPlans {
    ThreadSide left;
    ThreadSide right;
  };
  std::optional<ThreadPlans> plans_for_thread() const {
    ThreadPlans plans;
    if (!side_for_thread(left_, left_sum_, lhs_, &plans.left) ||
        !side_for_thread(right_, right_sum_, rhs_, &plans.right))
      return std::nullopt;
    return plans;
  }
  // Whether plans_for_thread gives copies; only a nested sum's is made to tell.
  bool plans_copy_for_thread() const {
    return side_for_thread(left_, left_sum_, lhs_, nullptr) &&
           side_for_thread(right_, right_sum_, rhs_, nullptr);
  }
  std::uint64_t arity() const { return body_.arity; }

  // Both sides for the element in the frame; false when either gives up.
  bool eval(FamilySide& left, FamilySide& right) {
    return side(left_, left_sum_, lhs_, lhs_at_, left) &&
           side(right_, right_sum_, rhs_, rhs_at_, right);
  }

 private:
  // A side's sum over a fixed range, or its element read of an array of records, looked for at
  // the first element.
  struct SideSum {
    bool looked = false;
    std::unique_ptr<detail::NestedSum> sum;
    std::unique_ptr<detail::ElementRecords> element;

    void look(const EvalContextRef& ctx, NodeId node, OccurrenceId at, const EvalEnv& env) {
      if (looked) return;
      looked = true;
      sum = detail::NestedSum::of(ctx, node, at, env);
      if (!sum) element = detail::ElementRecords::of(ctx, node, at);
    }
  };

  // Whether a side has a copy of its steps for another thread, and the copy into `out` when
  // one is given: one order of choices for both questions.
  static bool side_for_thread(const DirectTermEvaluator& evaluator, const SideSum& nested,
                              NodeId node, ThreadSide* out) {
    if (nested.sum) {
      std::unique_ptr<detail::NestedSum> sum = nested.sum->copy_for_thread();
      const bool copies = sum != nullptr;
      if (out != nullptr) out->sum = std::move(sum);
      return copies;
    }
    if (nested.element) {
      if (out == nullptr) return nested.element->copies_for_thread();
      return (out->element = nested.element->copy_for_thread()) != nullptr;
    }
    if (out == nullptr)
      return evaluator.plan_copies_for_thread(node) ||
             evaluator.record_plan_copies_for_thread(node);
    if ((out->plan = evaluator.plan_for_thread(node))) return true;
    return (out->records = evaluator.record_plan_for_thread(node)) != nullptr;
  }

  // A side's block: its records by its steps, else a sum's over a fixed range (looked for at the
  // first block or element).
  bool block_side(DirectTermEvaluator& evaluator, SideSum& nested, NodeId node, OccurrenceId at,
                  const EvalEnv& env, std::uint64_t slot, std::int64_t first, std::size_t count,
                  BlockSide& out) {
    out.clear();
    detail::TermRecordBlock record_block;
    if (!nested.sum && evaluator.eval_record_block_at(node, env, 0, slot, first, count, out.records,
                                                      record_block)) {
      out.use_width(record_block.width);
      return true;
    }
    nested.look(ctx_, node, at, env);
    if (nested.element) {
      std::size_t width = 0;
      if (!nested.element->read_block_at(env, 0, slot, first, count, out.records, width))
        return false;
      out.use_width(width);
      return true;
    }
    if (!nested.sum) return false;
    auto block = nested.sum->eval_block(env, slot, first, count);
    if (!block) return false;
    out.take(*block);
    return true;
  }

  bool side(DirectTermEvaluator& evaluator, SideSum& nested, NodeId node, OccurrenceId at,
            FamilySide& out) {
    detail::TermRecords records;
    if (evaluator.eval_records(node, frame_.env(), records)) {
      if (records.records.size() == 1)
        out = records.records.front();
      else
        out = SumRecords{records.records};
      return true;
    }
    nested.look(ctx_, node, at, frame_.env());
    if (nested.element) {
      if (const std::optional<values::RecordSide> side = nested.element->read(frame_.env())) {
        out = family_side_of_records(*side);
        return true;
      }
    }
    if (nested.sum) {
      if (auto records = nested.sum->eval(frame_.env())) {
        out = family_side_of_records(*records);
        return true;
      }
    }
    std::optional<DirectTerm> term = evaluator.eval(node, at, frame_.env());
    if (!term) return false;
    if (auto* simple = std::get_if<values::FunctionRepr::SumTerm>(&*term))
      out = *simple;
    else
      out = std::move(std::get<values::FunctionRepr>(*term));
    return true;
  }

  EvalContextRef ctx_;
  LambdaBody body_;
  DirectTermEvaluator left_;
  DirectTermEvaluator right_;
  SideSum left_sum_;
  SideSum right_sum_;
  NodeId lhs_ = 0, rhs_ = 0;
  OccurrenceId lhs_at_ = 0, rhs_at_ = 0;
  ReusedFrame frame_;
};

// Whether the lambda node's body is a comparison of two functions (a constraint's, not one
// decided on numbers).
bool compares_functions(const compiler_ir::IrModule& m, const LambdaBody& body) {
  const IrNode& n = m.node(body.body);
  if (n.kind != IrKind::OverloadedComparison) return false;
  const auto* dict = ast::dictionary_record<typing::ComparisonDict>(
      m.side_tables().comparison_dicts.at(operands::OverloadedComparison::dictionary(n)));
  return dict != nullptr && std::holds_alternative<typing::ComparisonDict::Dynamic>(dict->node);
}

enum class Outcome : std::uint8_t { Done, StartOverGenerally };

// The instances [from, to) of a block from the element `integers` on along the last factor, as
// one run: of lone records, or of each instance's records as they lie in the block (`element`
// the room for the first instance's integers).
EvalResult<void> add_block(std::span<const std::int64_t> integers, std::size_t from, std::size_t to,
                           const DirectSides::BlockSide& left, const DirectSides::BlockSide& right,
                           std::vector<std::int64_t>& element, FamilyInstanceSink& sink) {
  element.assign(integers.begin(), integers.end());
  element.back() = integers.back() + static_cast<std::int64_t>(from);
  FamilyElement first;
  first.integers = element;
  first.distinct = true;
  if (left.lone() && right.lone())
    return sink.add_record_run(first, std::span(left.records).subspan(from, to - from),
                               std::span(right.records).subspan(from, to - from));
  return sink.add_record_side_run(first, to - from, left.run(from), right.run(from));
}

// The kept instances of a block of `kept.size()` elements, each run of kept ones as add_block
// adds it; how many were kept.
EvalResult<std::size_t> add_kept(std::span<const std::int64_t> integers, std::span<const char> kept,
                                 const DirectSides::BlockSide& left,
                                 const DirectSides::BlockSide& right,
                                 std::vector<std::int64_t>& element, FamilyInstanceSink& sink) {
  std::size_t added = 0;
  for (std::size_t t = 0; t < kept.size();) {
    if (kept[t] == 0) {
      ++t;
      continue;
    }
    std::size_t end = t + 1;
    while (end < kept.size() && kept[end] != 0) ++end;
    if (auto run = add_block(integers, t, end, left, right, element, sink); !run)
      return std::unexpected(std::move(run.error()));
    added += end - t;
    t = end;
  }
  return added;
}

// The elements of a grid (filtered, when a predicate is given) from the one its next() gives on,
// each written into the frame and evaluated directly, or generally when the direct evaluation
// gives up on it.
EvalResult<Outcome> grid_elements(IntegerGrid& grid, std::optional<DirectPredicate>& predicate,
                                  const values::Lam& lambda, DirectSides& sides,
                                  const IntegerSlots& slots, FamilyInstanceSink& sink) {
  FamilySide left = zero_side();
  FamilySide right = zero_side();
  // Unfiltered, the elements along the last factor go a block at a time where both sides'
  // steps give the block's records at once; a block they do not give goes element by element.
  const bool blocks = !predicate && slots.back().has_value();
  DirectSides::BlockSide left_block;
  DirectSides::BlockSide right_block;
  std::vector<std::int64_t> block_element;
  std::size_t one_by_one = 0;  // elements left of a block that went element by element
  while (auto integers = grid.next()) {
    support::poll_interrupt();
    if (blocks && one_by_one == 0) {
      const std::size_t n =
          sides.block_length(std::min(grid.run_along_last(), DirectTermEvaluator::kMaxBlockTerms));
      if (n > 1 && sides.eval_block(slots, *integers, *slots.back(), n, left_block, right_block)) {
        if (auto added = add_block(*integers, 0, n, left_block, right_block, block_element, sink);
            !added)
          return std::unexpected(std::move(added.error()));
        grid.skip_along_last(n - 1);
        continue;
      }
      one_by_one = n;
    }
    if (one_by_one > 0) --one_by_one;
    if (predicate) {
      const std::optional<bool> keep = predicate->keeps(*integers);
      if (!keep) return Outcome::StartOverGenerally;
      if (!*keep) continue;
    }
    FamilyElement element;
    element.integers = *integers;
    element.distinct = true;
    sides.frame().with_integers(slots, *integers);
    if (sides.eval(left, right)) {
      if (auto added = sink.add(element, std::move(left), std::move(right)); !added)
        return std::unexpected(std::move(added.error()));
      continue;
    }
    if (auto added = apply_generally(lambda, element, grid.value(*integers), sink); !added)
      return std::unexpected(std::move(added.error()));
  }
  return Outcome::Done;
}

// One part of a grid's elements (or of a category label's labels) evaluated at once with the
// others: the elements [begin, end).
struct GridPart {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::unique_ptr<FamilyInstanceSink> own_sink;  // null for the first part: the family's sink
  std::optional<BlockPredicate> predicate;       // a filtered grid's, for this part's thread
  std::size_t stopped = 0;                       // where its steps gave up, else `end`
  std::size_t instances = 0;                     // how many it took up to there
  std::optional<values::EvalError> error;        // what its sink refused at `stopped`
};

// The parts up to the first that failed or stopped, taken into the family's sink at once, with
// room made at once for every instance they took (the family was made with room for at most
// kMostReserved) in place of growing at each part.
void take_parts(std::vector<GridPart>& runs, FamilyInstanceSink& sink) {
  std::size_t taken = 0;
  std::vector<FamilyInstanceSink*> taken_parts;
  for (GridPart& part : runs) {
    taken += part.instances;
    if (part.own_sink) taken_parts.push_back(part.own_sink.get());
    if (part.error || part.stopped < part.end) break;
  }
  if (taken > kMostReserved) sink.reserve(taken);
  sink.append_parts(taken_parts);
}

// A part's elements a block at a time along the last factor, each block's records from the
// part's own copies of the sides' steps (and of the filter's), in a frame of its own: the sides
// are read for every element of a block that keeps any, and the kept ones taken. Stops at the
// first block the steps do not give (the elements from there on are then evaluated as a lone
// thread does).
void run_grid_part(IntegerGrid grid, DirectSides::ThreadPlans& plans, std::uint64_t arity,
                   const IntegerSlots& slots, FamilyInstanceSink& sink, GridPart& part) {
  grid.seek(part.begin);
  ReusedFrame frame(arity, nullptr);
  DirectSides::BlockSide left;
  DirectSides::BlockSide right;
  std::vector<std::int64_t> element;
  std::vector<char> kept;
  const std::uint64_t slot = *slots.back();
  part.stopped = part.begin;
  while (part.stopped < part.end) {
    support::poll_interrupt();
    const std::optional<std::span<const std::int64_t>> integers = grid.next();
    const std::size_t n = plans.right.block_length(plans.left.block_length(std::min(
        {grid.run_along_last(), DirectTermEvaluator::kMaxBlockTerms, part.end - part.stopped})));
    if (!integers || n == 0) return;
    const bool filtered = part.predicate.has_value();
    if (filtered && !part.predicate->keeps(*integers, n, kept)) return;
    if (!filtered || std::ranges::find(kept, char{1}) != kept.end()) {
      const EvalEnv& env = frame.with_integers(slots, *integers);
      if (!plans.left.run_block(env, slot, integers->back(), n, left) ||
          !plans.right.run_block(env, slot, integers->back(), n, right))
        return;
      if (!filtered) kept.assign(n, 1);
      EvalResult<std::size_t> added = add_kept(*integers, kept, left, right, element, sink);
      if (!added) {
        part.error = std::move(added.error());
        return;
      }
      part.instances += *added;
    }
    grid.skip_along_last(n - 1);
    part.stopped += n;
  }
}

// A grid long enough to be worth it, in parts at once (support/parallel_parts.h), each part's
// instances into a sink of its own, taken in order after the parts end; a filtered one when its
// predicate compares two numbers read by steps that are safe at once. A part its blocks give up
// on is taken up to there, and the elements from there on are evaluated as one thread
// evaluates them (which reports the first failure with its call stack). Nothing, having added
// nothing, when the grid is not evaluated in parts.
std::optional<EvalResult<Outcome>> grid_in_parts(const IntegerGrid& grid,
                                                 std::optional<DirectPredicate>& predicate,
                                                 const values::Lam& lambda, DirectSides& sides,
                                                 const IntegerSlots& slots,
                                                 FamilyInstanceSink& sink) {
  const std::size_t total = grid.count(SIZE_MAX);
  const std::size_t parts = support::parallel_parts(total, kFamilyElementsPerPart);
  if (parts <= 1 || total == SIZE_MAX) return std::nullopt;
  // The sides' steps are made by a first block here, and copied for the parts.
  IntegerGrid first = grid;
  const auto integers = first.next();
  if (!integers) return std::nullopt;
  const std::size_t n = std::min(first.run_along_last(), DirectTermEvaluator::kMaxBlockTerms);
  DirectSides::BlockSide left;
  DirectSides::BlockSide right;
  if (n <= 1 || !sides.eval_block(slots, *integers, *slots.back(), n, left, right) ||
      (predicate && !predicate->plans_blocks(*integers, n)))
    return std::nullopt;
  // The steps' copies are each part's; the elements are cut into pieces, a few for each part,
  // which the parts take as they come free, each piece's instances into a sink of its own.
  std::vector<DirectSides::ThreadPlans> plans;
  for (std::size_t p = 0; p < parts; ++p) {
    auto copies = sides.plans_for_thread();
    if (!copies) return std::nullopt;
    plans.push_back(std::move(*copies));
  }
  const std::size_t pieces = parts * support::kPiecesPerPart;
  std::vector<GridPart> runs(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    if (predicate && !(runs[p].predicate = predicate->for_thread())) return std::nullopt;
    runs[p].begin = support::part_begin(total, pieces, p);
    runs[p].end = support::part_begin(total, pieces, p + 1);
    if (p > 0 && !(runs[p].own_sink = sink.part_sink())) return std::nullopt;
  }
  support::run_items(pieces, parts, [&](std::size_t p, std::size_t worker) {
    GridPart& part = runs[p];
    if (part.own_sink) part.own_sink->reserve(std::min(part.end - part.begin, kMostReserved));
    run_grid_part(grid, plans[worker], sides.arity(), slots, part.own_sink ? *part.own_sink : sink,
                  part);
  });
  take_parts(runs, sink);
  for (GridPart& part : runs) {
    if (part.error) return std::unexpected(std::move(*part.error));
    if (part.stopped < part.end) {
      IntegerGrid rest = grid;
      rest.seek(part.stopped);
      return grid_elements(rest, predicate, lambda, sides, slots, sink);
    }
  }
  return Outcome::Done;
}

// The elements of a grid, filtered when a predicate is given.
EvalResult<Outcome> evaluate_grid(IntegerGrid grid, std::optional<DirectPredicate> predicate,
                                  const values::Lam& lambda, DirectSides& sides,
                                  const IntegerSlots& slots, FamilyInstanceSink& sink) {
  sink.reserve(grid.count(kMostReserved));
  if (slots.back().has_value())
    if (auto outcome = grid_in_parts(grid, predicate, lambda, sides, slots, sink))
      return std::move(*outcome);
  return grid_elements(grid, predicate, lambda, sides, slots, sink);
}

// A grid's elements left to a batch (family_batch.h), with what evaluating them reads: the
// elements its part's run leaves are evaluated as one thread evaluates them.
struct BatchedGrid {
  values::Lam lambda;
  std::unique_ptr<DirectSides> sides;
  IntegerGrid grid;
  IntegerSlots slots;
  FamilyInstanceSink* sink;
  GridPart part;
  // The elements before `part.begin`, evaluated on the compiling thread as their steps were
  // made: the run takes them, after making room for every instance (and faulting its pages),
  // which the compiling thread is then spared.
  std::vector<std::int64_t> first;
  DirectSides::BlockSide first_left;
  DirectSides::BlockSide first_right;

  // The steps are copied here, so that what they allocate, grow and free stays with this
  // thread's allocator: freed on another thread, that memory held the allocator's locks.
  void run() {
    part.stopped = 0;
    sink->reserve(part.end);
    std::vector<std::int64_t> element;
    if (auto added = add_block(first, 0, part.begin, first_left, first_right, element, *sink);
        !added) {
      part.error = std::move(added.error());
      return;
    }
    part.stopped = part.begin;
    if (std::optional<DirectSides::ThreadPlans> plans = sides->plans_for_thread())
      run_grid_part(grid, *plans, sides->arity(), slots, *sink, part);
  }
  EvalResult<void> rest() {
    if (part.error) return std::unexpected(std::move(*part.error));
    if (part.stopped >= part.end) return {};
    std::optional<DirectPredicate> unfiltered;
    bool again = false;  // run again on the large stack: every element from the first
    auto outcome = ast::run_guarded([&] {
      IntegerGrid rest = grid;
      if (again) sink->restart();
      rest.seek(again ? 0 : part.stopped);
      again = true;
      return grid_elements(rest, unfiltered, lambda, *sides, slots, *sink);
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return {};
  }
};

// An unfiltered grid too short for parts of its own, left to `batch`: its sides' steps made by
// a first block of two elements, which the batch's run takes with the other elements, these
// from copies of the steps. False, having added nothing, when the batch does not take the grid
// or the steps give no blocks that are safe to run on another thread.
bool batch_grid(FamilyBatch& batch, const IntegerGrid& grid, const values::Lam& lambda,
                std::unique_ptr<DirectSides>& sides, const IntegerSlots& slots,
                FamilyInstanceSink& sink) {
  constexpr std::size_t kFirst = 2;
  const std::size_t total = grid.count(SIZE_MAX);
  if (!slots.back() || total == SIZE_MAX || !FamilyBatch::takes(total)) return false;
  IntegerGrid first = grid;
  const auto integers = first.next();
  if (!integers || first.run_along_last() < kFirst || sides->block_length(kFirst) < kFirst)
    return false;
  DirectSides::BlockSide left;
  DirectSides::BlockSide right;
  if (!sides->eval_block(slots, *integers, *slots.back(), kFirst, left, right)) return false;
  if (!sides->plans_copy_for_thread()) return false;  // the run makes its own copies
  auto batched = std::make_shared<BatchedGrid>(
      BatchedGrid{lambda, std::move(sides), grid, slots, &sink, GridPart{},
                  std::vector<std::int64_t>(integers->begin(), integers->end()), std::move(left),
                  std::move(right)});
  batched->part.begin = kFirst;
  batched->part.end = total;
  batch.add({[batched] { batched->run(); }, [batched] { return batched->rest(); }}, total);
  return true;
}

// The category labels of a product of them (`bq.product(A, B)`), for its tuples' subscripts:
// each component's label set and its number of labels; no sets when a component's set is not
// known.
struct LabelProduct {
  std::vector<const model::CategoryLabelValues*> sets;
  std::vector<std::size_t> sizes;

  // The components' positions of the product's tuple at `flat` (the last label fastest).
  void positions_of(std::size_t flat, std::vector<std::size_t>& out) const {
    out.resize(sizes.size());
    for (std::size_t k = sizes.size(); k-- > 0;) {
      out[k] = flat % sizes[k];
      flat /= sizes[k];
    }
  }
};

// The label as a category label's stream yields it.
Value label_value(const model::CategoryLabelValue& label) {
  return label.is_integer() ? values::integer_value(label.as_integer())
                            : values::string_value(std::string(label.as_string()));
}

// The frame slots of the components of a tuple pattern of plain names (or `_`), one per
// component of a product of `components` labels; none for another pattern.
std::optional<std::vector<std::optional<std::uint64_t>>> component_slots(const LambdaBody& body,
                                                                         std::size_t components) {
  const auto* tuple = std::get_if<typing::PatternDict::Tuple>(&body.pattern->node);
  if (tuple == nullptr || tuple->parts.size() != components) return std::nullopt;
  std::vector<std::optional<std::uint64_t>> slots;
  for (const typing::PatternDict& part : tuple->parts) {
    if (const auto* var = std::get_if<typing::PatternDict::WriteTo>(&part.node)) {
      if (var->var_offset >= body.arity) return std::nullopt;
      slots.push_back(var->var_offset);
    } else if (std::holds_alternative<typing::PatternDict::Discard>(part.node)) {
      slots.emplace_back();
    } else {
      return std::nullopt;
    }
  }
  return slots;
}

// The label sets and positions of the product's tuple at `flat` into the element.
void set_label_positions(FamilyElement& at, const LabelProduct* product, std::size_t flat,
                         std::vector<std::size_t>& positions) {
  if (product == nullptr || product->sets.empty()) return;
  product->positions_of(flat, positions);
  at.label_sets = product->sets;
  at.label_positions = positions;
}

// A stream element bound to the pattern in the frame, evaluated directly or generally; the
// element `flat` of a product of labels when `product` is given.
EvalResult<void> stream_element(const Value& element, bool distinct, const values::Lam& lambda,
                                const LambdaBody& body, DirectSides& sides,
                                FamilyInstanceSink& sink, const LabelProduct* product = nullptr,
                                std::size_t flat = 0) {
  FamilySide left = zero_side();
  FamilySide right = zero_side();
  FamilyElement at;
  at.value = &element;
  at.distinct = distinct;
  std::vector<std::size_t> positions;
  set_label_positions(at, product, flat, positions);
  EvalFrame& frame = sides.frame().next();
  auto slots = values::bind_value_to_pattern(element, body.arity, *body.pattern);
  if (slots) {
    frame.values = std::move(*slots);
    if (sides.eval(left, right)) return sink.add(at, std::move(left), std::move(right));
  }
  return apply_generally(lambda, at, element, sink);
}

// Stream elements bound to the pattern in the frame, each evaluated directly or generally.
EvalResult<void> evaluate_stream(values::ValueStream& elements, bool distinct,
                                 const values::Lam& lambda, const LambdaBody& body,
                                 DirectSides& sides, FamilyInstanceSink& sink) {
  sink.reserve(std::min<std::size_t>(elements.size_hint().lower, kMostReserved));
  while (std::optional<Value> element = elements.next()) {
    support::poll_interrupt();
    if (auto added = stream_element(*element, distinct, lambda, body, sides, sink); !added)
      return added;
  }
  return {};
}

// The labels [begin, end) of a category label, one at a time as evaluate_stream takes them.
EvalResult<void> labels_one_by_one(const containers::DelayedArray<Value>& labels, std::size_t begin,
                                   std::size_t end, const values::Lam& lambda,
                                   const LambdaBody& body, DirectSides& sides,
                                   FamilyInstanceSink& sink, const LabelProduct* product) {
  for (std::size_t at = begin; at < end; ++at) {
    support::poll_interrupt();
    const Value label = labels.at(std::span(&at, 1));
    if (auto added = stream_element(label, true, lambda, body, sides, sink, product, at); !added)
      return added;
  }
  return {};
}

// Whether the body's parameter is a plain name, bound to the frame's first slot.
bool binds_first_slot(const LambdaBody& body) {
  const auto* var = std::get_if<typing::PatternDict::WriteTo>(&body.pattern->node);
  return body.arity == 1 && var != nullptr && var->var_offset == 0;
}

// A part's labels, each bound in a frame of the part's own and both sides read by the part's
// copies of their steps (a single term's, several records', an element read's); a single
// term's read the entries of dictionaries keyed by the labels' set (`label_order`, when known)
// at each label's position. Stops at the first label the steps give up on.
void run_label_part(const containers::DelayedArray<Value>& labels, const void* label_order,
                    const LabelProduct* product, const LambdaBody& body,
                    DirectSides::ThreadPlans& plans, FamilyInstanceSink& sink, GridPart& part) {
  ReusedFrame frame(body.arity, nullptr);
  std::vector<std::size_t> positions;
  FamilySide left = zero_side();
  FamilySide right = zero_side();
  const bool first_slot = binds_first_slot(body);
  if (!first_slot) label_order = nullptr;
  // A product's labels go straight into the slots of a pattern of names: no tuple made. The
  // tuples come in order, so their positions are stepped through, and a slot is written only
  // when its label changes; the sides read entries keyed by the labels at their positions.
  std::optional<std::vector<std::optional<std::uint64_t>>> slots_of;
  if (product != nullptr && !product->sets.empty())
    slots_of = component_slots(body, product->sets.size());
  std::vector<detail::DirectTermPlan::SlotLabel> slot_labels(slots_of ? body.arity : 0);
  plans.left.set_slot_labels(slot_labels);
  plans.right.set_slot_labels(slot_labels);
  // The plans outlive the part (its worker's next piece takes them): they forget the labels.
  struct ForgetSlotLabels {
    DirectSides::ThreadPlans& plans;
    ~ForgetSlotLabels() {
      plans.left.set_slot_labels({});
      plans.right.set_slot_labels({});
    }
  } const forget{plans};
  const EvalFrame* last_frame = nullptr;
  // Along the product's last label, a block of labels at a time where both sides' steps give
  // the block's records at once; a block they do not give goes label by label.
  const bool blocks = slots_of && slots_of->back() && plans.left.plan && plans.right.plan;
  const std::uint64_t block_slot = blocks ? *slots_of->back() : 0;
  std::vector<values::FunctionRepr::SumTerm> left_block;
  std::vector<values::FunctionRepr::SumTerm> right_block;
  std::size_t one_by_one = 0;  // labels left of a block that went label by label
  for (part.stopped = part.begin; part.stopped < part.end; ++part.stopped) {
    support::poll_interrupt();
    std::optional<Value> label;
    if (!slots_of) label = labels.at(std::span(&part.stopped, 1));
    if (slots_of) {
      // The components before `unchanged` keep their labels.
      std::size_t unchanged = 0;
      if (part.stopped == part.begin) {
        product->positions_of(part.stopped, positions);
      } else {
        std::size_t k = positions.size();
        while (k > 0 && ++positions[k - 1] == product->sizes[k - 1]) positions[--k] = 0;
        unchanged = k > 0 ? k - 1 : 0;
      }
      EvalFrame& next = frame.next();
      if (&next != last_frame) unchanged = 0;  // a new frame (the last one is held elsewhere)
      last_frame = &next;
      for (std::size_t k = unchanged; k < positions.size(); ++k)
        if (const auto slot = (*slots_of)[k]) {
          next.values[*slot] = label_value((*product->sets[k])[positions[k]]);
          slot_labels[*slot] = {product->sets[k], positions[k]};
        }
    } else if (first_slot) {
      // The label into the slot the last one left: no list of slots made for each.
      frame.next().values[0] = *label;
    } else {
      auto slots = values::bind_value_to_pattern(*label, body.arity, *body.pattern);
      if (!slots) return;
      frame.next().values = std::move(*slots);
    }
    plans.left.set_label(label_order, part.stopped);
    plans.right.set_label(label_order, part.stopped);
    if (blocks && one_by_one == 0) {
      const std::size_t last = positions.size() - 1;
      const std::size_t n =
          std::min({detail::DirectTermPlan::kBlockTerms, product->sizes[last] - positions[last],
                    part.end - part.stopped});
      const void* order = product->sets[last];
      if (n > 1 &&
          plans.left.run_label_block(frame.env(), order, block_slot, positions[last], n,
                                     left_block) &&
          plans.right.run_label_block(frame.env(), order, block_slot, positions[last], n,
                                      right_block)) {
        FamilyElement first;
        first.distinct = true;
        first.label_sets = product->sets;
        first.label_positions = positions;
        if (auto added = sink.add_label_record_run(first, left_block, right_block); !added) {
          part.error = std::move(added.error());
          return;
        }
        part.instances += n;
        part.stopped += n - 1;
        positions[last] += n - 1;
        continue;
      }
      one_by_one = n;
    }
    if (one_by_one > 0) --one_by_one;
    if (!plans.left.run(frame.env(), left) || !plans.right.run(frame.env(), right)) return;
    FamilyElement at;
    at.value = label ? &*label : nullptr;
    at.distinct = true;
    if (slots_of) {
      at.label_sets = product->sets;
      at.label_positions = positions;
    } else {
      set_label_positions(at, product, part.stopped, positions);
    }
    const auto* lone_left = std::get_if<values::FunctionRepr::SumTerm>(&left);
    const auto* lone_right = std::get_if<values::FunctionRepr::SumTerm>(&right);
    if (auto added = lone_left != nullptr && lone_right != nullptr
                         ? sink.add_records(at, *lone_left, *lone_right)
                         : sink.add(at, std::move(left), std::move(right));
        !added) {
      part.error = std::move(added.error());
      return;
    }
    ++part.instances;
  }
}

// A family over a category label's labels, once the first label has made both sides' steps
// and they read only what is safe to read at once: the labels are cut into pieces, a few for
// each part that runs at once (support/parallel_parts.h; one piece on this thread for a short
// family), which the parts take as they come free, each piece's instances into a sink of its
// own, taken in order after the parts end. From the first label a piece's steps give up on,
// the labels are evaluated one at a time.
EvalResult<void> evaluate_labels(const containers::DelayedArray<Value>& labels,
                                 const void* label_order, const LabelProduct* product,
                                 const values::Lam& lambda, const LambdaBody& body,
                                 DirectSides& sides, FamilyInstanceSink& sink) {
  const std::size_t total = labels.len();
  sink.reserve(std::min(total, kMostReserved));
  if (total <= 1) return labels_one_by_one(labels, 0, total, lambda, body, sides, sink, product);
  if (auto first = labels_one_by_one(labels, 0, 1, lambda, body, sides, sink, product); !first)
    return first;
  const std::size_t parts = support::parallel_parts(total, kFamilyElementsPerPart);
  std::vector<DirectSides::ThreadPlans> plans;
  for (std::size_t p = 0; p < parts; ++p) {
    auto copies = sides.plans_for_thread();
    if (!copies || !copies->left.runs_elements() || !copies->right.runs_elements())
      return labels_one_by_one(labels, 1, total, lambda, body, sides, sink, product);
    plans.push_back(std::move(*copies));
  }
  const std::size_t pieces = parts == 1 ? 1 : parts * support::kPiecesPerPart;
  std::vector<GridPart> runs(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    if (p > 0 && !(runs[p].own_sink = sink.part_sink()))
      return labels_one_by_one(labels, 1, total, lambda, body, sides, sink, product);
    runs[p].begin = 1 + support::part_begin(total - 1, pieces, p);
    runs[p].end = 1 + support::part_begin(total - 1, pieces, p + 1);
  }
  runs.front().instances = 1;  // the first label's, already in the family's sink
  support::run_items(pieces, parts, [&](std::size_t p, std::size_t worker) {
    GridPart& part = runs[p];
    if (part.own_sink) part.own_sink->reserve(std::min(part.end - part.begin, kMostReserved));
    run_label_part(labels, label_order, product, body, plans[worker],
                   part.own_sink ? *part.own_sink : sink, part);
  });
  take_parts(runs, sink);
  for (GridPart& part : runs) {
    if (part.error) return std::unexpected(std::move(*part.error));
    if (part.stopped < part.end)
      return labels_one_by_one(labels, part.stopped, total, lambda, body, sides, sink, product);
  }
  return {};
}

// A product of category labels' labels (`bq.product(A, B)`) as one array of its tuples in the
// product's order (the last label fastest), which are distinct as the labels are, with the
// label sets of the components (`sets`); nothing for another form or a product of more
// elements than an index holds.
std::optional<containers::DelayedArray<Value>> product_of_labels(const StreamForm& form,
                                                                 LabelProduct& sets) {
  const auto* product = std::get_if<StreamForm::Product>(&form.node);
  if (product == nullptr || product->components.empty()) return std::nullopt;
  std::vector<containers::DelayedArray<Value>> labels;
  std::size_t total = 1;
  bool sets_known = true;
  for (const StreamForm& component : product->components) {
    const auto* tensor = std::get_if<StreamForm::FromTensor>(&component.node);
    if (tensor == nullptr || !tensor->distinct || tensor->array.ndim() != 1) return std::nullopt;
    const std::size_t n = tensor->array.len();
    if (n != 0 && total > SIZE_MAX / n) return std::nullopt;
    total *= n;
    labels.push_back(tensor->array);
    // A category label's stream names its label set, whose labels it yields in order.
    sets_known = sets_known && tensor->label_order != nullptr;
    sets.sets.push_back(static_cast<const model::CategoryLabelValues*>(tensor->label_order));
    sets.sizes.push_back(n);
  }
  if (!sets_known) sets = {};
  return containers::DelayedArray<Value>(
      containers::Dims{total},
      containers::array_producer<Value>([labels = std::move(labels)](containers::Index at) {
        std::vector<Value> items(labels.size(), values::integer_value(0));
        std::size_t flat = at[0];
        for (std::size_t k = labels.size(); k-- > 0;) {
          const std::size_t position = flat % labels[k].len();
          flat /= labels[k].len();
          items[k] = labels[k].at(std::span(&position, 1));
        }
        return values::tuple_value(std::move(items));
      }));
}

}  // namespace

Value label_tuple(const FamilyElement& element) {
  std::vector<Value> items;
  items.reserve(element.label_sets.size());
  for (std::size_t k = 0; k < element.label_sets.size(); ++k)
    items.push_back(label_value((*element.label_sets[k])[element.label_positions[k]]));
  return values::tuple_value(std::move(items));
}

namespace {

EvalResult<StreamForm> domain_form(const SharedNameResolver& resolver, const CheckedExpr& domain,
                                   FamilyDomainMemo* domains) {
  if (domains != nullptr)
    if (const StreamForm* kept = domains->find(domain)) return *kept;
  auto domain_value = lower_and_evaluate(resolver, domain);
  if (!domain_value) return std::unexpected(std::move(domain_value.error()));
  auto form = values::value_into_stream(std::move(*domain_value));
  if (form) mark_listed_labels_distinct(*resolver, domain, *form);
  if (form && domains != nullptr) domains->keep(domain, *form);
  return form;
}

EvalResult<void> evaluate_family(const SharedNameResolver& resolver, const CheckedExpr& domain,
                                 const CheckedExpr& body, FamilyInstanceSink& sink,
                                 FamilyDomainMemo* domains, FamilyBodyMemo* bodies,
                                 FamilyBatch* batch) {
  sink.restart();
  auto form = domain_form(resolver, domain, domains);
  if (!form) return std::unexpected(std::move(form.error()));
  // Stopped by Ctrl-C, a domain of 10^6 labels dies on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(*form);

  const LoweredBody lowered = bodies != nullptr ? bodies->lower(body) : lower_body(body);
  const compiler_ir::LoweredRoot root = lowered.root;
  const compiler_ir::IrModuleRef& module = lowered.module;
  const EvalContextRef ctx = make_eval_context(resolver, module);
  auto body_value = eval_ir_node(ctx, root.node, root.occurrence, nullptr);
  if (!body_value) return std::unexpected(std::move(body_value.error()));
  auto lambda = values::value_into_lambda(std::move(*body_value));
  if (!lambda) return std::unexpected(std::move(lambda.error()));

  const bool direct = detail::direct_terms_enabled() && module->node(root.node).kind == IrKind::Lam;
  const LambdaBody lam = direct ? lambda_body(*module, root.node, root.occurrence) : LambdaBody{};
  if (!direct || !compares_functions(*module, lam) ||
      !support::fast_road(support::FastRoad::kDirectFamily)) {
    values::ValueStreamBox elements = values::iterate_stream(*form);
    return evaluate_generally(*elements, *lambda, sink);
  }
  // On the heap: a batch may keep the sides until it runs their steps.
  auto sides = std::make_unique<DirectSides>(ctx, lam);

  // A range or a product of ranges, filtered or not, goes by its integers.
  const StreamForm* grid_form = &*form;
  std::optional<values::Lam> filter;
  if (const auto* filtered = std::get_if<StreamForm::Filter>(&form->node)) {
    grid_form = filtered->inner.get();
    filter = filtered->pred;
  }
  if (auto grid = IntegerGrid::of(*grid_form);
      grid && support::fast_road(support::FastRoad::kFamilyGrid)) {
    std::optional<DirectPredicate> predicate;
    if (filter) predicate = DirectPredicate::of(*filter, *grid);
    auto slots = integer_slots(*lam.pattern, lam.arity, grid->factors(), grid->tuples());
    if (slots && !filter && batch != nullptr &&
        batch_grid(*batch, *grid, *lambda, sides, *slots, sink))
      return {};
    if (slots && (!filter || predicate)) {
      auto outcome =
          evaluate_grid(std::move(*grid), std::move(predicate), *lambda, *sides, *slots, sink);
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      if (*outcome == Outcome::Done) return {};
      sink.restart();  // a predicate to be evaluated generally: the stream does it
    }
  }
  const auto* tensor = std::get_if<StreamForm::FromTensor>(&form->node);
  // Only a category label's labels are known distinct; their producer reads a shared label set,
  // by whose prepared texts the instances are named, as a product's are by its sets'.
  if (tensor != nullptr && tensor->distinct && tensor->array.ndim() == 1 &&
      support::fast_road(support::FastRoad::kFamilyLabels)) {
    LabelProduct one;
    if (tensor->label_order != nullptr) {
      one.sets.push_back(static_cast<const model::CategoryLabelValues*>(tensor->label_order));
      one.sizes.push_back(tensor->array.len());
    }
    return evaluate_labels(tensor->array, tensor->label_order, &one, *lambda, lam, *sides, sink);
  }
  // A product's tuples are no label of a set a dictionary is keyed by.
  LabelProduct sets;
  if (auto tuples = product_of_labels(*form, sets);
      tuples && support::fast_road(support::FastRoad::kFamilyLabels))
    return evaluate_labels(*tuples, nullptr, &sets, *lambda, lam, *sides, sink);
  values::ValueStreamBox elements = values::iterate_stream(*form);
  return evaluate_stream(*elements, tensor != nullptr && tensor->distinct, *lambda, lam, *sides,
                         sink);
}

}  // namespace

std::optional<values::RecordSide> family_side_records(const FamilySide& side,
                                                      values::FunctionRepr::SumTerm& scratch) {
  if (const auto* record = std::get_if<values::FunctionRepr::SumTerm>(&side))
    return values::RecordSide{std::span(record, 1), true};
  if (const auto* sum = std::get_if<SumRecords>(&side)) return values::RecordSide{sum->records};
  return values::record_side(std::get<values::FunctionRepr>(side), scratch);
}

values::FunctionRepr family_side_function(FamilySide side) {
  if (const auto* record = std::get_if<values::FunctionRepr::SumTerm>(&side))
    return values::simple_term_function(*record);
  if (const auto* sum = std::get_if<SumRecords>(&side)) {
    values::FunctionRepr::Sum chain;
    chain.terms.reserve(sum->records.size() + 1);
    chain.terms.push_back(values::constant_sum_term(numbers::Number::integer(0)));
    chain.terms.insert(chain.terms.end(), sum->records.begin(), sum->records.end());
    return values::FunctionRepr::sum(std::move(chain));
  }
  return std::move(std::get<values::FunctionRepr>(side));
}

FamilySide family_side_of_records(values::RecordSide side) {
  if (side.lone) return side.records.front();
  return SumRecords{side.records};
}

FamilySide copy_family_side(const FamilySide& side) {
  if (const auto* function = std::get_if<values::FunctionRepr>(&side)) return function->clone();
  if (const auto* sum = std::get_if<SumRecords>(&side)) return *sum;
  return std::get<values::FunctionRepr::SumTerm>(side);
}

const values::FunctionRepr::SumTerm& RecordSideRun::zero_record() {
  static const values::FunctionRepr::SumTerm zero =
      values::constant_sum_term(numbers::Number::integer(0));
  return zero;
}

values::EvalResult<void> FamilyInstanceSink::add_record_side_run(const FamilyElement& first,
                                                                 std::size_t count,
                                                                 RecordSideRun left,
                                                                 RecordSideRun right) {
  std::vector<std::int64_t> integers(first.integers.begin(), first.integers.end());
  FamilyElement element = first;
  element.integers = integers;
  for (std::size_t t = 0; t < count; ++t, ++integers.back())
    if (auto added = add_record_sides(element, left.at(t), right.at(t)); !added) return added;
  return {};
}

values::EvalResult<void> FamilyInstanceSink::add_record_run(
    const FamilyElement& first, std::span<const values::FunctionRepr::SumTerm> left,
    std::span<const values::FunctionRepr::SumTerm> right) {
  std::vector<std::int64_t> integers(first.integers.begin(), first.integers.end());
  FamilyElement element = first;
  element.integers = integers;
  for (std::size_t t = 0; t < left.size(); ++t, ++integers.back())
    if (auto added = add_records(element, left[t], right[t]); !added) return added;
  return {};
}

values::EvalResult<void> FamilyInstanceSink::add_label_record_run(
    const FamilyElement& first, std::span<const values::FunctionRepr::SumTerm> left,
    std::span<const values::FunctionRepr::SumTerm> right) {
  std::vector<std::size_t> positions(first.label_positions.begin(), first.label_positions.end());
  FamilyElement element = first;
  element.label_positions = positions;
  for (std::size_t t = 0; t < left.size(); ++t, ++positions.back())
    if (auto added = add_records(element, left[t], right[t]); !added) return added;
  return {};
}

EvalResult<void> evaluate_comparison_family(const SharedNameResolver& resolver,
                                            const CheckedExpr& domain, const CheckedExpr& body,
                                            FamilyInstanceSink& sink, FamilyDomainMemo* domains,
                                            FamilyBodyMemo* bodies, FamilyBatch* batch) {
  return ast::run_guarded(
      [&] { return evaluate_family(resolver, domain, body, sink, domains, bodies, batch); });
}

const StreamForm* FamilyDomainMemo::find(const CheckedExpr& domain) const {
  if (domain_ == nullptr || support::general_road_only()) return nullptr;
  if (domain_ != &domain && !(*domain_ == domain)) return nullptr;
  support::count_fast_road(support::FastRoad::kFamilyDomainMemo);
  return &*form_;
}

void FamilyDomainMemo::keep(const CheckedExpr& domain, const StreamForm& form) {
  // Only integers: a form holding lambdas (a filter's, a map's) holds the spans of its own
  // expression, which another family's failures must not show.
  const auto integers = [](const StreamForm& f) {
    return std::holds_alternative<StreamForm::Range>(f.node);
  };
  const auto* product = std::get_if<StreamForm::Product>(&form.node);
  if (!integers(form) &&
      !(product != nullptr && std::ranges::all_of(product->components, integers))) {
    domain_ = nullptr;
    form_.reset();
    return;
  }
  domain_ = &domain;
  form_ = form;
}

}  // namespace bq::evaluation
