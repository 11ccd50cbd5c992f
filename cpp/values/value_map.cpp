/*
 * Builds the results of map, filter and flat_map as delayed containers, stream forms or neutral
 * terms. Each entry function first lets neutral_case deal with a neutral operand, then converts
 * the function to a lambda, and only then reads the collection, so with two bad operands the
 * function's error is the one reported. Filter and flat_map share stream_mapping and differ in the
 * form they build, while map chooses between a stream and a stored collection by its evidence.
 */
#include "values/value_map.h"

#include <memory>
#include <utility>

#include "containers/jagged_transforms.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"

namespace bq::values {

namespace {

enum class Mapping : std::uint8_t { Map, Filter, FlatMap };

// FlatMap is built after the switch, so every path through the function returns a value.
Value neutral_mapping(Mapping kind, NeutralPair pair) {
  switch (kind) {
    case Mapping::Map:
      return neutral_value(NeutralTerm{NeutralTerm::Map{std::move(pair)}});
    case Mapping::Filter:
      return neutral_value(NeutralTerm{NeutralTerm::Filter{std::move(pair)}});
    case Mapping::FlatMap:
      break;
  }
  return neutral_value(NeutralTerm{NeutralTerm::FlatMap{std::move(pair)}});
}

EvalResult<Value> map_collection(Value v, const typing::FunctorDict* dict);

// A collection meant to be a stream is only checked for being an Error; it is not converted,
// because the neutral term keeps it as a plain value.
EvalResult<Value> stream_operand(Value v, const typing::FunctorDict*) {
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  return v;
}

// The neutral cases shared by map, filter and flat_map; nothing when neither is neutral.
std::optional<EvalResult<Value>> neutral_case(Mapping kind, Value& function, Value& collection,
                                              const typing::FunctorDict* dict) {
  const bool f_neutral = function.is<Neutral>();
  const bool c_neutral = collection.is<Neutral>();
  // Nothing has been moved at this point, so a caller that gets no result can go on using both
  // operands.
  if (!f_neutral && !c_neutral) return std::nullopt;
  if (f_neutral && !c_neutral) {
    // Only a map passes evidence here; filter and flat_map pass null and so take the stream
    // branch. Converting the collection now reports a wrong kind at once, although the function is
    // still unknown.
    auto prepared = dict && !std::holds_alternative<typing::FunctorDict::Stream>(dict->node)
                        ? map_collection(std::move(collection), dict)
                        : stream_operand(std::move(collection), dict);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    collection = std::move(*prepared);
  } else if (!f_neutral) {
    // The function is known and the collection neutral, so the function must already convert to a
    // lambda. When both are neutral neither branch runs and both are kept as they came.
    auto lam = value_into_lambda(std::move(function));
    if (!lam) return std::unexpected(std::move(lam.error()));
    function = Value(std::move(*lam));
  }
  // The pair is dereferenced without a check because at least one operand is neutral here.
  return neutral_mapping(kind, *neutral_pair(function, collection));
}

// A tensor, jagged array or dictionary read for a map (kept as a value of its kind).
EvalResult<Value> map_collection(Value v, const typing::FunctorDict* dict) {
  // The evidence must be non-null and must not be a stream: whatever is not tensor-like is read as
  // a dictionary.
  if (const auto* array = std::get_if<typing::FunctorDict::TensorLike>(&dict->node)) {
    if (std::holds_alternative<ast::JaggedSpec<ast::TypedPhase>>(array->spec.node)) {
      auto jagged = value_into_jagged_array(std::move(v));
      if (!jagged) return std::unexpected(std::move(jagged.error()));
      return jagged_value(std::move(*jagged));
    }
    auto tensor = value_into_tensor(std::move(v));
    if (!tensor) return std::unexpected(std::move(tensor.error()));
    return tensor_value(std::move(*tensor));
  }
  auto d = value_into_dict(std::move(v));
  if (!d) return std::unexpected(std::move(d.error()));
  return dict_value(std::move(*d));
}

EvalResult<std::shared_ptr<const StreamForm>> read_as_stream(const ast::ToStreamDict& dict,
                                                             Value v) {
  // An Error value hands on the error it carries before any conversion is tried.
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  auto form = coerce_value_to_type(dict, std::move(v));
  if (!form) return std::unexpected(std::move(form.error()));
  return std::make_shared<const StreamForm>(std::move(*form));
}

// filter and flat_map: a neutral case, else the function, then the collection read as a
// stream, wrapped into the form `build` makes.
template <class Build>
EvalResult<Value> stream_mapping(Mapping kind, Value function, Value collection,
                                 const ast::ToStreamDict& domain, Build build) {
  // The null evidence makes neutral_case treat the collection as a stream.
  if (auto neutral = neutral_case(kind, function, collection, nullptr)) return std::move(*neutral);
  auto lam = value_into_lambda(std::move(function));
  if (!lam) return std::unexpected(std::move(lam.error()));
  auto inner = read_as_stream(domain, std::move(collection));
  if (!inner) return std::unexpected(std::move(inner.error()));
  return stream_value(build(std::move(*lam), std::move(*inner)));
}

}  // namespace

EvalResult<Value> eval_binary_dispatch_b(const typing::FunctorDict& dict, Value function,
                                         Value collection) {
  if (auto neutral = neutral_case(Mapping::Map, function, collection, &dict))
    return std::move(*neutral);
  auto lam = value_into_lambda(std::move(function));
  if (!lam) return std::unexpected(std::move(lam.error()));
  if (const auto* stream = std::get_if<typing::FunctorDict::Stream>(&dict.node)) {
    auto inner = read_as_stream(*stream->set_dict, std::move(collection));
    if (!inner) return std::unexpected(std::move(inner.error()));
    return stream_value(StreamForm{StreamForm::Map{std::move(*lam), std::move(*inner)}});
  }
  auto read = map_collection(std::move(collection), &dict);
  if (!read) return std::unexpected(std::move(read.error()));
  auto apply = [f = std::move(*lam)](Value element) { return f(std::move(element)); };
  // The kind to map over is the one map_collection produced: a tensor, a jagged array or, in the
  // default branch, a dictionary.
  switch (read->kind()) {
    case Value::Kind::Tensor:
      return tensor_value(containers::map_array(std::move(read->as<Tensor>().array), apply));
    case Value::Kind::JaggedArray:
      return jagged_value(
          containers::map_elements(std::move(read->as<JaggedArray>().array), apply));
    default: {
      containers::DelayedDict<Value> d = std::move(read->as<Dict>().dict);
      // The old getter moves into the new one before the assignment replaces it. Keys are left
      // alone, and this wrapper stores no results, so each call of it applies the function again.
      d.get = [get = std::move(d.get), apply](const containers::Subscript& key) {
        return apply(get(key));
      };
      return dict_value(std::move(d));
    }
  }
}

EvalResult<Value> combine_values_b(Value function, Value collection,
                                   const typing::FilterDict& dict) {
  return stream_mapping(Mapping::Filter, std::move(function), std::move(collection),
                        dict.domain_to_stream, [](Lam f, std::shared_ptr<const StreamForm> inner) {
                          return StreamForm{StreamForm::Filter{std::move(f), std::move(inner)}};
                        });
}

EvalResult<Value> combine_values_c(Value function, Value collection,
                                   const typing::FlatMapDict& dict) {
  // The lambda below holds this pointer by reference and moves it out, so it may run only once and
  // only during this call. stream_mapping keeps to both: it calls build at most once, before it
  // returns. With a neutral operand build is not called and the evidence is dropped.
  auto codomain = std::make_shared<const ast::ToStreamDict>(dict.codomain_to_stream);
  return stream_mapping(
      Mapping::FlatMap, std::move(function), std::move(collection), dict.domain_to_stream,
      [&codomain](Lam f, std::shared_ptr<const StreamForm> inner) {
        return StreamForm{StreamForm::FlatMap{std::move(f), std::move(inner), std::move(codomain)}};
      });
}

}  // namespace bq::values
