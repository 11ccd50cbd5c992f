/*
 * Turns an evaluated value into the payload one caller needs, or into an error saying why that is
 * impossible. The single-kind conversions all go through `strict`, which tests the kind once and
 * moves the payload out. The numeric and function conversions are more lenient: some unwrap
 * tensors without axes, and the integer ones build on `value_into_constant`. Bounds over
 * containers stay lazy, wrapping the element source so that a bad element fails only when it is
 * read. Kind mismatches end in `refuse`, so an `Error` value keeps its original failure on the way
 * through.
 */
#include "values/value_conversion.h"

#include <string>
#include <utility>

#include "numbers/number_conversion.h"

namespace bq::values {
namespace {

// The error of a value that is not of the wanted kind: the carried error of an `Error` value,
// else the conversion error from the value's kind text.
EvalError refuse(const Value& v, std::string to) {
  // Cloned because `v` is only borrowed here and keeps its own error.
  if (v.is<Error>()) return clone_eval_error(*v.as<Error>().error);
  return conversion_error(value_kind_name(v), std::move(to));
}

// Accepts exactly kind `K`, with no unwrapping or coercion: a `Constant` is not read as a Bool,
// and a tensor without axes holding a Bool is refused too. `take` runs only on a match, so `v` is
// still whole when `refuse` reads its kind.
template <class K, class R, class Take>
EvalResult<R> strict(Value v, const char* to, Take take) {
  if (v.is<K>()) return take(std::move(v.as<K>()));
  return std::unexpected(refuse(v, to));
}

// Carries a number conversion's failure over into the evaluation error type; a success passes
// through unchanged.
template <class T>
EvalResult<T> from_number_conversion(std::expected<T, ast::ConversionError> r) {
  if (r) return *r;
  return std::unexpected(conversion_error(std::move(r.error())));
}

}  // namespace

EvalResult<bool> value_into_bool(Value v) {
  return strict<Bool, bool>(std::move(v), "Bool", [](Bool b) { return b.value; });
}

EvalResult<std::vector<Value>> value_into_tuple(Value v) {
  return strict<Tuple, std::vector<Value>>(std::move(v), "Tuple",
                                           [](Tuple t) { return std::move(t.items); });
}

EvalResult<containers::DelayedArray<Value>> value_into_tensor(Value v) {
  return strict<Tensor, containers::DelayedArray<Value>>(
      std::move(v), "Tensor", [](Tensor t) { return std::move(t.array); });
}

EvalResult<containers::DelayedJaggedArray<Value>> value_into_jagged_array(Value v) {
  return strict<JaggedArray, containers::DelayedJaggedArray<Value>>(
      std::move(v), "JaggedArray", [](JaggedArray j) { return std::move(j.array); });
}

// The form is copied out from behind its pointer, where the tensor and dictionary conversions move
// their payload.
EvalResult<StreamForm> value_into_stream(Value v) {
  return strict<Stream, StreamForm>(std::move(v), "Stream", [](Stream s) { return *s.form; });
}

EvalResult<containers::DelayedDict<Value>> value_into_dict(Value v) {
  return strict<Dict, containers::DelayedDict<Value>>(std::move(v), "Dict",
                                                      [](Dict d) { return std::move(d.dict); });
}

EvalResult<Lam> value_into_lambda(Value v) {
  return strict<Lam, Lam>(std::move(v), "Lam", [](Lam l) { return l; });
}

EvalResult<Comparison> value_into_comparison(Value v) {
  return strict<Comparison, Comparison>(std::move(v), "Comparison", [](Comparison c) { return c; });
}

// The element may itself be a tensor without axes or a constant function; `value_into_constant`
// goes on from there.
EvalResult<numbers::Number> value_into_scalar_constant(containers::DelayedArray<Value> array) {
  std::optional<Value> element = std::move(array).into_scalar();
  if (!element) return std::unexpected(conversion_error("non-scalar tensor", "scalar"));
  return value_into_constant(std::move(*element));
}

// Two nested tensors without axes around the number 3 take two turns of the loop and then give 3.
// A tensor with axes at either depth ends in the "non-scalar tensor" error.
EvalResult<numbers::Number> value_into_constant(Value v) {
  // A tensor without axes is unwrapped in a loop: nesting depth costs no stack.
  while (v.is<Tensor>()) {
    std::optional<Value> element = std::move(v.as<Tensor>().array).into_scalar();
    if (!element) return std::unexpected(conversion_error("non-scalar tensor", "scalar"));
    Value next = std::move(*element);
    v = std::move(next);
  }
  if (v.is<Constant>()) return v.as<Constant>().number;
  // A function that still depends on variables fails with its function kind in the message, which
  // tells more than the value kind would.
  if (v.is<Function>()) {
    const FunctionRepr& f = v.as<Function>().repr;
    if (f.is_constant()) return f.number();
    return std::unexpected(conversion_error(std::string(function_kind_name(f)), "Scalar"));
  }
  return std::unexpected(refuse(v, "Constant"));
}

// Tensors are not unwrapped here; a caller that must accept a tensor without axes needs
// `value_into_ommx_function`.
EvalResult<FunctionRepr> value_into_arithmetic_function(Value v) {
  if (v.is<Constant>()) return FunctionRepr::constant(v.as<Constant>().number);
  if (v.is<Function>()) return std::move(v.as<Function>().repr);
  return std::unexpected(refuse(v, "arithmetic function"));
}

EvalResult<FunctionRepr> value_into_ommx_function(Value v) {
  while (v.is<Tensor>()) {
    std::optional<Value> element = std::move(v.as<Tensor>().array).into_scalar();
    if (!element) return std::unexpected(conversion_error("non-scalar tensor", "ommx function"));
    Value next = std::move(*element);
    v = std::move(next);
  }
  if (v.is<Constant>()) return FunctionRepr::constant(v.as<Constant>().number);
  if (v.is<Function>()) return std::move(v.as<Function>().repr);
  return std::unexpected(refuse(v, "Function"));
}

// Can fail at two points: the value is not a number, or the number does not convert to the integer
// type.
EvalResult<std::int64_t> value_into_i64(Value v) {
  EvalResult<numbers::Number> n = value_into_constant(std::move(v));
  if (!n) return std::unexpected(std::move(n.error()));
  return from_number_conversion(numbers::number_to_i64(*n));
}

EvalResult<std::size_t> value_into_usize(Value v) {
  EvalResult<numbers::Number> n = value_into_constant(std::move(v));
  if (!n) return std::unexpected(std::move(n.error()));
  return from_number_conversion(numbers::number_to_usize(*n));
}

// Only a `Constant` avoids the copy; any other kind is copied, because the consuming conversion
// needs a value of its own.
EvalResult<std::size_t> value_as_usize(const Value& v) {
  if (v.is<Constant>())
    return from_number_conversion(numbers::number_to_usize(v.as<Constant>().number));
  return value_into_usize(v);
}

// The kind alone decides the form of the bound, so a tensor without axes becomes a `Tensor` bound
// and not a `Scalar` one.
EvalResult<EvaluatedBound> value_into_bound(Value v) {
  using Bound = EvaluatedBound;
  if (v.is<Constant>()) return Bound{Bound::Scalar{v.as<Constant>().number}};
  if (v.is<Function>() && v.as<Function>().repr.is_constant())
    return Bound{Bound::Scalar{v.as<Function>().repr.number()}};
  if (v.is<Tensor>()) {
    containers::DelayedArray<Value> array = std::move(v.as<Tensor>().array);
    // The new producer captures the source itself, so it does not depend on the local `array`.
    // Each element's result is carried separately: one unreadable element does not fail the whole
    // bound.
    auto source = array.producer();
    return Bound{Bound::Tensor{containers::DelayedArray<EvalResult<numbers::Number>>(
        array.shape(),
        containers::array_producer<EvalResult<numbers::Number>>(
            [source](containers::Index index) { return value_into_constant(source->call(index)); },
            containers::depth_over(source)))}};
  }
  if (v.is<Dict>()) {
    containers::DelayedDict<Value> dict = std::move(v.as<Dict>().dict);
    // Taken before `dict` is partly moved from below. Keys and membership pass through unchanged,
    // so asking for them converts nothing; only a lookup runs the conversion.
    auto get = dict.get;
    return Bound{Bound::Dict{containers::DelayedDict<EvalResult<numbers::Number>>{
        std::move(dict.keys), std::move(dict.contains),
        [get](const containers::Subscript& key) { return value_into_constant(get(key)); }}}};
  }
  return std::unexpected(refuse(v, "bound"));
}

Value value_or_error(EvalResult<Value> r) {
  if (r) return std::move(*r);
  return error_value(std::move(r.error()));
}

}  // namespace bq::values
