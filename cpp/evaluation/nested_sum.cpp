#include "evaluation/nested_sum.h"

#include <algorithm>
#include <limits>

#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_node.h"
#include "compiler_ir/ir_operands.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/fused_fold.h"
#include "numbers/number_arithmetic.h"
#include "support/fast_roads.h"
#include "typing/evidence/stream_dicts.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"
#include "values/integer_runs.h"
#include "values/simple_term_arithmetic.h"
#include "values/sum_chain.h"
#include "values/value_streams.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using values::FunctionRepr;
namespace operands = compiler_ir::operands;

// A range is one run; a collection of more runs than this is left to the fused fold.
constexpr std::size_t kMostRuns = 16;
// The most records a block of elements holds (a long sum takes fewer elements at once).
constexpr std::size_t kMostBlockRecords = 8192;
// The most records an evaluation makes room for ahead (a filter may keep few of its terms).
constexpr std::size_t kMostReserved = std::size_t{1} << 24;
// A filtered collection is read element by element; one of more runs than this is left to the
// fused fold.
constexpr std::size_t kMostFilteredRuns = 4096;

// The integer runs of a stream read element by element (a filtered one): nothing when an
// element is no integer or fails, or there are too many runs.
std::optional<std::vector<std::pair<std::int64_t, std::size_t>>> runs_of_elements(
    values::ValueStream& elements) {
  std::vector<std::pair<std::int64_t, std::size_t>> taken;
  while (std::optional<Value> element = elements.next()) {
    support::poll_interrupt();
    std::int64_t integer = 0;
    if (!integer_of_value(&*element, integer)) return std::nullopt;
    if (!taken.empty() && integer > taken.back().first &&
        static_cast<std::uint64_t>(integer) - static_cast<std::uint64_t>(taken.back().first) ==
            taken.back().second) {
      ++taken.back().second;
      continue;
    }
    if (taken.size() == kMostFilteredRuns) return std::nullopt;
    taken.emplace_back(integer, 1);
  }
  return taken;
}

// The runs of a collection's value read as the dictionary makes it a stream.
std::optional<std::vector<std::pair<std::int64_t, std::size_t>>> collection_runs(
    EvalResult<Value> collection, const ast::ToStreamDict& dict) {
  if (!collection || collection->is<values::Neutral>()) return std::nullopt;
  auto form = values::coerce_value_to_type(dict, std::move(*collection));
  if (!form) return std::nullopt;
  auto elements = values::stream_iter(*form);
  if (!elements) return std::nullopt;
  values::IntegerRuns* runs = values::integer_runs(**elements);
  if (runs == nullptr) return runs_of_elements(**elements);
  std::vector<std::pair<std::int64_t, std::size_t>> taken;
  while (true) {
    std::int64_t first = 0;
    const std::size_t count =
        runs->next_integer_run(std::numeric_limits<std::size_t>::max() / 2, first);
    if (count == 0) break;
    if (taken.size() == kMostRuns) return std::nullopt;
    taken.emplace_back(first, count);
  }
  return taken;
}

bool all_kept(std::span<const char> kept) { return std::ranges::find(kept, char{0}) == kept.end(); }

}  // namespace

std::unique_ptr<NestedSum> NestedSum::of(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                         compiler_ir::OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const compiler_ir::IrNode& n = m.node(node);
  // A sum with a term after it: the fold's chain with that term appended, as adding a term to
  // a sum makes it; a term before it starts the chain; a term subtracted after it is appended
  // negated, which converts as the difference's tree.
  if (n.kind == IrKind::OverloadedBinaryNumericScalar ||
      (n.kind == IrKind::OverloadedBinaryNumeric && is_scalar_binary(m, n))) {
    using Binary = operands::OverloadedBinaryNumeric;
    const ast::BinaryNumericOp op = Binary::op(n);
    if (op != ast::BinaryNumericOp::Add && op != ast::BinaryNumericOp::Sub) return nullptr;
    const bool negated = op == ast::BinaryNumericOp::Sub;
    std::unique_ptr<NestedSum> sum =
        of_fold(ctx, Binary::lhs(n), compiler_ir::child_occurrence(m, occurrence, 0), env);
    if (sum) {
      sum->addend_ = std::make_unique<Addend>(ctx, Binary::rhs(n), false, negated);
    } else if (!negated) {
      sum = of_fold(ctx, Binary::rhs(n), compiler_ir::child_occurrence(m, occurrence, 1), env);
      if (sum) sum->addend_ = std::make_unique<Addend>(ctx, Binary::lhs(n), true, false);
    }
    return sum;
  }
  return of_fold(ctx, node, occurrence, env);
}

