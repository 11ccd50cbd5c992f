// What the compiler tests read from results (an error's message and code as users see them)
// and the shorthands for subscripts and instance data.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/construction/instance_data.h"
#include "compiler/dvar/domain.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "model/instance_data/tree_source.h"

namespace bq::compiler::testing {

inline std::string message_of(const values::EvalError& error) {
  return diagnostics::compiler_error_message(*error.error);
}
inline std::string code_of(const values::EvalError& error) {
  return diagnostics::code_text(diagnostics::compiler_error_code(*error.error));
}
template <class T>
std::string message_of(const values::EvalResult<T>& result) {
  if (result) return "(success)";
  return message_of(result.error());
}

inline SubscriptKey k(std::int64_t i) { return SubscriptKey::integer(i); }
inline SubscriptKey k(int i) { return SubscriptKey::integer(i); }
inline SubscriptKey k(const char* s) { return SubscriptKey::string(s); }
inline DvarSubscript sub(std::initializer_list<SubscriptKey> keys) { return DvarSubscript(keys); }

inline InstanceDataEntry entry(model::testing::Tree tree) {
  return InstanceDataEntry{std::make_unique<model::testing::TreeSource>(std::move(tree)),
                           std::nullopt};
}

}  // namespace bq::compiler::testing
