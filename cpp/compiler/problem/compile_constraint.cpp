#include "compiler/problem/compile_constraint.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "compiler/namespace/constraint/value_subscript.h"
#include "compiler/problem/array_comparison.h"
#include "compiler/problem/family_builder.h"
#include "compiler/problem/stream_comparison_sequence.h"
#include "evaluation/comparison_family.h"
#include "diagnostics/records/compiler_error.h"
#include "evaluation/entry_points.h"
#include "evaluation/family_batch.h"
#include "model/constraint_access.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "values/record_difference.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerErrorMessage;
using evaluation::FamilySide;
using values::EvalResult;
using values::FunctionRepr;
using values::Value;

values::ConstraintSense value_sense(model::ConstraintSense sense) {
  switch (sense) {
    case model::ConstraintSense::EQUAL:
      return values::ConstraintSense::Equal;
    case model::ConstraintSense::LESS_THAN_EQUAL:
      return values::ConstraintSense::LessThanEqual;
    case model::ConstraintSense::GREATER_THAN_EQUAL:
      break;
  }
  return values::ConstraintSense::GreaterThanEqual;
}

// The items of a stream value, each read as a function of decision variables.
EvalResult<std::vector<FunctionRepr>> stream_functions(Value value) {
  auto form = values::value_into_stream(std::move(value));
  if (!form) return std::unexpected(std::move(form.error()));
  values::ValueStreamBox stream = values::iterate_stream(*form);
  std::vector<FunctionRepr> functions;
  while (std::optional<Value> item = stream->next()) {
    support::poll_interrupt();
    auto function = values::value_into_arithmetic_function(std::move(*item));
    if (!function) return std::unexpected(std::move(function.error()));
    functions.push_back(std::move(*function));
  }
  return functions;
}

EvalResult<void> stream_vs_scalar(const evaluation::SharedNameResolver& resolver,
                                  const model::SimpleComparison& comparison, StreamSide stream_side,
                                  FamilyBuilder& builder) {
  const bool left_stream = stream_side == StreamSide::Left;
  std::optional<FunctionRepr> scalar;
  if (!left_stream) {
    auto f = evaluation::eval_as_function(resolver, *comparison.left());
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  auto value = evaluation::lower_and_evaluate(
      resolver, left_stream ? *comparison.left() : *comparison.right());
  if (!value) return std::unexpected(std::move(value.error()));
  auto elements = stream_functions(std::move(*value));
  if (!elements) return std::unexpected(std::move(elements.error()));
  if (left_stream) {
    auto f = evaluation::eval_as_function(resolver, *comparison.right());
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  StreamComparisonSequence sequence(stream_side, std::move(*scalar), std::move(*elements));
  while (auto instance = sequence.next()) {
    support::poll_interrupt();
    const std::int64_t position =
        std::get<SubscriptItem::Constant>(instance->subscript.front().value).value.as_integer();
    builder.integer_subscript(std::span(&position, 1));
    builder.add_sides(std::move(instance->left), std::move(instance->right));
  }
  return {};
}

EvalResult<void> single_instances(const evaluation::SharedNameResolver& resolver,
                                  const model::SimpleComparison& comparison, FamilyBuilder& builder,
                                  evaluation::FamilyBatch* batch, SideMemos* sides) {
  using Shape = model::ComparisonShape;
  return std::visit(
      [&](const auto& shape) -> EvalResult<void> {
        using S = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<S, Shape::Scalar>) {
          auto left = evaluation::eval_as_function(
              resolver, *comparison.left(),
              sides != nullptr ? &sides->left(*comparison.left()) : nullptr);
          if (!left) return std::unexpected(std::move(left.error()));
          auto right = evaluation::eval_as_function(
              resolver, *comparison.right(),
              sides != nullptr ? &sides->right(*comparison.right()) : nullptr);
          if (!right) return std::unexpected(std::move(right.error()));
          builder.empty_subscript();
          builder.add_sides(std::move(*left), std::move(*right));
          return {};
        } else if constexpr (std::is_same_v<S, Shape::StreamVsScalar>) {
          return stream_vs_scalar(resolver, comparison, StreamSide::Left, builder);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsStream>) {
          return stream_vs_scalar(resolver, comparison, StreamSide::Right, builder);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsTensorLike>) {
          return array_vs_scalar(resolver, comparison.right(), comparison.left(), false, builder);
        } else if constexpr (std::is_same_v<S, Shape::TensorLikeVsScalar>) {
          return array_vs_scalar(resolver, comparison.left(), comparison.right(), true, builder);
        } else if constexpr (std::is_same_v<S, Shape::SameTensorLike>) {
          return array_vs_array(resolver, comparison, builder, batch);
        } else {
          return std::unexpected(
              values::eval_error(CompilerErrorMessage{CompilerErrorMessage::Impossible{
                  "Dictionary constraints are not yet supported in OMMX compiler"}}));
        }
      },
      comparison.shape.node);
}

// The constraint's instances into the builder (a family's through `sink`, which writes to it),
// a short family's left to `batch` when one is given.
EvalResult<void> evaluate_instances(const evaluation::SharedNameResolver& resolver,
                                    const model::Constraint& constraint, FamilyBuilder& builder,
                                    FamilySink& sink, const ConstraintCompileShared& shared,
                                    evaluation::FamilyBatch* batch, SideMemos* sides) {
  if (const auto* single = std::get_if<model::SimpleComparison>(&constraint.body.node))
    return single_instances(resolver, *single, builder, batch, sides);
  const auto& family = std::get<model::ComparisonFamily>(constraint.body.node);
  return evaluation::evaluate_comparison_family(resolver, *family.domain.expr(),
                                                *family.body.expr(), sink, shared.domains,
                                                shared.bodies, batch);
}

FamilyBuilder new_builder(const model::Constraint& constraint,
                          const ConstraintCompileShared& shared) {
  return FamilyBuilder(std::string(constraint.name),
                       value_sense(model::constraint_sense(constraint).inner), shared.label_texts);
}

}  // namespace