std::unique_ptr<NestedSum> NestedSum::of_fold(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                              compiler_ir::OccurrenceId occurrence,
                                              const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const compiler_ir::IrNode& n = m.node(node);
  if (n.kind != IrKind::OverloadedNumericFold) return nullptr;
  const std::optional<FusedFold> parts = fused_fold_of(m, n, occurrence);
  if (!parts || parts->op != ast::OverloadedFoldOp::Sum || !binds_one_variable(parts->body))
    return nullptr;
  std::unique_ptr<SumFilter> filter;
  std::optional<std::vector<std::pair<std::int64_t, std::size_t>>> runs;
  // Without bound variables the collection is the same for every element: free names keep
  // their value for the whole evaluation.
  if (m.free_binder_depth(parts->collection) == 0) {
    runs = collection_runs(eval_child(ctx, parts->collection, parts->map_at, 1, env),
                           *parts->over_stream->set_dict);
  } else {
    // A filter whose predicate reads the elements around the sum, over such a collection.
    compiler_ir::NodeId filtered = parts->collection;
    compiler_ir::OccurrenceId filter_at = compiler_ir::child_occurrence(m, parts->map_at, 1);
    // A stream taken as a stream (`bq.filter` read as the sum's collection) is itself.
    if (const compiler_ir::IrNode& s = m.node(filtered); s.kind == IrKind::ToStream) {
      const auto* as = ast::dictionary_record<ast::ToStreamDict>(
          m.side_tables().to_stream_dicts.at(operands::ToStream::dictionary(s)));
      if (as == nullptr || !std::holds_alternative<ast::ToStreamDict::Stream>(as->node))
        return nullptr;
      filtered = operands::ToStream::operand(s);
      filter_at = compiler_ir::child_occurrence(m, filter_at, 0);
    }
    const compiler_ir::IrNode& c = m.node(filtered);
    if (c.kind != IrKind::Filter) return nullptr;
    const compiler_ir::NodeId predicate = operands::Filter::predicate(c);
    const compiler_ir::NodeId inner = operands::Filter::operand(c);
    const auto* dict = ast::dictionary_record<typing::FilterDict>(
        m.side_tables().filter_dicts.at(operands::Filter::dictionary(c)));
    if (dict == nullptr || m.node(predicate).kind != IrKind::Lam || m.free_binder_depth(inner) != 0)
      return nullptr;
    filter = SumFilter::of(
        ctx, lambda_body(m, predicate, compiler_ir::child_occurrence(m, filter_at, 0)));
    if (!filter) return nullptr;
    runs = collection_runs(eval_child(ctx, inner, filter_at, 1, env), dict->domain_to_stream);
  }
  if (!runs || runs->empty() || !support::fast_road(support::FastRoad::kNestedSum)) return nullptr;
  auto sum = std::unique_ptr<NestedSum>(new NestedSum(ctx, parts->body, std::move(*runs)));
  sum->filter_ = std::move(filter);
  return sum;
}

NestedSum::NestedSum(const EvalContextRef& ctx, const LambdaBody& body,
                     std::vector<std::pair<std::int64_t, std::size_t>> runs)
    : ctx_(ctx),
      body_(body),
      runs_(std::move(runs)),
      direct_(ctx),
      frame_(std::make_shared<EvalFrame>(EvalFrame{{values::integer_value(0)}, nullptr})),
      frame_env_(frame_),
      lone_(values::constant_sum_term(numbers::Number::integer(0))) {
  for (const auto& run : runs_) {
    terms_ = std::min(terms_ + run.second, kMostBlockRecords + 1);
    reserved_ = std::min(reserved_ + run.second, kMostReserved);
  }
  ++reserved_;
}

bool NestedSum::addend_record(const EvalEnv& env, FunctionRepr::SumTerm& out) {
  if (!addend_->direct.eval_simple(addend_->node, env, out)) return false;
  return !addend_->negated || values::negate_simple_term(out);
}

