// sum, prod, min and max of a lambda mapped over a collection of scalars, folded element by
// element: the lambda's body is evaluated per element in a frame of its own, without making
// the lambda value or the mapped stream. A sum evaluates its bodies directly into functions
// where it can (direct_terms.h) and reuses the frame while no value made by a body holds it.
#include <algorithm>
#include <memory>
#include <utility>

#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "evaluation/direct_terms.h"
#include "evaluation/element_records.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/fused_fold.h"
#include "evaluation/ir_lambda.h"
#include "evaluation/listed_labels.h"
#include "evaluation/record_sum_plan.h"
#include "evaluation/spine_term_records.h"
#include "evaluation/sum_filter.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/huge_pages.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/stream_dicts.h"
#include "values/function_arith.h"
#include "values/integer_runs.h"
#include "values/pattern_binding.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"
#include "values/value_folds.h"
#include "values/value_map_roll.h"
#include "values/value_streams.h"
#include "support/interrupt.h"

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

// One body's function, evaluated in `frame`: directly while that works, else generally. After
// a body the direct evaluation gave up on, the rest are evaluated generally at once.
EvalResult<DirectTerm> body_function(const EvalContextRef& ctx, const LambdaBody& body,
                                     const EvalEnv& frame,
                                     std::optional<DirectTermEvaluator>& direct) {
  if (direct) {
    if (auto term = direct->eval(body.body, body.body_occurrence, frame)) return std::move(*term);
    direct.reset();
  }
  EvalResult<Value> v = eval_ir_node(ctx, body.body, body.body_occurrence, frame);
  if (!v) return std::unexpected(std::move(v.error()));
  auto f = values::value_into_arithmetic_function(std::move(*v));
  if (!f) return std::unexpected(std::move(f.error()));
  return DirectTerm(std::move(*f));
}

// A block of bodies' records appended to the chain `terms` when add_term_records would take
// each; false, with the chain as it was, otherwise.
// Once the body's records are not taken, its single term's blocks alone are read
// (`records_taken` false).
bool add_record_block(DirectTermEvaluator& direct, NodeId body, const EvalEnv& env,
                      std::int64_t first, std::size_t count, std::vector<values::SumTerm>& terms,
                      bool& records_taken) {
  if (!records_taken) return direct.eval_block(body, env, first, count, terms);
  const std::size_t base = terms.size();
  TermRecordBlock block;
  if (!direct.eval_record_block_at(body, env, 0, 0, first, count, terms, block)) return false;
  if (block.exact || block.spliced) return true;
  terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(base), terms.end());
  records_taken = false;
  return false;
}

// An element read of an array of records that no element changes (`w[i]` with `w = x + y`,
// `(x - y)[i]`), found at its first use: the element's records stand for its function where
// they are its Add chain, or where they convert alike wherever they stand in the sum's chain
// (a difference in which no variable repeats), as add_term_records takes them.
class ElementTerms {
 public:
  ElementTerms(const EvalContextRef& ctx, const LambdaBody& body) : ctx_(ctx), body_(body) {}

  // The element's records added to `sum`; false, adding nothing, when they cannot stand for it.
  bool add(values::FunctionRepr& sum, const EvalEnv& env) {
    ElementRecords* read = reader();
    if (read == nullptr) return false;
    const std::optional<values::RecordSide> side = read->read(env);
    if (!side) return false;
    TermRecords term;
    term.records = side->records;
    term.exact = side->lone || read->records_are_chains();
    term.spliced = term.exact || records_distinct(side->records);
    return add_term_records(sum, term);
  }