EvalResult<std::shared_ptr<CompiledFamily>> compile_constraints(
    const evaluation::SharedNameResolver& resolver, ConstraintNamespace& constraints,
    const model::Constraint& constraint, const ConstraintCompileShared& shared) {
  FamilyBuilder builder = new_builder(constraint, shared);
  // Stopped by Ctrl-C, the instances built so far (millions) die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(builder);
  FamilySink sink(builder);
  if (auto evaluated =
          evaluate_instances(resolver, constraint, builder, sink, shared, nullptr, nullptr);
      !evaluated)
    return std::unexpected(std::move(evaluated.error()));
  return builder.finish(constraints, user_definition(constraint));
}

ConstraintSequence::ConstraintSequence(evaluation::SharedNameResolver resolver,
                                       ConstraintNamespace& constraints,
                                       ConstraintCompileShared shared)
    : resolver_(std::move(resolver)), constraints_(constraints), shared_(shared) {}

// The rows registered by their cells take their references only now, in one walk: the compile
// of each row leaves its cell's cache line to the detection thread reading it meanwhile.
ConstraintSequence::~ConstraintSequence() { constraints_.hold_rows(); }

namespace {

// A comparison of two scalar sides: one instance, never left to the batch.
const model::SimpleComparison* scalar_comparison(const model::Constraint& constraint) {
  const auto* single = std::get_if<model::SimpleComparison>(&constraint.body.node);
  if (single == nullptr ||
      !std::holds_alternative<model::ComparisonShape::Scalar>(single->shape.node))
    return nullptr;
  return single;
}

using SumRecords = std::optional<std::span<const FunctionRepr::SumTerm>>;

// A row's side: its function, or the function of the records it was read as (a lone one, or a
// sum's).
FunctionRepr row_side_function(FunctionRepr&& function, const SumRecords& sum) {
  if (!sum) return std::move(function);
  return values::simple_terms_function(*sum);
}

// The side of the records a row's side was read as, as record_side reads their function: a lone
// one is a variable or a number.
values::RecordSide records_side(std::span<const FunctionRepr::SumTerm> records) {
  return values::RecordSide{records, records.size() == 1};
}

// A row's sides into the builder, as add_sides adds their functions (eval_as_row_side): records
// read as they are, their function made only when the difference is not one of records.
void add_row_sides(FamilyBuilder& builder, FunctionRepr&& left, const SumRecords& left_sum,
                   FunctionRepr&& right, const SumRecords& right_sum) {
  if (!left_sum && !right_sum) {
    builder.add_sides(std::move(left), std::move(right));
    return;
  }
  FunctionRepr::SumTerm scratch_left = values::var_sum_term(0);
  FunctionRepr::SumTerm scratch_right = values::var_sum_term(0);
  const std::optional<values::RecordSide> a =
      left_sum ? records_side(*left_sum) : values::record_side(left, scratch_left);
  const std::optional<values::RecordSide> b =
      right_sum ? records_side(*right_sum) : values::record_side(right, scratch_right);
  if (a && b && builder.add_record_sides(*a, *b)) return;
  builder.add_sides(row_side_function(std::move(left), left_sum),
                    row_side_function(std::move(right), right_sum));
}

}  // namespace

