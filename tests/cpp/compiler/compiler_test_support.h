// What the compiler tests read from results (an error's message and code as users see them)
// and the shorthands for names, subscripts, instance data and constraint definitions (compiled
// once, in compiler_test_support.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "compiler/construction/instance_data.h"
#include "compiler/dvar/domain.h"
#include "compiler/namespace/constraint/constraint_definition.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "model/instance_data/tree_source.h"
#include "support/interner.h"
#include "values/value.h"

namespace bq::model {
class Namespace;
}  // namespace bq::model
namespace bq::compiler {
struct Compiler;
}  // namespace bq::compiler

namespace bq::compiler::testing {

std::string message_of(const values::EvalError& error);
std::string code_of(const values::EvalError& error);
template <class T>
std::string message_of(const values::EvalResult<T>& result) {
  if (result) return "(success)";
  return message_of(result.error());
}

support::Symbol name(const char* text);

SubscriptKey k(std::int64_t i);
SubscriptKey k(int i);
SubscriptKey k(const char* s);
DvarSubscript sub(std::initializer_list<SubscriptKey> keys);

InstanceDataEntry entry(model::testing::Tree tree);

// A constraint definition that is only its source text.
SharedDefinition derived(std::string source);

// A compiler over the namespace and data; a failed build fails the test and gives none.
std::optional<Compiler> compiler_over(const model::Namespace& ns, InstanceData data);
// Registers `constraint`[0] ... [count - 1], their ids in that order.
void register_numbered(Compiler& compiler, const char* constraint, std::int64_t count);

}  // namespace bq::compiler::testing
