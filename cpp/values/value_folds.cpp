#include "values/value_folds.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "containers/array_reduce.h"
#include "diagnostics/records/compiler_error.h"
#include "support/internal_error.h"
#include "values/function_arith.h"
#include "values/term_array_producer.h"
#include "values/term_array_sums.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"
#include "support/interrupt.h"

namespace bq::values {

namespace {

using ast::OverloadedFoldOp;

bool has_start(OverloadedFoldOp op) {
  return op == OverloadedFoldOp::Sum || op == OverloadedFoldOp::Prod;
}

FunctionRepr start_of(OverloadedFoldOp op) {
  return FunctionRepr::constant(numbers::Number::integer(op == OverloadedFoldOp::Sum ? 0 : 1));
}

FunctionRepr step(OverloadedFoldOp op, FunctionRepr acc, FunctionRepr f) {
  switch (op) {
    case OverloadedFoldOp::Sum:
      return function_add(std::move(acc), std::move(f));
    case OverloadedFoldOp::Prod:
      return function_mul(std::move(acc), std::move(f));
    case OverloadedFoldOp::Min:
      return function_min(std::move(acc), std::move(f));
    case OverloadedFoldOp::Max:
      return function_max(std::move(acc), std::move(f));
  }
  support::throw_internal_error("unknown fold operator");
}

EvalError empty_fold(OverloadedFoldOp op) {
  return eval_error(
      diagnostics::CompilerErrorMessage{diagnostics::CompilerErrorMessage::EmptyFold{op}});
}

bool is_nested(const typing::MonoidDict& dict) {
  return std::holds_alternative<typing::MonoidDict::TensorLike>(dict.node);
}

bool jagged_spec(const ast::TensorLikeSpec& spec) {
  return std::holds_alternative<ast::JaggedSpec<ast::TypedPhase>>(spec.node);
}

// Typing refuses folds whose elements are arrays (they would make an array where the fold's
// type is one value): evidence of one here is a broken invariant.
[[noreturn]] void nested_not_implemented(const char* what, bool jagged) {
  support::throw_internal_error(std::string(what) + " for nested " +
                                (jagged ? "jagged array" : "tensor") +
                                ": typing refuses folds of non-scalar elements");
}

Value neutral_fold(const Value& operand, OverloadedFoldOp op, bool tensor) {
  NeutralBox term = operand.as<Neutral>().term;
  if (tensor) return neutral_value(NeutralTerm{NeutralTerm::TensorFold{std::move(term), op}});
  return neutral_value(NeutralTerm{NeutralTerm::NumericFold{std::move(term), op}});
}

EvalResult<Value> fold_stream(OverloadedFoldOp op, ValueStream& items) {
  auto folded = reduce_value_stream(op, items);
  if (!folded) return std::unexpected(std::move(folded.error()));
  return function_value(std::move((*folded)));
}

// The array's producer when sums may read its records.
const SimpleTermSource* record_source(const containers::DelayedArray<Value>& array) {
  return term_arrays_enabled() ? simple_term_source(array) : nullptr;
}

EvalResult<Value> lift_function(EvalResult<FunctionRepr> f) {
  if (!f) return std::unexpected(std::move(f.error()));
  return function_value(std::move(*f));
}

// An element of a folded slice: a function, or the `Error` value of the first bad element.
Value as_function_value(Value v) {
  if (v.is<Function>()) return v;
  auto f = value_into_arithmetic_function(std::move(v));
  if (!f) return error_value(std::move(f.error()));
  return function_value(std::move((*f)));
}

Value combine_elements(OverloadedFoldOp op, Value acc, Value element) {
  if (acc.is<Error>()) return acc;
  Value f = as_function_value(std::move(element));
  if (f.is<Error>()) return f;
  return function_value(
      step(op, std::move(acc.as<Function>().repr), std::move(f.as<Function>().repr)));
}

EvalResult<Value> partial_fold(const typing::PartialTensorFoldDict& dict, OverloadedFoldOp op,
                               Value operand) {
  auto tensor = value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  if (is_nested(dict.monoid_dict)) nested_not_implemented("monoid fold", false);
  containers::DelayedArray<Value> array = std::move((*tensor));
  std::vector<std::size_t> axes(dict.folded_axes.begin(), dict.folded_axes.end());
  if (op == OverloadedFoldOp::Sum && record_source(array) != nullptr) {
    axes = containers::normalize_axes(std::move(axes), array.ndim());
    if (axes.empty()) return tensor_value(std::move(array));
    return tensor_value(sum_term_array_axes(std::move(array), std::move(axes)));
  }
  if (has_start(op)) {
    return tensor_value(
        containers::reduce_axes(std::move(array), std::move(axes), function_value(start_of(op)),
                                [op](Value acc, Value element) {
                                  return combine_elements(op, std::move(acc), std::move(element));
                                }));
  }
  for (std::size_t d : array.shape())
    if (d == 0) return std::unexpected(empty_fold(op));
  auto folded =
      containers::fold_axes(std::move(array), std::move(axes), std::optional<Value>(),
                            [op](std::optional<Value> acc, Value element) -> std::optional<Value> {
                              if (!acc) return as_function_value(std::move(element));
                              return combine_elements(op, std::move(*acc), std::move(element));
                            });
  return tensor_value(containers::map_array(std::move(folded), [](std::optional<Value> v) {
    support::check_invariant(v.has_value(), "a folded slice without elements");
    return as_function_value(std::move(*v));
  }));
}

}  // namespace

EvalResult<FunctionRepr> reduce_value_stream(OverloadedFoldOp op, ValueStream& items) {
  std::optional<FunctionRepr> acc;
  if (has_start(op)) acc = start_of(op);
  while (std::optional<Value> item = items.next()) {
    support::poll_interrupt();
    auto f = value_into_arithmetic_function(std::move(*item));
    if (!f) return std::unexpected(std::move(f.error()));
    FunctionRepr& g = (*f);
    acc = acc ? step(op, std::move(*acc), std::move(g)) : std::move(g);
  }
  if (!acc) return std::unexpected(empty_fold(op));
  return std::move(*acc);
}

EvalResult<Value> eval_op_monoid_reduce(const typing::NumericFoldDict& dict, OverloadedFoldOp op,
                                        Value operand) {
  if (operand.is<Neutral>()) return neutral_fold(operand, op, false);
  auto form = coerce_value_to_type(dict.set_dict, std::move(operand));
  if (!form) return std::unexpected(std::move(form.error()));
  if (const auto* nested = std::get_if<typing::MonoidDict::TensorLike>(&dict.monoid_dict.node))
    nested_not_implemented("monoid reducer", jagged_spec(nested->spec));
  if (op == OverloadedFoldOp::Sum) {
    if (const auto* tensor = std::get_if<StreamForm::FromTensor>(&form->node))
      if (const SimpleTermSource* source = record_source(tensor->array))
        return lift_function(sum_term_array(tensor->array, *source));
  }
  auto items = stream_iter((*form));
  if (!items) return std::unexpected(std::move(items.error()));
  return fold_stream(op, *(*items));
}

EvalResult<Value> eval_op_monoid_fold(const typing::TensorFoldDict& dict, OverloadedFoldOp op,
                                      Value operand) {
  if (operand.is<Neutral>()) return neutral_fold(operand, op, true);
  if (const auto* partial = std::get_if<typing::TensorFoldDict::Partial>(&dict.node))
    return partial_fold(partial->dict, op, std::move(operand));
  const auto& full = std::get<typing::TensorFoldDict::Full>(dict.node).dict;
  if (jagged_spec(full.tensor_spec)) {
    auto jagged = value_into_jagged_array(std::move(operand));
    if (!jagged) return std::unexpected(std::move(jagged.error()));
    if (is_nested(full.monoid_dict)) nested_not_implemented("monoid fold", true);
    auto leaves = containers::leaf_stream(std::move((*jagged)));
    return fold_stream(op, *leaves);
  }
  auto tensor = value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  if (is_nested(full.monoid_dict)) nested_not_implemented("monoid fold", false);
  if (op == OverloadedFoldOp::Sum) {
    if (const SimpleTermSource* source = record_source(*tensor))
      return lift_function(sum_term_array(*tensor, *source));
  }
  auto elements = tensor_elements(std::move((*tensor)));
  return fold_stream(op, *elements);
}

}  // namespace bq::values
