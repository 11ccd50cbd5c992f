// Reading a value as a set, and the set operations of two streams.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "numbers/number_conversion.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"

namespace bq::values {

namespace {

using SetDict = ast::ToStreamDict;

// A natural n is read as the range with the bounds 0 and n, so 3 gives Range{0, 3}. The value must
// first reduce to a constant, and that constant must then fit a usize. A failure of the second
// step is turned into an evaluation error by conversion_error.
EvalResult<StreamForm> range_of_natural(Value v) {
  auto constant = value_into_constant(std::move(v));
  if (!constant) return std::unexpected(std::move(constant.error()));
  auto n = numbers::number_to_usize((*constant));
  if (!n) return std::unexpected(conversion_error(std::move(n.error())));
  return StreamForm{StreamForm::Range{0, static_cast<std::uint64_t>(*n)}};
}

// The spec decides between the two array kinds, not the value: anything that is not a jagged spec
// goes through the tensor conversion, and a value of the wrong kind fails there.
EvalResult<StreamForm> array_form(const ast::TensorLikeSpec& spec, Value v) {
  if (std::holds_alternative<ast::JaggedSpec<ast::TypedPhase>>(spec.node)) {
    auto jagged = value_into_jagged_array(std::move(v));
    if (!jagged) return std::unexpected(std::move(jagged.error()));
    return StreamForm{StreamForm::FromJaggedArray{std::move((*jagged))}};
  }
  auto tensor = value_into_tensor(std::move(v));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  return StreamForm{StreamForm::FromTensor{std::move((*tensor))}};
}

// Each tuple item is coerced under the dict at the same position, through coerce_value_to_type
// again, so a product may hold further products. The first item that fails ends the whole
// conversion.
EvalResult<StreamForm> product_form(const SetDict::Product& dicts, Value v) {
  auto tuple = value_into_tuple(std::move(v));
  if (!tuple) return std::unexpected(std::move(tuple.error()));
  std::vector<Value>& items = (*tuple);
  const std::size_t n = std::min(items.size(), dicts.component_dicts.size());
  StreamForm::Product product;
  product.components.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto component = coerce_value_to_type(*dicts.component_dicts[i], std::move(items[i]));
    if (!component) return std::unexpected(std::move(component.error()));
    product.components.push_back(std::move((*component)));
  }
  return StreamForm{std::move(product)};
}

// Builds a lazy array with the shape of the key array, whose element i is the dictionary's value
// at key i. No value is looked up until the array is read.
EvalResult<StreamForm> dict_values_form(Value v) {
  auto dict = value_into_dict(std::move(v));
  if (!dict) return std::unexpected(std::move(dict.error()));
  containers::DelayedDict<Value> d = std::move(*dict);
  // The values read through the dictionary's chain as well as through its keys' producer.
  const std::uint32_t depth =
      std::max(containers::depth_over(d.keys.producer()), containers::dict_depth_over(d));
  // The lambda owns the key producer and the getter, so the array stays readable after d is gone.
  // The depth was computed above because d.get is moved out here.
  containers::DelayedArray<Value> values(
      d.keys.shape(),
      containers::array_producer<Value>([keys = d.keys.producer(), get = std::move(d.get)](
                                            containers::Index i) { return get(keys->call(i)); },
                                        depth));
  return StreamForm{StreamForm::FromTensor{std::move(values)}};
}

// Coerces v under dict and hands the result to wrap as a shared constant form. On failure wrap is
// not called and the error is passed on.
template <class Wrap>
EvalResult<StreamForm> wrapped(const SetDict& dict, Value v, Wrap wrap) {
  auto inner = coerce_value_to_type(dict, std::move(v));
  if (!inner) return std::unexpected(std::move(inner.error()));
  return wrap(std::make_shared<const StreamForm>(std::move((*inner))));
}

// A neutral operand of a set operation: the other operand read as a stream, kept as a value.
EvalResult<Value> stream_operand(Value v) {
  if (v.is<Stream>()) return v;
  return std::unexpected(value_into_stream(std::move(v)).error());
}

}  // namespace

