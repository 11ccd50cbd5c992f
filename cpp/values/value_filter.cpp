#include "values/value_filter.h"

#include <memory>
#include <utility>

#include "values/value_conversion.h"
#include "values/value_streams.h"

namespace bq::values {

namespace {

enum class Mapping : std::uint8_t { Filter, FlatMap };

// A neutral function or collection: the other operand is read (the function as a lambda; a
// collection that is an `Error` value gives its error) and the result is stuck.
std::optional<EvalResult<Value>> neutral_case(Mapping kind, Value& function, Value& collection) {
  const bool f_neutral = function.is<Neutral>();
  const bool c_neutral = collection.is<Neutral>();
  if (!f_neutral && !c_neutral) return std::nullopt;
  if (!c_neutral && collection.is<Error>())
    return std::unexpected(clone_eval_error(*collection.as<Error>().error));
  if (!f_neutral) {
    auto lam = value_into_lambda(std::move(function));
    if (!lam) return std::unexpected(std::move(lam.error()));
    function = Value(std::move(*lam));
  }
  NeutralPair pair = *neutral_pair(function, collection);
  if (kind == Mapping::Filter)
    return neutral_value(NeutralTerm{NeutralTerm::Filter{std::move(pair)}});
  return neutral_value(NeutralTerm{NeutralTerm::FlatMap{std::move(pair)}});
}

EvalResult<std::shared_ptr<const StreamForm>> read_as_stream(const ast::ToStreamDict& dict,
                                                             Value v) {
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
  if (auto neutral = neutral_case(kind, function, collection)) return std::move(*neutral);
  auto lam = value_into_lambda(std::move(function));
  if (!lam) return std::unexpected(std::move(lam.error()));
  auto inner = read_as_stream(domain, std::move(collection));
  if (!inner) return std::unexpected(std::move(inner.error()));
  return stream_value(build(std::move(*lam), std::move(*inner)));
}

}  // namespace

EvalResult<Value> combine_values_b(Value function, Value collection,
                                   const typing::FilterDict& dict) {
  return stream_mapping(Mapping::Filter, std::move(function), std::move(collection),
                        dict.domain_to_stream, [](Lam f, std::shared_ptr<const StreamForm> inner) {
                          return StreamForm{StreamForm::Filter{std::move(f), std::move(inner)}};
                        });
}

EvalResult<Value> combine_values_c(Value function, Value collection,
                                   const typing::FlatMapDict& dict) {
  auto codomain = std::make_shared<const ast::ToStreamDict>(dict.codomain_to_stream);
  return stream_mapping(
      Mapping::FlatMap, std::move(function), std::move(collection), dict.domain_to_stream,
      [&codomain](Lam f, std::shared_ptr<const StreamForm> inner) {
        return StreamForm{StreamForm::FlatMap{std::move(f), std::move(inner), std::move(codomain)}};
      });
}

}  // namespace bq::values
