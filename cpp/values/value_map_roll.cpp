#include "values/value_map_roll.h"

#include <memory>
#include <utility>

#include "containers/array_axes.h"
#include "containers/jagged_transforms.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"

namespace bq::values {
namespace {

using Functor = typing::FunctorDict;

// The collection converted to what the evidence says it is, kept as a value of that kind; a
// collection read as a stream is kept as it is (an Error value gives its error).
EvalResult<Value> prepare_collection(const Functor& dict, Value collection) {
  if (collection.is<Error>())
    return std::unexpected(clone_eval_error(*collection.as<Error>().error));
  if (const auto* array = std::get_if<Functor::TensorLike>(&dict.node)) {
    if (array->spec.node.index() == 1) {
      auto j = value_into_jagged_array(std::move(collection));
      if (!j) return std::unexpected(std::move(j.error()));
      return jagged_value(std::move(*j));
    }
    auto t = value_into_tensor(std::move(collection));
    if (!t) return std::unexpected(std::move(t.error()));
    return tensor_value(std::move(*t));
  }
  if (std::holds_alternative<Functor::Stream>(dict.node)) return collection;
  auto d = value_into_dict(std::move(collection));
  if (!d) return std::unexpected(std::move(d.error()));
  return dict_value(std::move(*d));
}

}  // namespace

EvalResult<Value> eval_map(const Functor& dict, Value fun, Value collection) {
  const bool fun_stuck = fun.is<Neutral>();
  const bool collection_stuck = collection.is<Neutral>();
  if (fun_stuck || collection_stuck) {
    if (fun_stuck && !collection_stuck) {
      EvalResult<Value> prepared = prepare_collection(dict, std::move(collection));
      if (!prepared) return prepared;
      collection = std::move(*prepared);
    } else if (!fun_stuck) {
      EvalResult<Lam> lam = value_into_lambda(std::move(fun));
      if (!lam) return std::unexpected(std::move(lam.error()));
      fun = std::move(*lam);
    }
    return neutral_value(NeutralTerm{NeutralTerm::Map{{*neutral_pair(fun, collection)}}});
  }
  EvalResult<Lam> lam = value_into_lambda(std::move(fun));
  if (!lam) return std::unexpected(std::move(lam.error()));
  if (const auto* stream = std::get_if<Functor::Stream>(&dict.node)) {
    if (collection.is<Error>())
      return std::unexpected(clone_eval_error(*collection.as<Error>().error));
    EvalResult<StreamForm> inner = coerce_value_to_type(*stream->set_dict, std::move(collection));
    if (!inner) return std::unexpected(std::move(inner.error()));
    return stream_value(
        StreamForm{StreamForm::Map{*lam, std::make_shared<const StreamForm>(std::move(*inner))}});
  }
  EvalResult<Value> prepared = prepare_collection(dict, std::move(collection));
  if (!prepared) return prepared;
  const Lam f = *lam;
  auto apply = [f](Value element) { return f(std::move(element)); };
  if (prepared->is<Tensor>())
    return tensor_value(containers::map_array(prepared->as<Tensor>().array, apply));
  if (prepared->is<JaggedArray>())
    return jagged_value(containers::map_elements(prepared->as<JaggedArray>().array, apply));
  // The source is shared, never copied: a copy of a dictionary copies its functions, and with
  // them every function they captured down its chain.
  auto d =
      std::make_shared<const containers::DelayedDict<Value>>(std::move(prepared->as<Dict>().dict));
  return dict_value(containers::derived_dict<Value>(
      d->keys, [d](const containers::Subscript& k) { return d->contains(k); },
      [f, d](const containers::Subscript& k) { return f(d->get(k)); },
      containers::dict_depth_over(*d)));
}

EvalResult<Value> eval_roll(Value array, Value offset, std::optional<std::uint64_t> axis) {
  const bool array_stuck = array.is<Neutral>();
  const bool offset_stuck = offset.is<Neutral>();
  if (array_stuck || offset_stuck) {
    if (array_stuck && !offset_stuck) {
      EvalResult<std::int64_t> shift = value_into_i64(std::move(offset));
      if (!shift) return std::unexpected(std::move(shift.error()));
      offset = integer_value(*shift);
    } else if (!array_stuck) {
      auto t = value_into_tensor(std::move(array));
      if (!t) return std::unexpected(std::move(t.error()));
      array = tensor_value(std::move(*t));
    }
    return neutral_value(NeutralTerm{NeutralTerm::Roll{{*neutral_pair(array, offset)}, axis}});
  }
  EvalResult<containers::DelayedArray<Value>> t = value_into_tensor(std::move(array));
  if (!t) return std::unexpected(std::move(t.error()));
  EvalResult<std::int64_t> shift = value_into_i64(std::move(offset));
  if (!shift) return std::unexpected(std::move(shift.error()));
  if (t->ndim() == 0) return tensor_value(std::move(*t));
  const std::uint64_t along = axis.value_or(t->ndim() - 1);
  return tensor_value(containers::roll(std::move(*t), along, *shift));
}

}  // namespace bq::values
