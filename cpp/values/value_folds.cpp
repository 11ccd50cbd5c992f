#include "values/value_folds.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ast/deep_recursion.h"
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

bool is_scalar(const typing::MonoidDict& dict) {
  return std::holds_alternative<typing::MonoidDict::Scalar>(dict.node);
}

bool jagged_spec(const ast::TensorLikeSpec& spec) {
  return std::holds_alternative<ast::JaggedSpec<ast::TypedPhase>>(spec.node);
}

Value neutral_fold(const Value& operand, OverloadedFoldOp op, bool tensor) {
  NeutralBox term = operand.as<Neutral>().term;
  if (tensor) return neutral_value(NeutralTerm{NeutralTerm::TensorFold{std::move(term), op}});
  return neutral_value(NeutralTerm{NeutralTerm::NumericFold{std::move(term), op}});
}

// The array's producer when sums may read its records.
const SimpleTermSource* record_source(const containers::DelayedArray<Value>& array) {
  return term_arrays_enabled() ? simple_term_source(array) : nullptr;
}

EvalResult<Value> lift_function(EvalResult<FunctionRepr> f) {
  if (!f) return std::unexpected(std::move(f.error()));
  return function_value(std::move(*f));
}

std::optional<EvalError> fold_into(const typing::MonoidDict& dict, OverloadedFoldOp op,
                                   Value element, std::optional<FunctionRepr>& acc);

// Folds the items, each as `dict` says, into `acc` in order; whether there was any.
EvalResult<bool> fold_items_into(const typing::MonoidDict& dict, OverloadedFoldOp op,
                                 ValueStream& items, std::optional<FunctionRepr>& acc) {
  bool any = false;
  while (std::optional<Value> item = items.next()) {
    support::poll_interrupt();
    if (auto failed = fold_into(dict, op, std::move(*item), acc))
      return std::unexpected(std::move(*failed));
    any = true;
  }
  return any;
}

void step_into(OverloadedFoldOp op, FunctionRepr f, std::optional<FunctionRepr>& acc) {
  acc = acc ? step(op, std::move(*acc), std::move(f)) : std::move(f);
}

// Folds one element into `acc`: a number or function as it is; an array (as `dict` says)
// reduced whole with the fold's own operator, its elements folded in one by one, so a sum of
// vectors is the sum of all their elements. An array without elements has no least or
// largest one.
std::optional<EvalError> fold_into(const typing::MonoidDict& dict, OverloadedFoldOp op,
                                   Value element, std::optional<FunctionRepr>& acc) {
  const auto* nested = std::get_if<typing::MonoidDict::TensorLike>(&dict.node);
  if (nested == nullptr) {
    auto f = value_into_arithmetic_function(std::move(element));
    if (!f) return std::move(f.error());
    step_into(op, std::move(*f), acc);
    return std::nullopt;
  }
  ast::RecursionStep recursion;
  const typing::MonoidDict& inner = *nested->inner;
  EvalResult<bool> any = false;
  if (jagged_spec(nested->spec)) {
    auto jagged = value_into_jagged_array(std::move(element));
    if (!jagged) return std::move(jagged.error());
    auto leaves = containers::leaf_stream(std::move(*jagged));
    any = fold_items_into(inner, op, *leaves, acc);
  } else {
    auto tensor = value_into_tensor(std::move(element));
    if (!tensor) return std::move(tensor.error());
    if (op == OverloadedFoldOp::Sum && is_scalar(inner)) {
      if (const SimpleTermSource* source = record_source(*tensor)) {
        auto sum = sum_term_array(*tensor, *source);
        if (!sum) return std::move(sum.error());
        step_into(op, std::move(*sum), acc);
        return std::nullopt;
      }
    }
    auto elements = tensor_elements(std::move(*tensor));
    any = fold_items_into(inner, op, *elements, acc);
  }
  if (!any) return std::move(any.error());
  if (!*any && !has_start(op)) return empty_fold(op);
  return std::nullopt;
}

// The items in order, the accumulator on the left, from 0 for a sum and 1 for a product; the
// first item that cannot be folded ends the fold with its error, also where the fold would
// otherwise have had no element.
EvalResult<FunctionRepr> reduce_items(const typing::MonoidDict& dict, OverloadedFoldOp op,
                                      ValueStream& items) {
  std::optional<FunctionRepr> acc;
  if (has_start(op)) acc = start_of(op);
  auto any = fold_items_into(dict, op, items, acc);
  if (!any) return std::unexpected(std::move(any.error()));
  if (!acc) return std::unexpected(empty_fold(op));
  return std::move(*acc);
}

