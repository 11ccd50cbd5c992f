// Shared sub-expressions are evaluated once per environment. A node that several parents hold
// (`e = e + e` in Python, a node a decoded message refers to twice) is one recurring occurrence
// of the module (compiler_ir/occurrences.h); its value under one environment is the same
// wherever it recurs, so the first one is kept beside that environment: in the frame of the
// innermost binder, or in the context at the top, where no binder is open. Only values that
// hold no closure are kept (numbers, texts, functions of decision variables, errors, and
// tuples and comparisons of those): a lambda or a lazy container holds the context or the
// frame it would be kept in.
#pragma once

#include <unordered_map>

#include "compiler_ir/ids.h"
#include "values/value.h"

namespace bq::evaluation {

struct SharedValues {
  std::unordered_map<compiler_ir::OccurrenceId, values::Value> by_occurrence;
};

// Whether a value holds no closure, looking into tuples and comparisons a few levels deep.
bool holds_no_closure(const values::Value& value);

}  // namespace bq::evaluation