  // The records of the block's elements (the slot holding first, first + 1, ...) appended to
  // the chain `terms`; false, with the chain as it was, when they are not read as a block or
  // some element's cannot stand for it.
  bool add_block(std::vector<values::SumTerm>& terms, const EvalEnv& env, std::int64_t first,
                 std::size_t count) {
    ElementRecords* read = reader();
    if (read == nullptr || count > read->block_elements()) return false;
    const std::size_t base = terms.size();
    std::size_t width = 0;
    if (!read->read_block_at(env, 0, 0, first, count, terms, width)) return false;
    if (width == 1 || read->records_are_chains()) return true;
    for (std::size_t t = 0; t < count; ++t) {
      if (records_distinct(std::span(terms).subspan(base + t * width, width))) continue;
      terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(base), terms.end());
      return false;
    }
    return true;
  }

 private:
  ElementRecords* reader() {
    if (!sought_) {
      sought_ = true;
      read_ = ElementRecords::of(ctx_, body_.body, body_.body_occurrence);
    }
    return read_.get();
  }

  const EvalContextRef& ctx_;
  const LambdaBody& body_;
  bool sought_ = false;
  std::unique_ptr<ElementRecords> read_;
};

// Room for the terms still to come when the sum first becomes a chain: as many per element
// still to come (as the stream tells) as the first element brought (more than one when the
// body is itself a sum), within reason: a stream may overstate, and room not yet written costs
// address space only. A little more is kept, so that a few terms added in front of the sum
// later (a short sum plus this one) fit without moving it.
void reserve_terms(values::FunctionRepr& sum, containers::SizeHint rest) {
  constexpr std::uint64_t kMaxReserved = std::uint64_t{1} << 24;
  auto& terms = std::get<values::FunctionRepr::Sum>(sum.node()).terms;
  // The chain so far: the starting 0, or a constant the first bodies folded into, and the
  // terms of the body that made it a chain.
  const std::uint64_t per_element = std::max<std::uint64_t>(1, terms.size() - 1);
  const std::uint64_t more =
      rest.lower > kMaxReserved / per_element ? kMaxReserved : rest.lower * per_element;
  const std::uint64_t wanted = terms.size() + more + more / 64;
  if (wanted <= terms.capacity()) return;
  terms.reserve(wanted);
  support::advise_huge_pages(terms.data() + terms.size(),
                             (terms.capacity() - terms.size()) * sizeof(values::SumTerm));
}

// The integers of a range that a filter keeps, as runs of kept ones: the filter decides a block
// of the range at a time (sum_filter.h). A block it cannot decide (a failure, a value that is
// no truth value) ends the runs with `failed()` set: the caller then sums the filtered stream
// generally, which gives the exact result or error (evaluation is free of side effects).
class KeptRuns final : public values::IntegerRuns {
 public:
  KeptRuns(values::IntegerRuns& range, SumFilter& filter, EvalEnv env)
      : range_(range), filter_(filter), env_(std::move(env)) {}

  std::size_t next_integer_run(std::size_t max, std::int64_t& first) override {
    while (true) {
      while (at_ < kept_.size() && kept_[at_] == 0) ++at_;
      if (at_ < kept_.size()) {
        std::size_t end = at_ + 1;
        while (end < kept_.size() && kept_[end] != 0 && end - at_ < max) ++end;
        first = start_ + static_cast<std::int64_t>(at_);
        const std::size_t n = end - at_;
        at_ = end;
        return n;
      }
      support::poll_interrupt();  // a filter may pass over many blocks it keeps nothing of
      const std::size_t n = range_.next_integer_run(DirectTermEvaluator::kMaxBlockTerms, start_);
      at_ = 0;
      kept_.clear();
      if (n == 0) return 0;
      if (!filter_.keeps_run(env_, start_, n, kept_)) {
        failed_ = true;
        kept_.clear();
        return 0;
      }
    }
  }
  bool failed() const { return failed_; }

