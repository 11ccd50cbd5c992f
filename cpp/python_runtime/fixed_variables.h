// The `fixed_variables` argument of the compiling entry points: a dict from decision-variable
// names to one number fixing the whole variable, or to a dict from subscripts to numbers fixing
// some of its elements. Whether the names exist and the numbers lie in the variables' domains
// is the compiler's check. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "binding/arguments.h"
#include "containers/subscript.h"
#include "support/interner.h"

namespace bq::python {

// Numbers are never NaN (infinities pass).
struct FixedVariableValue {
  struct Scalar {
    double value;
  };
  struct Partial {
    std::unordered_map<containers::Subscript, double, containers::SubscriptHash> values;
  };
  std::variant<Scalar, Partial> value;
};

// The entries read from the dict, in its order (a later entry of the same text wins when they
// are collected).
using ExtractedFixedVariables = std::vector<std::pair<std::string, FixedVariableValue>>;

// Keyed by the interned name; its order is unspecified.
using FixedVariablesMap = std::unordered_map<support::Symbol, FixedVariableValue>;

// One value: anything the interpreter converts to a float gives Scalar, a dict gives Partial
// (per entry: the value must be numeric, CE 600; the key a tuple of subscript items, TE 610 for
// an element, or one item, CE 601; then the number must not be NaN, TE 500), anything else is
// FixedVariableInvalidValue (CE 602).
std::optional<FixedVariableValue> extract_fixed_variable_value(PyObject* object);

// A dict (or subclass) with `str` keys, each value read by extract_fixed_variable_value.
std::optional<ExtractedFixedVariables> extract_fixed_variables_dict(PyObject* object);

// The argument of an entry point: absent or None fixes nothing; a failure carries the note naming
// its parameter ("while processing 'fixed_variables'").
std::optional<ExtractedFixedVariables> extract_fixed_variables_argument(binding::Argument argument);

FixedVariablesMap fixed_variables_to_map(ExtractedFixedVariables entries);

}  // namespace bq::python