// The alternative held by dict picks the conversion, and v is moved into exactly one branch.
EvalResult<StreamForm> coerce_value_to_type(const SetDict& dict, Value v) {
  return std::visit(
      [&](const auto& d) -> EvalResult<StreamForm> {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, SetDict::Stream>) {
          auto stream = value_into_stream(std::move(v));
          if (!stream) return std::unexpected(std::move(stream.error()));
          return std::move(*stream);
        } else if constexpr (std::is_same_v<D, SetDict::FromNatural> ||
                             std::is_same_v<D, SetDict::RangeNat>) {
          // Both natural-number alternatives share one reading, the range starting at 0.
          return range_of_natural(std::move(v));
        } else if constexpr (std::is_same_v<D, SetDict::TensorLike>) {
          return array_form(d.spec, std::move(v));
        } else if constexpr (std::is_same_v<D, SetDict::Product>) {
          return product_form(d, std::move(v));
        } else {
          // Every alternative not named above lands here, so a new one needs its own branch before
          // this, unless it too should be read as the values of a dictionary.
          return dict_values_form(std::move(v));
        }
      },
      dict.node);
}

// The coerced form becomes the inner stream of a Unique node; no items are compared in this
// function.
EvalResult<StreamForm> eval_op_coerce_arg(const SetDict& dict, Value v) {
  return wrapped(dict, std::move(v), [](std::shared_ptr<const StreamForm> inner) {
    return StreamForm{StreamForm::Unique{std::move(inner)}};
  });
}

// Same path as eval_op_coerce_arg, but the inner stream goes under an Enumerate node.
EvalResult<StreamForm> eval_op_coerce_arg_b(const SetDict& dict, Value v) {
  return wrapped(dict, std::move(v), [](std::shared_ptr<const StreamForm> inner) {
    return StreamForm{StreamForm::Enumerate{std::move(inner)}};
  });
}

// With a neutral operand the operation is kept as a stuck term; otherwise both operands are
// converted to forms and joined under the node that op selects. The set itself is not computed
// here.
EvalResult<Value> stream_set_operation(ast::BinaryLogicalOp op, Value lhs, Value rhs) {
  const bool left_neutral = lhs.is<Neutral>();
  const bool right_neutral = rhs.is<Neutral>();
  if (left_neutral || right_neutral) {
    // Only the concrete operands are read, left before right.
    if (!left_neutral) {
      auto read = stream_operand(std::move(lhs));
      if (!read) return std::unexpected(std::move(read.error()));
      lhs = std::move((*read));
    }
    if (!right_neutral) {
      auto read = stream_operand(std::move(rhs));
      if (!read) return std::unexpected(std::move(read.error()));
      rhs = std::move((*read));
    }
    // At least one side is still neutral at this point, which is what the unchecked dereference of
    // pair below relies on.
    std::optional<NeutralPair> pair = neutral_pair(lhs, rhs);
    return neutral_value(NeutralTerm{NeutralTerm::StreamBinaryLogical{std::move(*pair), op}});
  }
  // The left operand is converted first, so its error is the one reported when both would fail.
  auto left = value_into_stream(std::move(lhs));
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = value_into_stream(std::move(rhs));
  if (!right) return std::unexpected(std::move(right.error()));
  auto a = std::make_shared<const StreamForm>(std::move(*left));
  auto b = std::make_shared<const StreamForm>(std::move(*right));
  switch (op) {
    case ast::BinaryLogicalOp::And:
      return stream_value(StreamForm{StreamForm::Intersect{std::move(a), std::move(b)}});
    case ast::BinaryLogicalOp::Or:
      return stream_value(StreamForm{StreamForm::Union{std::move(a), std::move(b)}});
    case ast::BinaryLogicalOp::Xor:
      return stream_value(StreamForm{StreamForm::SymmetricDiff{std::move(a), std::move(b)}});
    case ast::BinaryLogicalOp::Diff:
      return stream_value(StreamForm{StreamForm::Diff{std::move(a), std::move(b)}});
  }
  // Reached only when op holds a value outside the four cases above.
  support::throw_internal_error("unknown set operation");
}

}  // namespace bq::values