 private:
  values::IntegerRuns& range_;
  SumFilter& filter_;
  EvalEnv env_;
  std::int64_t start_ = 0;  // the first integer of the block decided
  std::vector<char> kept_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The sum from the integer 0, each body's function added as it comes (as the general fold
// adds them), so the result is the same function, term for term, but where a body's records
// stand for its tree (add_term_records), which converts the same. `kept` gives the elements'
// integers in place of the stream (the integers of a range a filter keeps); `tensor`, when
// given, is the array whose elements the stream gives: a category label's labels are then taken
// from it by position, a block at a time where the body's steps read entries keyed by the label
// at its position (DirectTermPlan::run_label_block), else one at a time with their position
// told (DirectTermPlan::set_label).
EvalResult<values::FunctionRepr> sum_bodies(
    const EvalContextRef& ctx, const LambdaBody& body, const EvalEnv& env,
    values::ValueStream& elements, values::IntegerRuns* kept = nullptr,
    const values::StreamForm::FromTensor* tensor = nullptr) {
  values::FunctionRepr sum = values::FunctionRepr::constant(numbers::Number::integer(0));
  const bool one_slot = binds_one_variable(body);
  bool reserved = false;
  std::optional<DirectTermEvaluator> direct;
  std::optional<ElementTerms> element;
  if (direct_terms_enabled()) {
    direct.emplace(ctx);
    element.emplace(ctx, body);
  }
  std::shared_ptr<EvalFrame> frame;
  EvalEnv frame_env;  // the same frame, as the bodies read it
  values::SumTerm simple = values::var_sum_term(0);
  bool records_taken = true;  // whether the body's records may stand for its functions
  // A range is taken a run of integers at a time; a run whose terms the direct evaluation
  // cannot give as a block is summed one integer at a time, from `run_next` on.
  values::IntegerRuns* runs =
      kept != nullptr ? kept : (one_slot ? values::integer_runs(elements) : nullptr);
  std::int64_t run_next = 0;
  std::size_t run_left = 0;
  const values::StreamForm::FromTensor* labels = one_slot && runs == nullptr && tensor != nullptr &&
                                                         tensor->label_order != nullptr &&
                                                         tensor->array.shape().size() == 1
                                                     ? tensor
                                                     : nullptr;
  const std::size_t label_count = labels != nullptr ? labels->array.len() : 0;
  std::size_t label_next = 0;  // the position of the next label
  while (true) {
    support::poll_interrupt();
    // A frame that a value of an earlier body still holds (a lambda, a lazy container) stays
    // as it is; the next body gets a fresh one.
    if (!frame || frame.use_count() > 2) {
      frame = std::make_shared<EvalFrame>(EvalFrame{{}, env});
      frame_env = frame;
    } else {
      frame->shared_values.reset();  // kept for the element before
    }
    if (one_slot) {
      // The element goes straight into the frame's slot (a range overwrites its number).
      if (frame->values.size() != 1) {
        frame->values.clear();
        frame->values.push_back(values::integer_value(0));
      }
      Value& slot = frame->values.front();
      if (runs != nullptr) {
        if (run_left == 0) {
          // A block once the sum is a chain; its first term alone, which makes it one.
          const bool chain = sum.kind() == values::FunctionRepr::Kind::Sum;
          run_left = runs->next_integer_run(
              chain && direct ? DirectTermEvaluator::kMaxBlockTerms : 1, run_next);
          if (run_left == 0) break;
          if (chain && direct) {
            auto& terms = std::get<values::FunctionRepr::Sum>(sum.node()).terms;
            if (add_record_block(*direct, body.body, frame_env, run_next, run_left, terms,
                                 records_taken) ||
                element->add_block(terms, frame_env, run_next, run_left)) {
              run_left = 0;
              continue;
            }
          }
        }
        values::assign_integer_value(slot, run_next++);
        --run_left;
      } else if (labels != nullptr) {
        if (run_left == 0) {
          // As a range's integers: a block once the sum is a chain.
          const bool chain = sum.kind() == values::FunctionRepr::Kind::Sum;
          run_left = std::min<std::size_t>(
              label_count - label_next, chain && direct ? DirectTermEvaluator::kMaxBlockTerms : 1);
          if (run_left == 0) break;
          if (chain && direct &&
              direct->eval_label_block(body.body, frame_env, labels->label_order, label_next,
                                       run_left,
                                       std::get<values::FunctionRepr::Sum>(sum.node()).terms)) {
            label_next += run_left;
            run_left = 0;
            continue;
          }
        }
        const std::size_t at = label_next++;
        --run_left;
        slot = labels->array.at(std::span(&at, 1));
        if (slot.is<values::Error>())
          return std::unexpected(values::clone_eval_error(*slot.as<values::Error>().error));
        if (direct) direct->set_label(labels->label_order, at);
      } else {
        if (!elements.next_into(slot)) break;
        if (slot.is<values::Error>())
          return std::unexpected(values::clone_eval_error(*slot.as<values::Error>().error));
      }
    } else {
      std::optional<Value> element = elements.next();
      if (!element) break;
      if (element->is<values::Error>())
        return std::unexpected(values::clone_eval_error(*element->as<values::Error>().error));
      auto slots = values::bind_value_to_pattern(std::move(*element), body.arity, *body.pattern);
      if (!slots) return std::unexpected(std::move(slots.error()));
      frame->values = std::move(*slots);
    }
    TermRecords records;
    if (direct && direct->eval_simple(body.body, frame_env, simple)) {
      values::function_add_simple_to(sum, simple);
    } else if (!(direct && records_taken && direct->eval_records(body.body, frame_env, records) &&
                 (records_taken = add_term_records(sum, records))) &&
               !(element && element->add(sum, frame_env))) {
      EvalResult<DirectTerm> term = body_function(ctx, body, frame_env, direct);
      if (!term) return std::unexpected(std::move(term.error()));
      if (auto* record = std::get_if<values::SumTerm>(&*term))
        values::function_add_simple_to(sum, *record);
      else
        values::function_add_to(sum, std::move(std::get<values::FunctionRepr>(*term)));
    }
    if (!reserved && sum.kind() == values::FunctionRepr::Kind::Sum) {
      reserved = true;
      reserve_terms(sum, elements.size_hint());
    }
  }
  return sum;
}

// A sum over a range filtered by a lambda of the evaluation (`bq.filter(lambda j: w[j] > 0.5,
// n)`), its predicate decided a block at a time and the kept integers summed as a range's;
// nothing when the collection is of another form or the predicate cannot be decided that way
// (the filtered stream is then summed generally).
std::optional<EvalResult<values::FunctionRepr>> sum_filtered_range(const EvalContextRef& ctx,
                                                                   const LambdaBody& body,
                                                                   const EvalEnv& env,
                                                                   const values::StreamForm& form) {
  const auto* filtered = std::get_if<values::StreamForm::Filter>(&form.node);
  if (filtered == nullptr || !direct_terms_enabled() || !binds_one_variable(body))
    return std::nullopt;
  const auto* predicate = dynamic_cast<const IrLambda*>(filtered->pred.fn.get());
  if (predicate == nullptr) return std::nullopt;
  std::unique_ptr<SumFilter> filter = SumFilter::of(predicate->context(), predicate->body());
  if (!filter) return std::nullopt;
  auto inner = values::stream_iter(*filtered->inner);
  if (!inner) return std::nullopt;
  values::IntegerRuns* range = values::integer_runs(**inner);
  if (range == nullptr) return std::nullopt;
  KeptRuns kept(*range, *filter, predicate->env());
  auto sum = sum_bodies(ctx, body, env, **inner, &kept);
  if (kept.failed()) return std::nullopt;
  return sum;
}

}  // namespace

