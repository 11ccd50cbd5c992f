/*
 * Decides a comparison to a single bool by reducing operands to numbers and testing them pair by
 * pair. compare_values sends cases with a key to compare_dict_entries and the rest to an overload
 * of Compare; dictionary entries come back through compare_values under their element case. Walks
 * over arrays, streams and dictionaries all run through all_of, so they share its rules: the first
 * false or error stops the walk, and a walk without items is true. Operands are converted left
 * before right, which fixes the error reported when both are bad.
 */
#include "values/value_comparison.h"

#include <string>
#include <type_traits>
#include <utility>

#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "numbers/number_arithmetic.h"
#include "values/value_conversion.h"
#include "values/value_equality.h"
#include "values/value_streams.h"
#include "support/interrupt.h"

namespace bq::values {
namespace {

using numbers::Number;
using ComparisonCase = typing::StaticComparisonCase;

// The typing decided an array operand here; anything else is a broken invariant.
EvalResult<containers::DelayedArray<Value>> expect_tensor(Value v) {
  // The array is moved out only when the kind matches, so v is still whole when the message below
  // names its kind.
  if (v.is<Tensor>()) return std::move(v.as<Tensor>().array);
  return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::TypeError{
      diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::Impossible{
          "Inconsistent types! Operator accepts a tensor, but got " + value_kind_name(v)}}}}));
}