bool NestedSum::addend_block(const EvalEnv& env, std::uint64_t slot, std::int64_t first,
                             std::size_t count) {
  addend_->block.clear();
  const bool ran =
      addend_->thread_plan
          ? addend_->thread_plan->run_block_in_slot(env, slot, first, count, addend_->block)
          : addend_->direct.eval_block_in_slot(addend_->node, env, slot, first, count,
                                               addend_->block);
  if (!ran) return false;
  if (addend_->negated)
    for (FunctionRepr::SumTerm& term : addend_->block)
      if (!values::negate_simple_term(term)) return false;
  return true;
}

std::optional<values::RecordSide> NestedSum::eval(const EvalEnv& env) {
  if (gave_up_) return std::nullopt;
  records_.clear();
  // Room for every term (and the one after) at once: a lone long sum would otherwise grow its
  // buffer by copies.
  if (records_.capacity() < reserved_) {
    records_.reserve(reserved_);
    support::advise_huge_pages(records_.data(),
                               records_.capacity() * sizeof(FunctionRepr::SumTerm));
  }
  frame_->parent = env;
  frame_->shared_values.reset();
  const bool filled = fill(env);
  frame_->parent.reset();
  if (!filled) return std::nullopt;
  if (records_.empty()) {
    // No term kept: the fold's starting 0, with the added term as adding it to 0 makes it.
    lone_ = values::constant_sum_term(numbers::Number::integer(0));
    if (!addend_) return values::RecordSide{std::span(&lone_, 1), true};
    FunctionRepr::SumTerm added = lone_;
    if (!addend_->direct.eval_simple(addend_->node, env, added)) return std::nullopt;
    if (added.shape == FunctionRepr::SumTerm::Shape::Constant) {
      // Two numbers fold, in the order written.
      const numbers::Number zero = numbers::Number::integer(0);
      const ast::BinaryNumericOp op =
          addend_->negated ? ast::BinaryNumericOp::Sub : ast::BinaryNumericOp::Add;
      if (std::optional<numbers::Number> folded =
              addend_->before ? numbers::number_binary_op(op, added.number, zero)
                              : numbers::number_binary_op(op, zero, added.number)) {
        lone_ = values::constant_sum_term(*folded);
        return values::RecordSide{std::span(&lone_, 1), true};
      }
    }
    // 0 and the term (0 - the term: its negation) as a chain from 0.
    if (addend_->negated && !values::negate_simple_term(added)) return std::nullopt;
    records_.push_back(added);
    return values::RecordSide{records_, false};
  }
  if (records_.front().shape == FunctionRepr::SumTerm::Shape::Constant) {
    gave_up_ = true;  // sums of numbers are rare: the fused fold takes them from now on
    return std::nullopt;
  }
  if (addend_) {
    FunctionRepr::SumTerm added = lone_;
    if (!addend_record(env, added)) return std::nullopt;
    if (addend_->before)
      records_.insert(records_.begin(), added);
    else
      records_.push_back(added);
  }
  return values::RecordSide{records_, false};
}

// The terms a block at a time, as the fused fold takes a range once its sum is a chain; a block
// the steps cannot give as one goes term by term, and a term they give up on ends the sum's
// direct evaluation for good. A filter decides each block's terms first.
bool NestedSum::fill(const EvalEnv& env) {
  for (const auto& [first, count] : runs_) {
    for (std::size_t done = 0; done < count;) {
      support::poll_interrupt();
      const std::size_t n = std::min(DirectTermEvaluator::kMaxBlockTerms, count - done);
      const auto start = first + static_cast<std::int64_t>(done);
      done += n;
      if (filter_) {
        if (!filter_->keeps_run(env, start, n, kept_)) {
          gave_up_ = true;
          return false;
        }
      } else {
        kept_.assign(n, 1);
      }
      if (!fill_kept(start, n)) return false;
    }
  }
  return true;
}

bool NestedSum::fill_kept(std::int64_t start, std::size_t n) {
  const bool every = all_kept(kept_);
  if (every && direct_.eval_block(body_.body, frame_env_, start, n, records_)) return true;
  if (!every && std::ranges::find(kept_, char{1}) == kept_.end()) return true;
  scratch_.clear();
  if (!every && direct_.eval_block(body_.body, frame_env_, start, n, scratch_)) {
    for (std::size_t k = 0; k < n; ++k)
      if (kept_[k] != 0) records_.push_back(scratch_[k]);
    return true;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (kept_[k] == 0) continue;
    values::assign_integer_value(frame_->values.front(), start + static_cast<std::int64_t>(k));
    FunctionRepr::SumTerm term = values::var_sum_term(0);
    if (!direct_.eval_simple(body_.body, frame_env_, term)) {
      gave_up_ = true;
      return false;
    }
    records_.push_back(term);
  }
  return true;
}