// Every element of an array, each described by `dict`, folded into one function.
EvalResult<FunctionRepr> reduce_tensor(const typing::MonoidDict& dict, OverloadedFoldOp op,
                                       containers::DelayedArray<Value> array) {
  if (op == OverloadedFoldOp::Sum && is_scalar(dict)) {
    if (const SimpleTermSource* source = record_source(array))
      return sum_term_array(array, *source);
  }
  auto elements = tensor_elements(std::move(array));
  return reduce_items(dict, op, *elements);
}

EvalResult<FunctionRepr> reduce_jagged(const typing::MonoidDict& dict, OverloadedFoldOp op,
                                       containers::DelayedJaggedArray<Value> array) {
  auto leaves = containers::leaf_stream(std::move(array));
  return reduce_items(dict, op, *leaves);
}

// An element of a folded slice: a function, or the `Error` value of the first bad element.
Value as_function_value(Value v) {
  if (v.is<Function>()) return v;
  auto f = value_into_arithmetic_function(std::move(v));
  if (!f) return error_value(std::move(f.error()));
  return function_value(std::move((*f)));
}

// The slice accumulator (absent before the first element of a min or max) with one more
// element folded in, or the `Error` value of the first element that cannot be.
Value combine_elements(const typing::MonoidDict& dict, OverloadedFoldOp op,
                       std::optional<Value> acc, Value element) {
  if (acc && acc->is<Error>()) return std::move(*acc);
  std::optional<FunctionRepr> f;
  if (acc) f = std::move(acc->as<Function>().repr);
  if (auto failed = fold_into(dict, op, std::move(element), f))
    return error_value(std::move(*failed));
  return function_value(std::move(*f));
}

EvalResult<Value> partial_fold(const typing::PartialTensorFoldDict& dict, OverloadedFoldOp op,
                               Value operand) {
  auto tensor = value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  containers::DelayedArray<Value> array = std::move((*tensor));
  std::vector<std::size_t> axes(dict.folded_axes.begin(), dict.folded_axes.end());
  // The producers below outlive this call: they hold their own copy of the element monoid.
  auto monoid = std::make_shared<const typing::MonoidDict>(dict.monoid_dict);
  if (op == OverloadedFoldOp::Sum && is_scalar(*monoid) && record_source(array) != nullptr) {
    axes = containers::normalize_axes(std::move(axes), array.ndim());
    if (axes.empty()) return tensor_value(std::move(array));
    return tensor_value(sum_term_array_axes(std::move(array), std::move(axes)));
  }
  if (has_start(op)) {
    return tensor_value(containers::reduce_axes(
        std::move(array), std::move(axes), function_value(start_of(op)),
        [op, monoid](Value acc, Value element) {
          return combine_elements(*monoid, op, std::move(acc), std::move(element));
        }));
  }
  for (std::size_t d : array.shape())
    if (d == 0) return std::unexpected(empty_fold(op));
  auto folded = containers::fold_axes(
      std::move(array), std::move(axes), std::optional<Value>(),
      [op, monoid](std::optional<Value> acc, Value element) -> std::optional<Value> {
        return combine_elements(*monoid, op, std::move(acc), std::move(element));
      });
  return tensor_value(containers::map_array(std::move(folded), [](std::optional<Value> v) {
    support::check_invariant(v.has_value(), "a folded slice without elements");
    return as_function_value(std::move(*v));
  }));
}

}  // namespace

EvalResult<FunctionRepr> reduce_value_stream(OverloadedFoldOp op, ValueStream& items) {
  return reduce_items(typing::MonoidDict::Scalar{}, op, items);
}

EvalResult<Value> eval_op_monoid_reduce(const typing::NumericFoldDict& dict, OverloadedFoldOp op,
                                        Value operand) {
  if (operand.is<Neutral>()) return neutral_fold(operand, op, false);
  auto form = coerce_value_to_type(dict.set_dict, std::move(operand));
  if (!form) return std::unexpected(std::move(form.error()));
  if (op == OverloadedFoldOp::Sum && is_scalar(dict.monoid_dict)) {
    if (const auto* tensor = std::get_if<StreamForm::FromTensor>(&form->node))
      if (const SimpleTermSource* source = record_source(tensor->array))
        return lift_function(sum_term_array(tensor->array, *source));
  }
  auto items = stream_iter((*form));
  if (!items) return std::unexpected(std::move(items.error()));
  return lift_function(reduce_items(dict.monoid_dict, op, *(*items)));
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
    return lift_function(reduce_jagged(full.monoid_dict, op, std::move(*jagged)));
  }
  auto tensor = value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  return lift_function(reduce_tensor(full.monoid_dict, op, std::move(*tensor)));
}

}  // namespace bq::values