EvalResult<void> ConstraintSequence::add_row(const ConstraintCell& cell,
                                             const model::SimpleComparison& comparison) {
  const model::Constraint& constraint = cell->inner;
  // A side read as records is given in its `sum` (eval_as_row_side).
  SumRecords left_sum;
  SumRecords right_sum;
  // The families before it come out and fail first; the sides are read before they are taken.
  auto failed = [&](values::EvalError&& error) -> EvalResult<void> {
    if (auto taken = take_batch(); !taken) return taken;
    close_rows();
    return std::unexpected(std::move(error));
  };
  auto left =
      evaluation::eval_as_row_side(resolver_, *comparison.left(), sides_.left(*comparison.left()),
                                   left_sum, comparison.typed_like);
  if (!left) return failed(std::move(left.error()));
  auto right = evaluation::eval_as_row_side(resolver_, *comparison.right(),
                                            sides_.right(*comparison.right()), right_sum,
                                            comparison.typed_like);
  if (!right) return failed(std::move(right.error()));
  if (auto taken = take_batch(); !taken) return taken;
  const bool gathered = rows_ || support::fast_road(support::FastRoad::kRowFamilies);
  // A row registered as a lone name is kept as its cell, its definition made only when its name
  // is met again.
  SharedDefinition definition;
  std::optional<std::uint64_t> id;
  if (gathered && is_user_row(constraint)) {
    id = constraints_.register_lone_row(constraint.name, cell);
  } else if (gathered) {
    definition = definitions_.of(cell);
    id = constraints_.register_lone_row(constraint.name, definition);
  }
  if (!id) {
    if (!definition) definition = definitions_.of(cell);
    // Registered as a family of its own, which may find the name taken.
    close_rows();
    FamilyBuilder builder = new_builder(constraint, shared_);
    builder.empty_subscript();
    add_row_sides(builder, std::move(*left), left_sum, std::move(*right), right_sum);
    auto family = builder.finish(constraints_, definition);
    if (!family) return std::unexpected(std::move(family.error()));
    compiled_.push_back(std::move(*family));
    return {};
  }
  if (rows_ && *id != rows_->first_id + rows_->names.size()) close_rows();
  if (!rows_) {
    rows_.emplace(Rows{.builder = std::make_unique<FamilyBuilder>(new_builder(constraint, shared_)),
                       .names = {},
                       .first_id = *id});
    // Room for this row and every one still to come, names a little longer than its own; after
    // a run has closed, for twice the longest run at most: each run's room for every row to come
    // made room for the square of the rows when runs of a row or two followed each other.
    std::size_t rows = expected_ + 1;
    if (longest_run_) rows = std::min(rows, 2 * *longest_run_ + 16);
    rows_->builder->reserve(rows);
    std::size_t characters = 0;
    if (!__builtin_mul_overflow(rows, constraint.name.size() + 4, &characters))
      rows_->names.reserve(rows, characters);
  }
  rows_->builder->empty_subscript();
  rows_->builder->row_sense(value_sense(model::constraint_sense(constraint).inner));
  add_row_sides(*rows_->builder, std::move(*left), left_sum, std::move(*right), right_sum);
  rows_->names.push_back(constraint.name);
  // Registered, as a family of its own is before its refusal is given.
  if (rows_->builder->refused()) return std::unexpected(rows_->builder->take_refusal());
  return {};
}

void ConstraintSequence::close_rows() {
  if (!rows_) return;
  longest_run_ = std::max(longest_run_.value_or(0), rows_->names.size());
  compiled_.push_back(rows_->builder->rows_family(rows_->first_id, std::move(rows_->names)));
  rows_.reset();
}

EvalResult<void> ConstraintSequence::add(const ConstraintCell& cell) {
  const model::Constraint& constraint = cell->inner;
  if (expected_ > 0) --expected_;
  // A constraint per row of a Python loop: gathered with the rows before it.
  if (const model::SimpleComparison* single = scalar_comparison(constraint))
    return add_row(cell, *single);
  close_rows();
  auto builder = std::make_unique<FamilyBuilder>(new_builder(constraint, shared_));
  const support::ReleaseInBackgroundOnUnwind abandoned(builder);
  auto sink = std::make_unique<FamilySink>(*builder);
  // Room for it among the batched ones first: once its run is in the batch, a helper may be
  // writing to the sink, which must not then die with a failed push.
  if (batched_.size() == batched_.capacity()) batched_.reserve(2 * batched_.size() + 16);
  const std::size_t before = batch_.size();
  auto evaluated =
      evaluate_instances(resolver_, constraint, *builder, *sink, shared_, &batch_, &sides_);
  if (!evaluated) {
    // The families before it fail first.
    if (auto taken = take_batch(); !taken) return taken;
    return std::unexpected(std::move(evaluated.error()));
  }
  if (batch_.size() > before) {
    batched_.push_back(Batched{&constraint, std::move(builder), std::move(sink)});
    if (batch_.full()) return take_batch();
    return {};
  }
  if (auto taken = take_batch(); !taken) return taken;
  return finish(constraint, *builder);
}

EvalResult<std::vector<std::shared_ptr<CompiledFamily>>> ConstraintSequence::finish() {
  close_rows();
  if (auto taken = take_batch(); !taken) return std::unexpected(std::move(taken.error()));
  return std::move(compiled_);
}

EvalResult<void> ConstraintSequence::take_batch() {
  if (batched_.empty()) return {};
  evaluation::FamilyBatch::Outcome outcome = batch_.take();
  std::vector<Batched> batched = std::exchange(batched_, {});
  for (std::size_t k = 0; k < outcome.done; ++k)
    if (auto finished = finish(*batched[k].constraint, *batched[k].builder); !finished)
      return finished;
  if (outcome.error) return std::unexpected(std::move(*outcome.error));
  return {};
}

EvalResult<void> ConstraintSequence::finish(const model::Constraint& constraint,
                                            FamilyBuilder& builder) {
  auto family = builder.finish(constraints_, user_definition(constraint));
  if (!family) return std::unexpected(std::move(family.error()));
  compiled_.push_back(std::move(*family));
  return {};
}

}  // namespace bq::compiler