bool binds_one_variable(const LambdaBody& body) {
  const auto* var = std::get_if<typing::PatternDict::WriteTo>(&body.pattern->node);
  return var != nullptr && body.arity == 1 && var->var_offset == 0;
}

std::optional<FusedFold> fused_fold_of(const compiler_ir::IrModule& m, const IrNode& n,
                                       OccurrenceId occurrence) {
  using Fold = compiler_ir::operands::OverloadedNumericFold;
  using Map = compiler_ir::operands::Map;
  FusedFold out;
  out.map = Fold::operand(n);
  const IrNode& map = m.node(out.map);
  if (map.kind != IrKind::Map || m.node(Map::func(map)).kind != IrKind::Lam) return std::nullopt;
  const auto& tables = m.side_tables();
  out.fold = ast::dictionary_record<typing::NumericFoldDict>(
      tables.numeric_fold_dicts.at(Fold::dictionary(n)));
  out.functor =
      ast::dictionary_record<typing::FunctorDict>(tables.map_dicts.at(Map::dictionary(map)));
  if (out.fold == nullptr || out.functor == nullptr ||
      !std::holds_alternative<typing::MonoidDict::Scalar>(out.fold->monoid_dict.node))
    return std::nullopt;
  out.over_stream = std::get_if<typing::FunctorDict::Stream>(&out.functor->node);
  if (out.over_stream == nullptr) return std::nullopt;
  out.op = Fold::op(n);
  out.map_at = compiler_ir::child_occurrence(m, occurrence, 0);
  out.collection = Map::arg(map);
  out.body = lambda_body(m, Map::func(map), compiler_ir::child_occurrence(m, out.map_at, 0));
  return out;
}

