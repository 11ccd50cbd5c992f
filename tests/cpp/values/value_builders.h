// Short builders of evaluated values for the tests, beside the common ones: tensors of any
// shape from their elements, dictionaries from entries.
// (The bodies are compiled once, in value_builders.cpp.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "containers/delayed_dict.h"
#include "diagnostics/records/compiler_error.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/evidence/specs.h"
#include "values/value.h"
#include "values/value_test_helpers.h"

namespace bq::values::test {

// Elements in row-major order.
Value tensor(containers::Dims shape, std::vector<Value> elements);
Value ints(std::initializer_list<std::int64_t> xs);

// The spec of a one-axis array of naturals (the evaluation never reads it).
typing::TensorLikeSpec tensor_dict_spec();

typing::LocatedTypeCell natural_located();
ast::TensorSpec<ast::TypedPhase> tensor_only_spec();

containers::Subscript key(std::string s);
Value dict(std::vector<std::pair<containers::Subscript, Value>> entries);

}  // namespace bq::values::test
