/*
 * Turns the named expressions marked for saving into entries of the state's named function
 * namespace and returns the entries' ids. Each expression's value comes from the state's resolver,
 * its recorded type decides whether it gives one entry or one per element, and each element is
 * converted to an OMMX function before it is inserted. The first failure ends the registration and
 * is returned instead of the ids; entries inserted before it are not taken back here.
 */
#include "compiler/problem/named_function_entries.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ast/printing/display.h"
#include "support/internal_error.h"
#include "typing/type_terms.h"
#include "typing/views/scalar_views.h"
#include "values/function_to_ommx.h"
#include "values/value_conversion.h"

namespace bq::compiler {

namespace {

using values::EvalResult;
using values::Value;

enum class StoredKind { Scalar, Tensor, Dict };

// The declaration's own test (any numeric scalar, a natural below a bound included, alone or as
// the elements of a tensor or the values of a total dictionary) decides what is stored.
StoredKind stored_kind(const model::NamedExpr& item) {
  const typing::Type& type = typing::recorded_type(*item.definition);
  if (typing::expression_is_dynamic_subtype(item.definition)) {
    if (type.is<typing::Type::Tensor>()) return StoredKind::Tensor;
    if (type.is<typing::Type::TotalDict>()) return StoredKind::Dict;
    // The subtype test has already passed, so a type that is neither container is a single numeric
    // value.
    return StoredKind::Scalar;
  }
  support::throw_internal_error(
      "internal error: entered unreachable code: Non-storable named expression `" +
      std::string(item.name.text()) + "' with type `" + ast::display_type(type) +
      "' should have been rejected at declaration time");
}

// Either step can fail: the first error is passed on as it is, while the second is a conversion
// error and has to be wrapped as an evaluation error.
EvalResult<ommx::v1::Function> ommx_function(Value value) {
  auto function = values::value_into_arithmetic_function(std::move(value));
  if (!function) return std::unexpected(std::move(function.error()));
  auto converted = values::function_to_ommx(std::move(*function));
  if (!converted) return std::unexpected(values::conversion_error(std::move(converted.error())));
  return ommx::to_message(std::move(*converted));
}

// Registers the entries of one named expression's value, appending their ids.
EvalResult<void> register_value(NamedFunctionNamespace& names, const model::NamedExpr& item,
                                Value value, std::vector<std::uint64_t>& ids) {
  const std::string name(item.name.text());
  // Conversion comes before insertion, so a refused element adds neither an entry nor an id, and
  // `ids` stays in insertion order.
  auto insert = [&](Value element, std::vector<std::int64_t> subscripts,
                    const DvarSubscript& keys) -> EvalResult<void> {
    auto function = ommx_function(std::move(element));
    if (!function) return std::unexpected(std::move(function.error()));
    ids.push_back(
        names.insert(std::move(*function), name, std::move(subscripts), keys, item.description));
    return {};
  };
  switch (stored_kind(item)) {
    case StoredKind::Scalar:
      return insert(std::move(value), {}, {});
    case StoredKind::Tensor: {
      if (!value.is<values::Tensor>()) {
        support::throw_internal_error(
            "internal error: entered unreachable code: type checked as Tensor but evaluated to "
            "non-Tensor value");
      }
      const containers::DelayedArray<Value>& array = value.as<values::Tensor>().array;
      // A tensor without axes holds one element and is stored like a scalar, with no subscripts.
      // The element is taken out of a copy, as `array` is a const reference into `value`.
      if (array.ndim() == 0) {
        std::optional<Value> only = containers::DelayedArray<Value>(array).into_scalar();
        support::check_invariant(only.has_value(), "0-dim tensor must have scalar");
        return insert(std::move(*only), {}, {});
      }
      // Starts as success, so a tensor with no elements registers nothing and is no error.
      EvalResult<void> result;
      // The index is recorded twice, as plain integers and as keys: the element at (1, 2) gets
      // subscripts {1, 2} and the integer keys 1 and 2. Returning false after a failure keeps a
      // later element from overwriting the error in `result`.
      array.for_each_indexed([&](containers::Index index, Value element) {
        std::vector<std::int64_t> subscripts;
        DvarSubscript keys;
        for (std::size_t i : index) {
          subscripts.push_back(static_cast<std::int64_t>(i));
          keys.push_back(SubscriptKey::integer(static_cast<std::int64_t>(i)));
        }
        result = insert(std::move(element), std::move(subscripts), keys);
        return result.has_value();
      });
      return result;
    }
    case StoredKind::Dict: {
      if (!value.is<values::Dict>()) {
        support::throw_internal_error(
            "internal error: entered unreachable code: type checked as Dict but evaluated to "
            "non-Dict value");
      }
      const containers::DelayedDict<Value>& dict = value.as<values::Dict>().dict;
      EvalResult<void> result;
      std::int64_t position = 0;
      dict.keys.for_each_indexed([&](containers::Index, containers::Subscript key) {
        // Keys need not be integers, so the numeric subscript is the key's position in the walk,
        // from 0: the third key gets {2}, while its real items go in as the keys.
        result = insert(dict.get(key), {position++}, key.items);
        return result.has_value();
      });
      return result;
    }
  }
  return {};
}

// The value of a saved named expression; construction gave every named expression one.
EvalResult<Value> named_value(const CompilerState& state, support::Symbol name) {
  // The cast gives null for a resolver of another type, which the check below reports as an
  // internal error.
  const auto* resolver = dynamic_cast<const CompilerNameResolver*>(state.resolver.get());
  support::check_invariant(resolver != nullptr, "a compiler state without its own resolver");
  std::optional<EvalResult<Value>> value = resolver->lookup_named_value(name);
  // An absent value is an internal error, whereas a value that is present but failed to evaluate
  // is returned to the caller as an ordinary error.
  if (!value)
    support::throw_internal_error("named expr must be evaluable since it's in the namespace");
  return std::move(*value);
}

}  // namespace

EvalResult<std::vector<std::uint64_t>> register_saved_named_functions(StateHandle& state,
                                                                      const model::Namespace& ns) {
  std::vector<const model::NamedExpr*> saved;
  for (const auto& [name, located] : ns.named_exprs()) {
    if (located.inner.save_in_ommx) saved.push_back(&located.inner);
  }
  // Sorting by symbol index makes the order of registration, and so of the returned ids,
  // independent of the order in which the namespace lists its expressions.
  std::sort(saved.begin(), saved.end(), [](const model::NamedExpr* a, const model::NamedExpr* b) {
    return a->name.index() < b->name.index();
  });
  std::vector<std::uint64_t> ids;
  for (const model::NamedExpr* item : saved) {
    auto value = named_value(*state, item->name);
    if (!value) return std::unexpected(std::move(value.error()));
    // `ids` is shared by all the expressions: a scalar adds one id, a tensor or dictionary one per
    // element, possibly none.
    auto registered =
        register_value(state.make_mut().named_functions, *item, std::move(*value), ids);
    if (!registered) return std::unexpected(std::move(registered.error()));
  }
  return ids;
}

}  // namespace bq::compiler
