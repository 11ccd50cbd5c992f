// Short builders and readers of values for the stream, set and fold tests.
// (The bodies are compiled once, in value_test_helpers.cpp.)
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/stream_dict.h"
#include "diagnostics/records/compiler_error.h"
#include "support/debug_writer.h"
#include "typing/type_terms.h"
#include "values/value.h"

namespace bq::values::test {

// What `write(DebugWriter&)` prints, in the one-line or the indented layout.
template <class F>
std::string written(F write, bool alternate = false) {
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink, support::DebugOptions(alternate));
  write(w);
  return out;
}

Value I(std::int64_t i);
Value F(double f);
Value S(std::string s);

Value failing(std::string message = "boom");

containers::DelayedArray<Value> array(std::vector<Value> items);
StreamForm items_form(std::vector<Value> items);
std::shared_ptr<const StreamForm> boxed(StreamForm form);
Value stream_of(std::vector<Value> items);

// A two-level jagged array of integers, one list per row.
containers::DelayedJaggedArray<Value> jagged(std::vector<std::vector<std::int64_t>> rows);

// A neutral value (a variable unknown during the evaluation).
Value unknown(std::uint64_t level = 0);

// The message's first line (without the fix hint).
std::string message(const EvalError& e);

// Numbers in decimal (floats with a trailing "f"), strings as they are, tuples in
// parentheses, functions in their debug form, errors as "error: " and the message.
std::string text(const Value& v);

template <class T>
std::string text(const EvalResult<T>& r) {
  if (!r) return "error: " + message(r.error());
  if constexpr (std::is_same_v<T, Value>)
    return text((*r));
  else
    return "ok";
}

ast::TypedTypeRef natural_type();
ast::ToStreamDict stream_dict();
ast::ToStreamDict natural_dict();
ast::ToStreamDict tensor_dict();
ast::ToStreamDict jagged_dict();
// An array spec of `axes` axes of inferred lengths.
ast::TensorLikeSpec array_spec(std::size_t axes, bool jagged);
ast::ToStreamDict dict_dict();

}  // namespace bq::values::test
