// Reading a value as one kind, as the stream, set and fold operations need it: an `Error`
// value gives the error it carries, a value of another kind "Could not convert value from
// {kind} to {target}".
#pragma once

#include <utility>

#include "values/value.h"

namespace bq::values {

// The error an `Error` value carries, as an error of its own (its call stack kept).
EvalError carried_error(const Value& error_value);

template <class T>
EvalResult<T> read_kind(Value v, const char* to) {
  if (T* payload = std::get_if<T>(&v.node())) return std::move(*payload);
  if (v.is<Error>()) return std::unexpected(carried_error(v));
  return std::unexpected(conversion_error(value_kind_name(v), to));
}

inline EvalResult<bool> read_bool(Value v) {
  auto r = read_kind<Bool>(std::move(v), "Bool");
  if (!r) return std::unexpected(std::move(r.error()));
  return r->value;
}

// A number becomes a constant function, a function of decision variables is itself.
EvalResult<FunctionRepr> read_arithmetic_function(Value v);

}  // namespace bq::values
