/*
 * Takes two operands through one sequence: the broadcast case tells what kind each side must be,
 * the sides are converted to it, and the pair is then combined or kept stuck. Container results
 * hold an ElementOp that calls evaluate_binary_on_values again with the inner case whenever an
 * element is read, so nested containers unfold one level per read. A failure found while preparing
 * the operands is returned at once, while one met in an element becomes an Error value inside the
 * container. Comparisons take a separate route: operand errors are checked first, then the plan
 * decides between an immediate bool and a kept comparison.
 */
#include "values/value_binary.h"

#include <memory>
#include <utility>

#include "containers/jagged_transforms.h"
#include "diagnostics/records/compiler_error.h"
#include "values/function_arith.h"
#include "values/term_array_producer.h"
#include "values/value_comparison.h"
#include "values/value_conversion.h"
#include "values/value_debug.h"
#include "values/value_errors.h"

namespace bq::values {
namespace {

using BinaryCase = typing::BinaryNumericDict;
using diagnostics::CompilerErrorMessage;

// What a case expects of one side.
enum class Expect { Function, Tensor, Jagged, Dict };

// Maps a broadcast case to the kinds of its left and right operand. Only the mixed array and
// scalar cases consult the spec for jaggedness; two arrays are both expected as tensors. The last
// branch takes every case not listed, so a new case without a branch of its own is treated as two
// dictionaries.
template <class C>
std::pair<Expect, Expect> expectations(const C& c) {
  const auto array = [](const typing::TensorLikeSpec& s) {
    return s.is_jagged() ? Expect::Jagged : Expect::Tensor;
  };
  if constexpr (std::is_same_v<C, BinaryCase::Scalar>)
    return {Expect::Function, Expect::Function};
  else if constexpr (std::is_same_v<C, BinaryCase::TensorLikeVsScalar>)
    return {array(c.spec), Expect::Function};
  else if constexpr (std::is_same_v<C, BinaryCase::ScalarVsTensorLike>)
    return {Expect::Function, array(c.spec)};
  else if constexpr (std::is_same_v<C, BinaryCase::TensorLikeVsTensorLike>)
    return {Expect::Tensor, Expect::Tensor};
  else if constexpr (std::is_same_v<C, BinaryCase::TotalDictVsScalar> ||
                     std::is_same_v<C, BinaryCase::PartialDictVsScalar>)
    return {Expect::Dict, Expect::Function};
  else if constexpr (std::is_same_v<C, BinaryCase::ScalarVsTotalDict> ||
                     std::is_same_v<C, BinaryCase::ScalarVsPartialDict>)
    return {Expect::Function, Expect::Dict};
  else
    return {Expect::Dict, Expect::Dict};
}

// A converted payload wrapped back into a value of its kind.
template <class T, class Wrap>
EvalResult<Value> rewrap(EvalResult<T> r, Wrap wrap) {
  if (!r) return std::unexpected(std::move(r.error()));
  return wrap(std::move(*r));
}

// The operand converted to what its side expects, kept as a value of that kind.
EvalResult<Value> convert(Expect expect, Value v) {
  switch (expect) {
    case Expect::Function:
      return rewrap(value_into_ommx_function(std::move(v)), function_value);
    case Expect::Tensor:
      return rewrap(value_into_tensor(std::move(v)), tensor_value);
    case Expect::Jagged:
      return rewrap(value_into_jagged_array(std::move(v)), jagged_value);
    case Expect::Dict:
      return rewrap(value_into_dict(std::move(v)), dict_value);
  }
  support::throw_internal_error("operand expectation out of range");
}

// Only the operator and the operands go into the stuck term; the broadcast case is not recorded in
// it.
Value stuck_arithmetic(ast::BinaryNumericOp op, NeutralPair pair) {
  return neutral_value(NeutralTerm{NeutralTerm::BinaryNumeric{{std::move(pair), op}}});
}

// The element computation installed in lazy results: a failure becomes an Error element.
struct ElementOp {
  // The case for one pair of elements. It is held by a counted reference because the lazy results
  // that copy this object can outlive the call that made them.
  ast::Rc<BinaryCase> inner;
  ast::BinaryNumericOp op;
  Value operator()(Value a, Value b) const {
    // A producer must return a plain Value, so an error cannot be returned as such and is stored
    // as the element. The other elements stay readable.
    return value_or_error(evaluate_binary_on_values(*inner, op, std::move(a), std::move(b)));
  }
};

// Expects operands already converted by convert, with a container on at least one side. The order
// of the tests matters: the tests for a pair come before those for a single tensor or dictionary,
// since a pair would also satisfy the single test and its other side would then be treated as a
// scalar.
EvalResult<Value> combine_containers(ast::Rc<BinaryCase> inner, ast::BinaryNumericOp op, Value lhs,
                                     Value rhs) {
  // Arrays of simple terms stay arrays of records (the same values, read faster by sums).
  if (auto terms = combined_term_array(inner, op, lhs, rhs)) return tensor_value(std::move(*terms));
  const ElementOp element{std::move(inner), op};
  if (lhs.is<Tensor>() && rhs.is<Tensor>()) {
    const auto& a = lhs.as<Tensor>().array;
    const auto& b = rhs.as<Tensor>().array;
    // Shapes are checked now, not on reading, so a mismatch fails the whole operation instead of
    // leaving Error elements.
    std::optional<containers::CombinedShape> combined = containers::combined_shape(a, b);
    if (!combined)
      return std::unexpected(eval_error({CompilerErrorMessage::TensorError{
          diagnostics::DelayedArrayError{diagnostics::DelayedArrayError::ShapeMismatch{
              {a.shape().begin(), a.shape().end()}, {b.shape().begin(), b.shape().end()}}}}}));
    // Element i reads both producers at the same index i. The depth is taken over both chains, as
    // reading one element runs through the two of them.
    return tensor_value(containers::DelayedArray<Value>(
        std::move(combined->shape),
        containers::array_producer<Value>(
            [element, left = a.producer(), right = b.producer()](containers::Index i) {
              return element(left->call(i), right->call(i));
            },
            containers::depth_over(a.producer(), b.producer())),
        combined->open));
  }
  if (lhs.is<Tensor>())
    return tensor_value(containers::map_array(
        lhs.as<Tensor>().array, [element, rhs](Value a) { return element(std::move(a), rhs); }));
  // The scalar stays the left argument. For subtraction, 10 and [1, 4] must give 9 and 6, which
  // swapped arguments would turn into -9 and -6.
  if (rhs.is<Tensor>())
    return tensor_value(containers::map_array(
        rhs.as<Tensor>().array, [element, lhs](Value b) { return element(lhs, std::move(b)); }));
  if (lhs.is<JaggedArray>())
    return jagged_value(
        containers::map_elements(lhs.as<JaggedArray>().array,
                                 [element, rhs](Value a) { return element(std::move(a), rhs); }));
  if (rhs.is<JaggedArray>())
    return jagged_value(
        containers::map_elements(rhs.as<JaggedArray>().array,
                                 [element, lhs](Value b) { return element(lhs, std::move(b)); }));
  // The operands are shared by the derived dictionary, never copied: a copy of a dictionary
  // copies its functions, and with them every function they captured down its chain.
  using SharedDict = std::shared_ptr<const containers::DelayedDict<Value>>;
  // Moves the dictionary out of the operand, so neither lhs nor rhs may be read as a dictionary
  // after its call.
  auto shared = [](Value& v) -> SharedDict {
    return std::make_shared<const containers::DelayedDict<Value>>(std::move(v.as<Dict>().dict));
  };
  if (lhs.is<Dict>() && rhs.is<Dict>()) {
    const SharedDict a = shared(lhs);
    const SharedDict b = shared(rhs);
    // The left key list; a key only the left operand holds is not contained, and reading its
    // value reports the missing key instead of reading past the right operand's data.
    return dict_value(containers::derived_dict<Value>(
        a->keys,
        [a, b](const containers::Subscript& k) { return a->contains(k) && b->contains(k); },
        [element, a, b](const containers::Subscript& k) {
          // With left keys 1 and 2 and right keys 2 and 3, the result lists 1 and 2, contains only
          // 2, and gives an Error element naming key 1 when 1 is read.
          if (!b->contains(k)) return error_value(invalid_dict_key_error(key_to_value(k)));
          return element(a->get(k), b->get(k));
        },
        containers::dict_depth_over(*a, *b)));
  }
  // Exactly one side is a dictionary here. It goes into d, and the other side is moved into the
  // scalar capture, so no operand is moved twice.
  const bool dict_left = lhs.is<Dict>();
  const SharedDict d = shared(dict_left ? lhs : rhs);
  return dict_value(containers::derived_dict<Value>(
      d->keys, [d](const containers::Subscript& k) { return d->contains(k); },
      [element, d, scalar = dict_left ? std::move(rhs) : std::move(lhs),
       dict_left](const containers::Subscript& k) {
        return dict_left ? element(d->get(k), scalar) : element(scalar, d->get(k));
      },
      containers::dict_depth_over(*d)));
}

}  // namespace

// A key of one part is unwrapped: the single part 3 gives the integer 3, while the parts 3 and "a"
// give the tuple (3, "a").
Value key_to_value(const containers::Subscript& key) {
  auto part = [](const containers::SubscriptItem& item) {
    return item.is_integer() ? integer_value(item.as_integer()) : string_value(item.as_string());
  };
  if (key.items.size() == 1) return part(key.items.front());
  std::vector<Value> parts;
  parts.reserve(key.items.size());
  for (const containers::SubscriptItem& item : key.items) parts.push_back(part(item));
  return tuple_value(std::move(parts));
}

EvalResult<Value> evaluate_binary_on_values(const BinaryCase& broadcast, ast::BinaryNumericOp op,
                                            Value lhs, Value rhs) {
  const auto [left_expect, right_expect] =
      std::visit([](const auto& c) { return expectations(c); }, broadcast.node);
  const bool left_stuck = lhs.is<Neutral>();
  const bool right_stuck = rhs.is<Neutral>();
  // With both sides stuck there is nothing to convert, so the two terms are kept as they are.
  if (left_stuck && right_stuck)
    return stuck_arithmetic(
        op, NeutralPair{NeutralPair::NeutralBoth{lhs.as<Neutral>().term, rhs.as<Neutral>().term}});
  // The concrete side is still converted, so an operand of the wrong kind is reported now and the
  // stuck term holds a value of the expected kind.
  if (left_stuck || right_stuck) {
    EvalResult<Value> other =
        left_stuck ? convert(right_expect, std::move(rhs)) : convert(left_expect, std::move(lhs));
    if (!other) return other;
    if (left_stuck)
      return stuck_arithmetic(
          op, NeutralPair{NeutralPair::NeutralLeft{lhs.as<Neutral>().term, std::move(*other)}});
    return stuck_arithmetic(
        op, NeutralPair{NeutralPair::NeutralRight{std::move(*other), rhs.as<Neutral>().term}});
  }
  EvalResult<Value> left = convert(left_expect, std::move(lhs));
  if (!left) return left;
  EvalResult<Value> right = convert(right_expect, std::move(rhs));
  if (!right) return right;
  // Both sides are Function values after conversion, so the scalar case finishes here and never
  // reaches the lookup of an inner case.
  if (std::holds_alternative<BinaryCase::Scalar>(broadcast.node))
    return function_value(combine_functions(op, std::move(left->as<Function>().repr),
                                            std::move(right->as<Function>().repr)));
  // The visitor has to compile for each alternative, including the scalar one without an inner
  // member; that branch cannot run after the return above.
  const ast::Rc<BinaryCase> inner = std::visit(
      [](const auto& c) -> ast::Rc<BinaryCase> {
        if constexpr (requires { c.inner; })
          return c.inner;
        else
          support::throw_internal_error("a scalar case has no element case");
      },
      broadcast.node);
  return combine_containers(inner, op, std::move(*left), std::move(*right));
}

// A temporary case is enough, because the scalar path keeps no reference to it in its result.
EvalResult<Value> combine_values_e(ast::BinaryNumericOp op, Value lhs, Value rhs) {
  return evaluate_binary_on_values(BinaryCase::Scalar{}, op, std::move(lhs), std::move(rhs));
}

EvalResult<Value> combine_values(ast::ComparisonOp op, Value lhs, Value rhs,
                                 const typing::ComparisonDict& plan) {
  const bool left_stuck = lhs.is<Neutral>();
  const bool right_stuck = rhs.is<Neutral>();
  if (left_stuck || right_stuck) {
    // An Error operand ends the comparison even beside a neutral one, rather than being buried in
    // a stuck term. The left side is looked at first. The error is cloned because the operand is
    // only read through a const pointer.
    for (const Value* side : {&lhs, &rhs})
      if (side->is<Error>()) return std::unexpected(clone_eval_error(*side->as<Error>().error));
    std::optional<NeutralPair> pair = neutral_pair(lhs, rhs);
    return neutral_value(NeutralTerm{NeutralTerm::Comparison{{std::move(*pair), op}}});
  }
  for (const Value* side : {&lhs, &rhs})
    if (side->is<Error>()) return std::unexpected(clone_eval_error(*side->as<Error>().error));
  // A static plan gives a bool right away; under any other plan the operands go unconverted into
  // the kept comparison.
  if (const auto* decided = std::get_if<typing::ComparisonDict::Static>(&plan.node)) {
    EvalResult<bool> holds = compare_values(decided->case_, op, std::move(lhs), std::move(rhs));
    if (!holds) return std::unexpected(std::move(holds.error()));
    return bool_value(*holds);
  }
  return comparison_value(op, std::move(lhs), std::move(rhs));
}

}  // namespace bq::values