std::size_t NestedSum::block_elements() const {
  return std::clamp<std::size_t>(kMostBlockRecords / terms_, 1,
                                 DirectTermEvaluator::kMaxBlockTerms);
}

std::optional<NestedSum::Block> NestedSum::eval_block(const EvalEnv& env, std::uint64_t slot,
                                                      std::int64_t first, std::size_t count) {
  if (gave_up_ || count == 0 || terms_ > kMostBlockRecords || count > block_elements())
    return std::nullopt;
  by_term_.clear();
  kept_by_term_.clear();
  frame_->parent = env;
  frame_->shared_values.reset();
  bool ran = true;
  // The sum's frame is the innermost one of its body: the block's slot is one frame out.
  for (const auto& [start, n] : runs_) {
    for (std::size_t k = 0; ran && k < n; ++k) {
      const std::int64_t integer = start + static_cast<std::int64_t>(k);
      values::assign_integer_value(frame_->values.front(), integer);
      ran = thread_plan_
                ? thread_plan_->run_block_at(frame_env_, 1, slot, first, count, by_term_)
                : direct_.eval_block_at(body_.body, frame_env_, 1, slot, first, count, by_term_);
      if (ran && filter_) {
        ran = filter_->keeps_block_at(env, integer, slot, first, count, kept_);
        kept_by_term_.insert(kept_by_term_.end(), kept_.begin(), kept_.end());
      }
    }
  }
  frame_->parent.reset();
  if (ran && addend_) ran = addend_block(env, slot, first, count);
  if (!ran) return std::nullopt;
  const std::size_t added = addend_ ? 1 : 0;
  const std::size_t ahead = addend_ && addend_->before ? 1 : 0;  // records before the sum's
  if (filter_) {
    records_.clear();
    starts_.assign(1, 0);
    for (std::size_t t = 0; t < count; ++t) {
      if (ahead != 0) records_.push_back(addend_->block[t]);
      const std::size_t from = starts_.back() + ahead;
      for (std::size_t j = 0; j < terms_; ++j)
        if (kept_by_term_[j * count + t] != 0) records_.push_back(by_term_[j * count + t]);
      // An element with no term kept, beside a term added, is its own evaluation's to decide.
      if (records_.size() == from && added != 0) return std::nullopt;
      if (records_.size() > from && records_[from].shape == FunctionRepr::SumTerm::Shape::Constant)
        return std::nullopt;
      if (added != 0 && ahead == 0) records_.push_back(addend_->block[t]);
      starts_.push_back(records_.size());
    }
    return Block{records_, 0, starts_};
  }
  for (std::size_t t = 0; t < count; ++t)
    if (by_term_[t].shape == FunctionRepr::SumTerm::Shape::Constant) return std::nullopt;
  const std::size_t per = terms_ + added;
  records_.resize(per * count, values::var_sum_term(0));
  for (std::size_t j = 0; j < terms_; ++j) {
    const FunctionRepr::SumTerm* term = by_term_.data() + j * count;
    for (std::size_t t = 0; t < count; ++t) records_[t * per + ahead + j] = term[t];
  }
  if (added != 0) {
    const std::size_t at = ahead != 0 ? 0 : terms_;
    for (std::size_t t = 0; t < count; ++t) records_[t * per + at] = addend_->block[t];
  }
  return Block{records_, per, {}};
}

std::unique_ptr<NestedSum> NestedSum::copy_for_thread() const {
  if (gave_up_ || block_elements() < 2) return nullptr;
  std::unique_ptr<DirectTermPlan> plan = direct_.plan_for_thread(body_.body);
  if (!plan) return nullptr;
  auto copy = std::unique_ptr<NestedSum>(new NestedSum(ctx_, body_, runs_));
  copy->thread_plan_ = std::move(plan);
  if (filter_ && !(copy->filter_ = filter_->copy_for_thread())) return nullptr;
  if (addend_) {
    copy->addend_ =
        std::make_unique<Addend>(ctx_, addend_->node, addend_->before, addend_->negated);
    copy->addend_->thread_plan = addend_->direct.plan_for_thread(addend_->node);
    if (!copy->addend_->thread_plan) return nullptr;
  }
  return copy;
}

}  // namespace bq::evaluation::detail