// Runs `step` on every item that `for_each` visits until a step gives false or an error;
// `for_each(visit)` stops when `visit` returns false.
template <class ForEach, class Step>
EvalResult<bool> all_of(ForEach&& for_each, Step&& step) {
  // The visitor can only answer with a bool, so an error is parked here, the walk is stopped with
  // false, and the error is returned afterwards.
  std::optional<EvalError> failure;
  // Starting from true makes a comparison over no items hold, whatever the operator.
  bool all = true;
  for_each([&](auto&&... item) {
    EvalResult<bool> r = step(std::forward<decltype(item)>(item)...);
    if (!r) {
      failure = std::move(r.error());
      return false;
    }
    // For [1, 5, 2] < 3 the results are true, then false; the walk stops at 5 and the 2 is never
    // tested. An element after the stop that would have failed is therefore not reported.
    all = *r;
    return all;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return all;
}

// Each element reduced to a number, until `holds` fails or an element fails to reduce.
template <class Walk, class Holds>
EvalResult<bool> every_element(Walk&& walk, Holds&& holds) {
  return all_of(walk, [&](Value element) -> EvalResult<bool> {
    EvalResult<Number> x = value_into_constant(std::move(element));
    if (!x) return std::unexpected(std::move(x.error()));
    return holds(*x);
  });
}

// Drops the index so that the visitor gets the element alone. The array is captured by reference
// and must outlive the returned walk; the callers keep it in a local variable.
auto walk_array(const containers::DelayedArray<Value>& array) {
  return [&array](auto&& visit) {
    array.for_each_indexed(
        [&](containers::Index, Value element) { return visit(std::move(element)); });
  };
}

// The stream operand is read only after the operand left of it; `stream_on_left` says which
// side it is on.
EvalResult<bool> stream_vs_scalar(ast::ComparisonOp op, Value lhs, Value rhs, bool stream_on_left) {
  // Both are optional because the loop below fills them in an order that depends on the side of
  // the stream. After the loop both are set, since each pass fills a different one.
  std::optional<StreamForm> form;
  std::optional<Number> scalar;
  for (Value* side : {&lhs, &rhs}) {
    // True for the stream's side. With stream_on_left false, lhs gives true == false and is read
    // as the scalar, then rhs gives false == false and is read as the stream.
    if ((side == &lhs) == stream_on_left) {
      EvalResult<StreamForm> f = value_into_stream(std::move(*side));
      if (!f) return std::unexpected(std::move(f.error()));
      form = std::move(*f);
    } else {
      EvalResult<Number> n = value_into_constant(std::move(*side));
      if (!n) return std::unexpected(std::move(n.error()));
      scalar = *n;
    }
  }
  // Items are pulled only after both operands converted, so a bad scalar is reported before the
  // stream is started. form is declared earlier and so outlives the iterator.
  EvalResult<ValueStreamBox> items = stream_iter(*form);
  if (!items) return std::unexpected(std::move(items.error()));
  return every_element(
      [&](auto&& visit) {
        while (std::optional<Value> item = (*items)->next()) {
          // A stream can be long, so an interrupt is polled for on every item.
          support::poll_interrupt();
          if (!visit(std::move(*item))) return;
        }
      },
      [&](Number x) {
        // Each item keeps the side its stream had, because an ordering such as < is not symmetric.
        return stream_on_left ? numbers::compare_numbers(op, x, *scalar)
                              : numbers::compare_numbers(op, *scalar, x);
      });
}

// Holds references to the operands, and most overloads move from them, so an instance is good for
// one call.
struct Compare {
  ast::ComparisonOp op;
  Value& lhs;
  Value& rhs;

  EvalResult<bool> operator()(const ComparisonCase::CategoryLabel& c) const {
    // Labels are compared as values, without reduction to numbers. The operator comes from the
    // case itself, and op is not consulted.
    const bool equal = values_equal(lhs, rhs);
    return c.operator_ == ast::EqualityOp::Eql ? equal : !equal;
  }
  EvalResult<bool> operator()(const ComparisonCase::Scalar&) const {
    EvalResult<Number> a = value_into_constant(std::move(lhs));
    if (!a) return std::unexpected(std::move(a.error()));
    EvalResult<Number> b = value_into_constant(std::move(rhs));
    if (!b) return std::unexpected(std::move(b.error()));
    return numbers::compare_numbers(op, *a, *b);
  }
  EvalResult<bool> operator()(const ComparisonCase::ScalarTensorLike&) const {
    // The scalar is reduced once, before the walk, and reused for each element; a failing scalar
    // is reported even if the array is empty.
    EvalResult<Number> a = value_into_constant(std::move(lhs));
    if (!a) return std::unexpected(std::move(a.error()));
    EvalResult<containers::DelayedArray<Value>> array = expect_tensor(std::move(rhs));
    if (!array) return std::unexpected(std::move(array.error()));
    return every_element(walk_array(*array),
                         [&](Number x) { return numbers::compare_numbers(op, *a, x); });
  }
  EvalResult<bool> operator()(const ComparisonCase::TensorLikeScalar&) const {
    // The array is on the left here, so it is checked before the scalar is reduced.
    EvalResult<containers::DelayedArray<Value>> array = expect_tensor(std::move(lhs));
    if (!array) return std::unexpected(std::move(array.error()));
    EvalResult<Number> b = value_into_constant(std::move(rhs));
    if (!b) return std::unexpected(std::move(b.error()));
    return every_element(walk_array(*array),
                         [&](Number x) { return numbers::compare_numbers(op, x, *b); });
  }
  EvalResult<bool> operator()(const ComparisonCase::SameShapeTensorLike&) const {
    EvalResult<containers::DelayedArray<Value>> left = expect_tensor(std::move(lhs));
    if (!left) return std::unexpected(std::move(left.error()));
    EvalResult<containers::DelayedArray<Value>> right = expect_tensor(std::move(rhs));
    if (!right) return std::unexpected(std::move(right.error()));
    // Arrays without elements that agree by combined_shape compare true, as equal shapes of
    // no element do.
    if (!containers::combined_shape(*left, *right))
      return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::TensorError{
          diagnostics::DelayedArrayError{diagnostics::DelayedArrayError::ShapeMismatch{
              {left->shape().begin(), left->shape().end()},
              {right->shape().begin(), right->shape().end()}}}}}));
    // The walk covers the left array and fetches the right element at the same index. The shape
    // check above has to come first, as it is what makes that index valid on the right.
    return all_of([&](auto&& visit) { left->for_each_indexed(visit); },
                  [&](containers::Index index, Value element) -> EvalResult<bool> {
                    EvalResult<Number> x = value_into_constant(std::move(element));
                    if (!x) return std::unexpected(std::move(x.error()));
                    EvalResult<Number> y = value_into_constant(right->at(index));
                    if (!y) return std::unexpected(std::move(y.error()));
                    return numbers::compare_numbers(op, *x, *y);
                  });
  }
  EvalResult<bool> operator()(const ComparisonCase::StreamVsScalar&) const {
    return stream_vs_scalar(op, std::move(lhs), std::move(rhs), true);
  }
  EvalResult<bool> operator()(const ComparisonCase::ScalarVsStream&) const {
    return stream_vs_scalar(op, std::move(lhs), std::move(rhs), false);
  }
};

}  // namespace

// Declared ahead of its definition because compare_dict_entries calls it for entries, while its
// definition calls compare_dict_entries in turn.
EvalResult<bool> compare_values(const typing::StaticComparisonCase& comparison,
                                ast::ComparisonOp op, Value lhs, Value rhs);

