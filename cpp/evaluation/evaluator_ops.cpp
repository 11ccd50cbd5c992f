/*
 * Computes shape and length queries, dictionary views, scalar arithmetic and conversion to natural
 * numbers on values that are already evaluated. The three kinds of operation first test for a
 * neutral operand and, if they find one, build a larger neutral term instead of computing.
 * Otherwise the operand is converted to the container or function the operation needs, and a
 * failed conversion is returned unchanged as the result's error. Dictionary views stay lazy, so
 * their entries are produced only when the resulting stream is read.
 */
#include "evaluation/evaluator_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "containers/jagged_structure.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/type_error.h"
#include "numbers/number_conversion.h"
#include "support/float_text.h"
#include "values/function_arith.h"
#include "values/value_binary.h"
#include "values/value_conversion.h"
#include "values/value_debug.h"

namespace bq::evaluation {

using diagnostics::CompilerErrorMessage;
using values::EvalResult;
using values::NeutralTerm;
using values::Value;

namespace {

// The operand must already be known to be neutral, since its term is taken without a check. A
// query with an axis becomes a len_at term, one without becomes a shape term.
Value neutral_shape_op(const Value& operand, ShapeQuery query) {
  const ast::ShapeOp op =
      query.axis ? ast::ShapeOp::len_at(ast::located(*query.axis)) : ast::ShapeOp::shape();
  return values::neutral_value(
      NeutralTerm{NeutralTerm::ShapeOp{op, operand.as<values::Neutral>().term}});
}

// Lengths are unsigned but integer values are signed, so n has to fit in 63 bits to keep its
// value.
Value integer(std::uint64_t n) { return values::integer_value(static_cast<std::int64_t>(n)); }

// Entry i of a dictionary (in key order) as the view shows it.
Value dict_entry(const containers::DelayedDict<Value>& dict, ast::DictOpKind view, std::size_t i) {
  const std::size_t at[] = {i};
  containers::Subscript key = dict.keys.at(at);
  switch (view) {
    case ast::DictOpKind::Keys:
      return values::key_to_value(key);
    case ast::DictOpKind::Values:
      return dict.get(key);
    case ast::DictOpKind::Items: {
      Value item = dict.get(key);
      return values::tuple_value({values::key_to_value(key), std::move(item)});
    }
  }
  support::throw_internal_error("dictionary view out of range");
}

}  // namespace

values::EvalError impossible_type_error(std::string message) {
  return values::eval_error({CompilerErrorMessage::TypeError{diagnostics::TypeErrorMessage{
      diagnostics::TypeErrorMessage::Impossible{std::move(message)}}}});
}

// For shape (3, 4), no axis gives the tuple (3, 4), axis 1 gives 4, and axis 2 fails with the pair
// 2, 2. A tensor with no axes gives an empty tuple and rejects every axis.
EvalResult<Value> eval_op_shape_tensor(Value operand, ShapeQuery query) {
  if (operand.is<values::Neutral>()) return neutral_shape_op(operand, query);
  auto tensor = values::value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  const auto& shape = tensor->shape();
  if (!query.axis) {
    std::vector<Value> lengths;
    lengths.reserve(shape.size());
    for (std::size_t n : shape) lengths.push_back(integer(n));
    return values::tuple_value(std::move(lengths));
  }
  if (*query.axis >= shape.size())
    return std::unexpected(values::eval_error(
        {CompilerErrorMessage::LenAtExceedsDimension{*query.axis, shape.size()}}));
  return integer(shape[*query.axis]);
}

EvalResult<Value> eval_op_shape_jagged(Value operand, ShapeQuery query) {
  if (operand.is<values::Neutral>()) return neutral_shape_op(operand, query);
  auto jagged = values::value_into_jagged_array(std::move(operand));
  if (!jagged) return std::unexpected(std::move(jagged.error()));
  if (!query.axis) {
    const containers::LevelLengths levels = containers::delayed_jagged_shape(*jagged);
    std::vector<Value> elements;
    elements.reserve(levels.size());
    for (std::size_t level = 0; level < levels.size(); ++level) {
      // The outermost level is a plain integer, with 0 when no length is recorded. Deeper levels
      // are options, empty when the level has no single length: levels {2, nothing} give (2,
      // none).
      if (level == 0) {
        elements.push_back(integer(levels[0].value_or(0)));
      } else {
        std::optional<Value> common;
        if (levels[level]) common = integer(*levels[level]);
        elements.push_back(values::option_value(std::move(common)));
      }
    }
    return values::tuple_value(std::move(elements));
  }
  const std::uint64_t depth = jagged->depth();
  // The depth test comes before the test for a positive axis, so the two errors stay distinct. At
  // depth 2, axis 0 is answered, axis 1 reports a positive axis on a jagged array, and axis 2
  // reports an exceeded dimension.
  if (*query.axis >= depth)
    return std::unexpected(
        values::eval_error({CompilerErrorMessage::LenAtExceedsDimension{*query.axis, depth}}));
  if (*query.axis != 0)
    return std::unexpected(
        values::eval_error({CompilerErrorMessage::PositiveLenAtOnJaggedArray{*query.axis}}));
  // The empty path addresses the root; a root that is not a list counts as length 0.
  const containers::LengthAnswer root = jagged->node_at({});
  return integer(root.is_list() ? root.len : 0);
}

// The flag alone picks the rule; the operand's own form is not consulted.
EvalResult<Value> apply_shape_op(Value operand, ShapeQuery query, bool checked_as_jagged) {
  return checked_as_jagged ? eval_op_shape_jagged(std::move(operand), query)
                           : eval_op_shape_tensor(std::move(operand), query);
}

EvalResult<Value> eval_op_dict_view(Value operand, ast::DictOpKind view) {
  if (operand.is<values::Neutral>())
    return values::neutral_value(
        NeutralTerm{NeutralTerm::DictOp{{operand.as<values::Neutral>().term, view}}});
  auto dict = values::value_into_dict(std::move(operand));
  if (!dict) return std::unexpected(std::move(dict.error()));
  // The entries as a one-axis array computed when read, streamed in key order.
  const std::size_t n = dict->keys.len();
  // Must be read before the dictionary is moved from below. It takes the deeper of the key
  // producer and the dictionary, so the new producer reports both.
  const std::uint32_t depth =
      std::max(containers::depth_over(dict->keys.producer()), containers::dict_depth_over(*dict));
  // The producer outlives this call, so it holds the dictionary through shared ownership.
  auto shared = std::make_shared<const containers::DelayedDict<Value>>(std::move(*dict));
  containers::DelayedArray<Value> entries(
      containers::Dims{n},
      containers::array_producer<Value>(
          [shared, view](containers::Index i) { return dict_entry(*shared, view, i[0]); }, depth));
  return values::stream_value(
      values::StreamForm{values::StreamForm::FromTensor{std::move(entries)}});
}

EvalResult<Value> eval_op_scalar_arithmetic(ast::BinaryNumericOp op, Value lhs, Value rhs) {
  if (std::optional<values::NeutralPair> pair = values::neutral_pair(lhs, rhs)) {
    // The concrete side, if any, enters the term as a function.
    auto concrete = [](Value& side) -> EvalResult<void> {
      if (side.is<values::Neutral>()) return {};
      auto f = values::value_into_ommx_function(std::move(side));
      if (!f) return std::unexpected(std::move(f.error()));
      side = values::function_value(std::move(*f));
      return {};
    };
    // Left is converted before right, so its error wins. The pair is then taken again, because a
    // converted side has replaced its value.
    for (Value* side : {&lhs, &rhs})
      if (auto ok = concrete(*side); !ok) return std::unexpected(std::move(ok.error()));
    return values::neutral_value(
        NeutralTerm{NeutralTerm::BinaryNumeric{{*values::neutral_pair(lhs, rhs), op}}});
  }
  // With no neutral side both operands become functions, so the result is a function value even
  // for constants.
  auto left = values::value_into_ommx_function(std::move(lhs));
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = values::value_into_ommx_function(std::move(rhs));
  if (!right) return std::unexpected(std::move(right.error()));
  return values::function_value(values::combine_functions(op, std::move(*left), std::move(*right)));
}

EvalResult<std::uint64_t> value_into_natural(const Value& v, bool tolerant) {
  auto not_natural = [&] {
    return std::unexpected(
        impossible_type_error("Must be natural, but got " + values::value_debug_text(v)));
  };
  // An error value passes on its own error, cloned because v is only borrowed, rather than being
  // reported as not natural.
  if (v.is<values::Error>())
    return std::unexpected(values::clone_eval_error(*v.as<values::Error>().error));
  auto number = values::value_into_constant(v);
  if (!number) return not_natural();
  if (auto exact = numbers::number_to_u64(*number)) return *exact;
  // Natural arithmetic that overflows 64 bits goes on in floats (2 ** 67): a whole number
  // beyond the range is the user's model, not a broken invariant.
  if (number->is_float() && std::isfinite(number->as_float()) &&
      number->as_float() == std::round(number->as_float()) &&
      std::fabs(number->as_float()) >= 18446744073709551616.0) {
    // Magnitude is what is tested, so both 2 ** 64 and its negative end here, even when tolerant
    // is set.
    return std::unexpected(values::conversion_error(ast::ConversionError::ValueOutOfRange{
        support::plain_float_text(number->as_float()), "0 to 18446744073709551615"}));
  }
  // Only floats get rounding; a negative integer is refused in either mode.
  if (!tolerant || !number->is_float()) return not_natural();
  const double f = number->as_float();
  const double rounded = std::round(f);
  // The negated comparison also catches NaN, and the upper bound keeps the cast below defined. The
  // tolerance is absolute, about 2.2e-16: 0.9999999999999999 becomes 1, while 2.9999999999999996
  // is off by about 4.4e-16 and is refused.
  if (!(rounded >= 0.0) || rounded >= 18446744073709551616.0 ||
      std::fabs(f - rounded) > std::numeric_limits<double>::epsilon())
    return not_natural();
  return static_cast<std::uint64_t>(rounded);
}

// Carries only the message; the items naming the enclosing nodes are appended by eval_ir_node as
// the failure leaves.
values::EvalError wrap_delayed_array_error(diagnostics::DelayedArrayError error) {
  return values::eval_error({CompilerErrorMessage::TensorError{std::move(error)}});
}

values::EvalError wrap_constraint_namespace_error(
    diagnostics::ConstraintNamespaceErrorMessage error) {
  return values::eval_error({CompilerErrorMessage::ConstraintNamespaceError{std::move(error)}});
}

}  // namespace bq::evaluation
