#include <gtest/gtest.h>

#include <variant>

#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "support/interner.h"

namespace bq::diagnostics {
namespace {

// A typing inconsistency met by evaluation becomes a compiler error of kind TypeError that
// carries the message unchanged and starts with no call stack.
TEST(TypeErrorIntoEvalError, WrapsTheMessageWithAnEmptyStack) {
  using TE = TypeErrorMessage;
  const TE message{TE::UnboundVariable{support::Symbol::intern("y"), {}}};
  const CompilerError error = type_error_into_eval_error(message);
  ASSERT_TRUE(error.error);
  EXPECT_TRUE(error.call_stack.items.empty());
  const auto* type_error = std::get_if<CompilerErrorMessage::TypeError>(&error.error->value);
  ASSERT_NE(type_error, nullptr);
  EXPECT_EQ(type_error_message(*type_error->error), type_error_message(message));
  EXPECT_EQ(compiler_error_message(*error.error), type_error_message(message));
}

}  // namespace
}  // namespace bq::diagnostics
