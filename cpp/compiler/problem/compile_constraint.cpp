#include "compiler/problem/compile_constraint.h"

#include <utility>
#include <variant>
#include <vector>

#include "compiler/namespace/constraint/value_subscript.h"
#include "compiler/problem/stream_comparison_sequence.h"
#include "diagnostics/records/compiler_error.h"
#include "evaluation/entry_points.h"
#include "model/constraint_access.h"
#include "values/value_conversion.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerErrorMessage;
using values::EvalResult;
using values::FunctionRepr;
using values::Value;
using Instances = std::vector<ConstraintInstance>;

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

struct IndexedFunctions {
  containers::Dims shape;
  std::vector<ConstraintSubscript> subscripts;
  std::vector<FunctionRepr> functions;
};

// Every element of an evaluated array in row-major order, with its index as the subscript.
EvalResult<IndexedFunctions> tensor_functions(const evaluation::SharedNameResolver& resolver,
                                              const typing::ExprRef& side) {
  auto tensor = evaluation::lower_and_evaluate_tensor(resolver, *side);
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  IndexedFunctions out{tensor->shape(), {}, {}};
  const std::size_t count = containers::materialized_count(tensor->shape());
  support::reserve_count(out.subscripts, count);
  support::reserve_count(out.functions, count);
  std::optional<values::EvalError> failure;
  tensor->for_each_indexed([&](containers::Index index, EvalResult<FunctionRepr> element) {
    if (!element) {
      failure = std::move(element.error());
      return false;
    }
    ConstraintSubscript subscript;
    subscript.reserve(index.size());
    for (std::size_t i : index)
      subscript.push_back(SubscriptItem::integer(static_cast<std::int64_t>(i)));
    out.subscripts.push_back(std::move(subscript));
    out.functions.push_back(std::move(*element));
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

// An array side against a scalar side, the array side evaluated first unless `scalar_first`.
EvalResult<Instances> tensor_vs_scalar(const evaluation::SharedNameResolver& resolver,
                                       const typing::ExprRef& tensor_side,
                                       const typing::ExprRef& scalar_side, bool tensor_left) {
  std::optional<FunctionRepr> scalar;
  if (!tensor_left) {
    auto f = evaluation::eval_as_function(resolver, *scalar_side);
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  auto tensor = tensor_functions(resolver, tensor_side);
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  if (tensor_left) {
    auto f = evaluation::eval_as_function(resolver, *scalar_side);
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  Instances instances;
  instances.reserve(tensor->functions.size());
  for (std::size_t k = 0; k < tensor->functions.size(); ++k) {
    FunctionRepr element = std::move(tensor->functions[k]);
    FunctionRepr repeated = scalar->clone();
    if (tensor_left)
      instances.push_back(
          {std::move(tensor->subscripts[k]), std::move(element), std::move(repeated)});
    else
      instances.push_back(
          {std::move(tensor->subscripts[k]), std::move(repeated), std::move(element)});
  }
  return instances;
}

EvalResult<Instances> tensor_vs_tensor(const evaluation::SharedNameResolver& resolver,
                                       const model::SimpleComparison& comparison) {
  auto left = tensor_functions(resolver, comparison.left);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = tensor_functions(resolver, comparison.right);
  if (!right) return std::unexpected(std::move(right.error()));
  if (!containers::combined_shape(left->shape, right->shape)) {
    return std::unexpected(
        values::eval_error(CompilerErrorMessage{CompilerErrorMessage::TensorError{
            diagnostics::DelayedArrayError{diagnostics::DelayedArrayError::ShapeMismatch{
                std::vector<std::uint64_t>(left->shape.begin(), left->shape.end()),
                std::vector<std::uint64_t>(right->shape.begin(), right->shape.end())}}}}));
  }
  Instances instances;
  instances.reserve(left->functions.size());
  for (std::size_t k = 0; k < left->functions.size(); ++k) {
    instances.push_back({std::move(left->subscripts[k]), std::move(left->functions[k]),
                         std::move(right->functions[k])});
  }
  return instances;
}

EvalResult<Instances> stream_vs_scalar(const evaluation::SharedNameResolver& resolver,
                                       const model::SimpleComparison& comparison,
                                       StreamSide stream_side) {
  const bool left_stream = stream_side == StreamSide::Left;
  std::optional<FunctionRepr> scalar;
  if (!left_stream) {
    auto f = evaluation::eval_as_function(resolver, *comparison.left);
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  auto value =
      evaluation::lower_and_evaluate(resolver, left_stream ? *comparison.left : *comparison.right);
  if (!value) return std::unexpected(std::move(value.error()));
  auto elements = stream_functions(std::move(*value));
  if (!elements) return std::unexpected(std::move(elements.error()));
  if (left_stream) {
    auto f = evaluation::eval_as_function(resolver, *comparison.right);
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  StreamComparisonSequence sequence(stream_side, std::move(*scalar), std::move(*elements));
  Instances instances;
  support::reserve_count(instances, sequence.size_hint());
  while (auto instance = sequence.next()) {
    support::poll_interrupt();
    instances.push_back(std::move(*instance));
  }
  return instances;
}

EvalResult<Instances> single_instances(const evaluation::SharedNameResolver& resolver,
                                       const model::SimpleComparison& comparison) {
  using Shape = model::ComparisonShape;
  return std::visit(
      [&](const auto& shape) -> EvalResult<Instances> {
        using S = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<S, Shape::Scalar>) {
          auto left = evaluation::eval_as_function(resolver, *comparison.left);
          if (!left) return std::unexpected(std::move(left.error()));
          auto right = evaluation::eval_as_function(resolver, *comparison.right);
          if (!right) return std::unexpected(std::move(right.error()));
          Instances instances;
          instances.push_back({{}, std::move(*left), std::move(*right)});
          return instances;
        } else if constexpr (std::is_same_v<S, Shape::StreamVsScalar>) {
          return stream_vs_scalar(resolver, comparison, StreamSide::Left);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsStream>) {
          return stream_vs_scalar(resolver, comparison, StreamSide::Right);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsTensorLike>) {
          return tensor_vs_scalar(resolver, comparison.right, comparison.left, false);
        } else if constexpr (std::is_same_v<S, Shape::TensorLikeVsScalar>) {
          return tensor_vs_scalar(resolver, comparison.left, comparison.right, true);
        } else if constexpr (std::is_same_v<S, Shape::SameTensorLike>) {
          return tensor_vs_tensor(resolver, comparison);
        } else {
          return std::unexpected(
              values::eval_error(CompilerErrorMessage{CompilerErrorMessage::Impossible{
                  "Dictionary constraints are not yet supported in OMMX compiler"}}));
        }
      },
      comparison.shape.node);
}

// A domain element as the subscript of its instance: a tuple gives one item per component,
// any other value one item.
EvalResult<ConstraintSubscript> element_subscript(Value element) {
  if (element.is<values::Tuple>()) {
    ConstraintSubscript subscript;
    for (Value& component : element.as<values::Tuple>().items) {
      auto item = value_into_constraint_subscript_item(std::move(component));
      if (!item) return std::unexpected(std::move(item.error()));
      subscript.push_back(std::move(*item));
    }
    return subscript;
  }
  auto item = value_into_constraint_subscript_item(std::move(element));
  if (!item) return std::unexpected(std::move(item.error()));
  return ConstraintSubscript{std::move(*item)};
}

EvalResult<Instances> family_instances(const evaluation::SharedNameResolver& resolver,
                                       const model::ComparisonFamily& family) {
  auto domain = evaluation::lower_and_evaluate(resolver, *family.domain.expr());
  if (!domain) return std::unexpected(std::move(domain.error()));
  auto form = values::value_into_stream(std::move(*domain));
  if (!form) return std::unexpected(std::move(form.error()));
  values::ValueStreamBox elements = values::iterate_stream(*form);
  auto body = evaluation::lower_and_evaluate(resolver, *family.body.expr());
  if (!body) return std::unexpected(std::move(body.error()));
  auto lambda = values::value_into_lambda(std::move(*body));
  if (!lambda) return std::unexpected(std::move(lambda.error()));

  Instances instances;
  while (std::optional<Value> element = elements->next()) {
    support::poll_interrupt();
    auto comparison = value_into_comparison((*lambda)(*element));
    if (!comparison) return std::unexpected(std::move(comparison.error()));
    auto left =
        values::value_into_arithmetic_function(values::take_side(std::move(comparison->lhs)));
    if (!left) return std::unexpected(std::move(left.error()));
    auto right =
        values::value_into_arithmetic_function(values::take_side(std::move(comparison->rhs)));
    if (!right) return std::unexpected(std::move(right.error()));
    auto subscript = element_subscript(std::move(*element));
    if (!subscript) return std::unexpected(std::move(subscript.error()));
    instances.push_back({std::move(*subscript), std::move(*left), std::move(*right)});
  }
  return instances;
}

}  // namespace

EvalResult<values::Comparison> value_into_comparison(Value value) {
  if (value.is<values::Comparison>()) return std::move(value.as<values::Comparison>());
  if (value.is<values::Error>())
    return std::unexpected(values::clone_eval_error(*value.as<values::Error>().error));
  return std::unexpected(values::conversion_error(values::value_kind_name(value), "Comparison"));
}

EvalResult<CompiledConstraints> compile_constraints(const evaluation::SharedNameResolver& resolver,
                                                    ConstraintNamespace& constraints,
                                                    const model::Constraint& constraint) {
  const SharedDefinition definition = user_definition(constraint);
  const values::ConstraintSense sense = value_sense(model::constraint_sense(constraint).inner);
  EvalResult<Instances> instances =
      std::holds_alternative<model::SimpleComparison>(constraint.body.node)
          ? single_instances(resolver, std::get<model::SimpleComparison>(constraint.body.node))
          : family_instances(resolver, std::get<model::ComparisonFamily>(constraint.body.node));
  if (!instances) return std::unexpected(std::move(instances.error()));
  return register_constraint_instances(constraints, constraint.name, definition, sense,
                                       std::move(*instances));
}

}  // namespace bq::compiler
