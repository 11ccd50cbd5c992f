/*
 * Reads messages and codes out of evaluation errors and builds the small inputs that compiler
 * tests start from. The compiler helpers rest on the others: compiler_over puts message_of in its
 * failure text, and register_numbered wraps its constraint's name with derived.
 */
#include "compiler_test_support.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <vector>

#include "compiler/construction/build_compiler.h"
#include "compiler/problem/compiler_record.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/catalogue/diagnostic_code.h"

namespace bq::compiler::testing {

std::string message_of(const values::EvalError& error) {
  return diagnostics::compiler_error_message(*error.error);
}
std::string code_of(const values::EvalError& error) {
  return diagnostics::code_text(diagnostics::compiler_error_code(*error.error));
}

support::Symbol name(const char* text) { return support::Symbol::intern(text); }

SubscriptKey k(std::int64_t i) { return SubscriptKey::integer(i); }
// The int overload keeps k(0) callable: a literal 0 would otherwise convert equally well to
// std::int64_t and to a null const char*.
SubscriptKey k(int i) { return SubscriptKey::integer(i); }
SubscriptKey k(const char* s) { return SubscriptKey::string(s); }
DvarSubscript sub(std::initializer_list<SubscriptKey> keys) { return DvarSubscript(keys); }

InstanceDataEntry entry(model::testing::Tree tree) {
  return InstanceDataEntry{std::make_unique<model::testing::TreeSource>(std::move(tree)),
                           std::nullopt};
}

SharedDefinition derived(std::string source) {
  return std::make_shared<const ConstraintDefinition>(
      ConstraintDefinition{DerivedConstraint{DerivedConstraint::Other{std::move(source)}}});
}

std::optional<Compiler> compiler_over(const model::Namespace& ns, InstanceData data) {
  auto state = build_compiler(ns, std::move(data), {});
  if (!state) {
    // Records the failure without ending the test, so the caller has to check the optional before
    // using it.
    ADD_FAILURE() << message_of(state.error());
    return std::nullopt;
  }
  return Compiler{std::nullopt, std::move(*state), {}};
}

void register_numbered(Compiler& compiler, const char* constraint, std::int64_t count) {
  std::vector<ConstraintSubscript> subscripts;
  for (std::int64_t i = 0; i < count; ++i) subscripts.push_back({SubscriptItem::integer(i)});
  // The name doubles as the definition's source, so a repeated call for one constraint matches the
  // earlier definition: counts 2 then 3 keep ids for [0] and [1] and add one for [2].
  EXPECT_TRUE(compiler.constraints.register_instances(constraint, std::move(subscripts),
                                                      derived(constraint)));
}

}  // namespace bq::compiler::testing
