// The debug form of evaluated values: the kind's name and, in parentheses, its payload.
// Lambdas show their body applied to a fresh variable; containers are materialised for the
// print; streams show the recipe that produces them; neutral terms print in the operator
// notation of the Python API (x + Constant(Integer(1)), s.filter(f)).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "containers/subscript_value.h"
#include "support/debug_writer.h"
#include "support/interner.h"
#include "values/value.h"

namespace bq::values {

struct LevelName {
  support::Symbol hint;  // the name suggested for the variable
  support::Symbol name;  // the name shown for it
};

// Names of the variables introduced by the lambdas being printed (entry i names level i) and
// the precedence the context demands. Copies are independent.
struct ValuePrintEnv {
  std::vector<LevelName> names;
  std::unordered_map<support::Symbol, std::uint64_t> name_counts;
  std::uint64_t next_level = 0;
  std::uint64_t precedence = 0;
};

// Introduces a variable named after `hint`: returns its level (never reused) and the name to
// show, `hint` itself when no live variable carries it, else `hint` + "_" + the count of live
// ones right-aligned in five columns.
std::pair<std::uint64_t, support::Symbol> fresh_name_push(ValuePrintEnv& env, support::Symbol hint);
// Removes the latest variable; nothing happens when there is none.
void fresh_name_pop(ValuePrintEnv& env);

ValuePrintEnv value_print_env_with_precedence(const ValuePrintEnv& env, std::uint64_t p);

void fmt_value_debug(support::DebugWriter& w, const Value& v, ValuePrintEnv env);
// λ, the parameter's shown name, ". ", then the body (or "Error: " and the error's display).
void fmt_lambda_debug(support::DebugWriter& w, const Lam& lam, ValuePrintEnv& env);
void fmt_stream_debug(support::DebugWriter& w, const StreamForm& form, const ValuePrintEnv& env);
void print_value_notation(const NeutralTerm& term, const ValuePrintEnv& env, std::string& out,
                          const support::DebugOptions& options = {});

// The debug operation of values, stream forms and tuples alone, each with a fresh environment.
void debug_fmt(support::DebugWriter& w, const Value& v);
void debug_fmt(support::DebugWriter& w, const StreamForm& form);
void fmt_tuple_value_debug_entry(support::DebugWriter& w, const Tuple& tuple);

// The debug text of a value, for messages.
std::string value_debug_text(const Value& v);

// A value printed under a copy of the printer's environment: printing never changes the
// environment the record holds.
struct WithDebugState {
  ValuePrintEnv state;
  const Value& value;  // outlives the record
};
void debug_fmt(support::DebugWriter& w, const WithDebugState& v);

// "None", or "Some" around the value printed under a copy of `env`.
void fmt_optional_value_debug(support::DebugWriter& w, const std::optional<Value>& v,
                              const ValuePrintEnv& env);

// The debug list form of subscript values (which hold no lambda, so no name is introduced).
void fmt_value_list_with_env(support::DebugWriter& w,
                             const std::vector<containers::SubscriptValue>& items,
                             const ValuePrintEnv& env);

}  // namespace bq::values