std::optional<EvalResult<Value>> eval_fused_fold(const EvalContextRef& ctx, const IrNode& n,
                                                 OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const std::optional<FusedFold> parts = fused_fold_of(m, n, occurrence);
  if (!parts || !support::fast_road(support::FastRoad::kFusedFold)) return std::nullopt;
  const auto op = parts->op;
  const OccurrenceId map_at = parts->map_at;
  // A failure of the map's own steps names the map, as it would unfused.
  auto map_failed = [&](values::EvalError error) -> EvalResult<Value> {
    error.push_item(compiler_ir::eval_expr_item(m, parts->map, map_at, FrameBindings(env)));
    return std::unexpected(std::move(error));
  };
  EvalResult<Value> collection = eval_child(ctx, parts->collection, map_at, 1, env);
  if (!collection) return map_failed(std::move(collection.error()));

  if (collection->is<values::Neutral>()) {
    EvalResult<Value> lambda =
        eval_child(ctx, compiler_ir::operands::Map::func(m.node(parts->map)), map_at, 0, env);
    if (!lambda) return map_failed(std::move(lambda.error()));
    EvalResult<Value> mapped =
        values::eval_map(*parts->functor, std::move(*lambda), std::move(*collection));
    if (!mapped) return map_failed(std::move(mapped.error()));
    return values::eval_op_monoid_reduce(*parts->fold, op, std::move(*mapped));
  }

  auto form = values::coerce_value_to_type(*parts->over_stream->set_dict, std::move(*collection));
  if (!form) return EvalResult<Value>(std::unexpected(std::move(form.error())));
  // Labels written as a Python list whose texts are also listed as keys: the sum meets each
  // entry keyed by them by its label's position.
  const IrNode* listed = &m.node(parts->collection);
  if (listed->kind == IrKind::ToStream) listed = &m.node(compiler_ir::operands::kFirst(*listed));
  if (listed->kind == IrKind::LiteralList && ctx->resolver) {
    const compiler_ir::LiteralListKey& list =
        m.side_tables().literal_lists.at(compiler_ir::operands::LiteralList::literals(*listed));
    mark_listed_label_order(*ctx->resolver, list, *form);
  }
  // Stopped by Ctrl-C, a collection of 10^6 labels dies on another thread (once the stream
  // over it is gone).
  const support::ReleaseInBackgroundOnUnwind abandoned(*form);
  auto elements = values::stream_iter(*form);
  if (!elements) return EvalResult<Value>(std::unexpected(std::move(elements.error())));
  const LambdaBody& body = parts->body;
  if (op == ast::OverloadedFoldOp::Sum) {
    std::optional<EvalResult<values::FunctionRepr>> filtered =
        sum_filtered_range(ctx, body, env, *form);
    auto sum = filtered ? std::move(*filtered)
                        : sum_bodies(ctx, body, env, **elements, nullptr,
                                     std::get_if<values::StreamForm::FromTensor>(&form->node));
    if (!sum) return EvalResult<Value>(std::unexpected(std::move(sum.error())));
    return EvalResult<Value>(values::function_value(std::move(*sum)));
  }
  MappedBodies bodies(std::move(*elements), ctx, body, env);
  auto folded = values::reduce_value_stream(op, bodies);
  if (!folded) return EvalResult<Value>(std::unexpected(std::move(folded.error())));
  return EvalResult<Value>(values::function_value(std::move(*folded)));
}

}  // namespace bq::evaluation::detail