namespace {

// Dictionary variants: which side is the dictionary, and whether both are.
enum class DictSides { Left, Right, Both };

// Settled at compile time from the case type. Any type not listed counts as two dictionaries, so a
// new case with a single dictionary must be added to one of the lists.
template <class C>
constexpr DictSides dict_sides() {
  if constexpr (std::is_same_v<C, ComparisonCase::TotalDictVsScalar> ||
                std::is_same_v<C, ComparisonCase::PartialDictVsScalar>)
    return DictSides::Left;
  else if constexpr (std::is_same_v<C, ComparisonCase::ScalarVsTotalDict> ||
                     std::is_same_v<C, ComparisonCase::ScalarVsPartialDict>)
    return DictSides::Right;
  else
    return DictSides::Both;
}

// Converts the operands, then walks the keys and compares entry by entry; sides tells which
// operands are dictionaries.
EvalResult<bool> compare_dict_entries(const ComparisonCase& element, ast::ComparisonOp op,
                                      DictSides sides, Value lhs, Value rhs) {
  // The numbers are wrapped as values again so that the element case decides how they are
  // compared, which means that case must accept two numbers.
  auto entry = [&](Number x, Number y) {
    return compare_values(element, op, number_value(x), number_value(y));
  };
  if (sides == DictSides::Both) {
    EvalResult<containers::DelayedDict<Value>> a = value_into_dict(std::move(lhs));
    if (!a) return std::unexpected(std::move(a.error()));
    EvalResult<containers::DelayedDict<Value>> b = value_into_dict(std::move(rhs));
    if (!b) return std::unexpected(std::move(b.error()));
    // Follows the left key list. A key the right dictionary lacks ends the comparison with an
    // error, unless an earlier entry was already false, since the walk has stopped by then.
    return all_of(
        [&](auto&& visit) { a->keys.for_each_indexed(visit); },
        [&](containers::Index, const containers::Subscript& key) -> EvalResult<bool> {
          Value left = a->get(key);
          if (!b->contains(key))
            return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::Impossible{
                "Key mismatch in dictionary comparison"}}));
          Value right = b->get(key);
          EvalResult<Number> x = value_into_constant(std::move(left));
          if (!x) return std::unexpected(std::move(x.error()));
          EvalResult<Number> y = value_into_constant(std::move(right));
          if (!y) return std::unexpected(std::move(y.error()));
          return entry(*x, *y);
        });
  }
  const bool dict_left = sides == DictSides::Left;
  std::optional<containers::DelayedDict<Value>> dict;
  // A placeholder that either branch below overwrites before the walk uses it.
  Number scalar = Number::integer(0);
  // The left operand is converted first.
  if (dict_left) {
    EvalResult<containers::DelayedDict<Value>> d = value_into_dict(std::move(lhs));
    if (!d) return std::unexpected(std::move(d.error()));
    EvalResult<Number> b = value_into_constant(std::move(rhs));
    if (!b) return std::unexpected(std::move(b.error()));
    dict = std::move(*d);
    scalar = *b;
  } else {
    EvalResult<Number> a = value_into_constant(std::move(lhs));
    if (!a) return std::unexpected(std::move(a.error()));
    EvalResult<containers::DelayedDict<Value>> d = value_into_dict(std::move(rhs));
    if (!d) return std::unexpected(std::move(d.error()));
    dict = std::move(*d);
    scalar = *a;
  }
  // Values are fetched and reduced one key at a time, so those after the first false entry are not
  // computed by this walk.
  return all_of([&](auto&& visit) { dict->keys.for_each_indexed(visit); },
                [&](containers::Index, const containers::Subscript& key) -> EvalResult<bool> {
                  EvalResult<Number> x = value_into_constant(dict->get(key));
                  if (!x) return std::unexpected(std::move(x.error()));
                  return dict_left ? entry(*x, scalar) : entry(scalar, *x);
                });
}

}  // namespace

EvalResult<bool> compare_values(const typing::StaticComparisonCase& comparison,
                                ast::ComparisonOp op, Value lhs, Value rhs) {
  return std::visit(
      [&](const auto& c) -> EvalResult<bool> {
        using C = std::decay_t<decltype(c)>;
        // Having a key member is what marks a dictionary case. The other cases get a temporary
        // Compare that refers to this function's own parameters, so what it moves from is not the
        // caller's value.
        if constexpr (requires { c.key; })
          return compare_dict_entries(*c.inner, op, dict_sides<C>(), std::move(lhs),
                                      std::move(rhs));
        else
          return Compare{op, lhs, rhs}(c);
      },
      comparison.node);
}

}  // namespace bq::values
