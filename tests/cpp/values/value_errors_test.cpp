/*
 * Pins the exact text of error messages that quote values, and checks that a value held in a
 * record prints just as it does when written directly to the debug writer.
 */
#include "values/value_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/debug_writer.h"
#include "values/value_builders.h"
#include "values/value_debug.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using CE = diagnostics::CompilerErrorMessage;

TEST(ValueErrors, MessagesShowTheValuesDebugForms) {
  const Value key = tuple_value({I(1), S("s")});
  EXPECT_EQ(message(invalid_dict_key_error(key)),
            "Dict key `Tuple(Tuple([Constant(Integer(1)), String(\"s\")]))` was not found in the "
            "dict.");
  EXPECT_EQ(message(invalid_application_error(F(2.5), ast::SrcSpan::none())),
            "Internal error: cannot call `Constant(Float(2.5))` as a function because the "
            "expression did not evaluate to a function value.");
  const std::vector<Value> subscripts = {I(1), S("a")};
  // The records come from a plain list of values, so the message shows bare brackets with no Tuple
  // around them.
  const EvalError jagged =
      eval_error({CE::JaggedSubscriptOutOfBound{subscript_value_records(subscripts)}});
  EXPECT_EQ(
      message(jagged),
      "Subscript [Constant(Integer(1)), String(\"a\")] is out of bounds for the jagged array");
}

TEST(ValueErrors, RecordFieldsPrintAsTheValueWouldInBothLayouts) {
  // A value whose indented form spans several lines.
  const Value key = tuple_value({I(1), tuple_value({S("s"), bool_value(true)})});
  // The nested tuple matters for the alternate layout, where a wrong indentation of the inner
  // lines would show up as a difference between the two strings.
  for (bool alternate : {false, true}) {
    const std::string held = written(
        [&](support::DebugWriter& w) {
          w.record("InvalidDictKey").field("value", value_record(key));
        },
        alternate);
    const std::string direct = written(
        [&](support::DebugWriter& w) {
          // The inner w hides the outer one, so the value goes through the writer that field_with
          // hands over.
          w.record("InvalidDictKey").field_with("value", [&](support::DebugWriter& w) {
            fmt_value_debug(w, key, {});
          });
        },
        alternate);
    EXPECT_EQ(held, direct);
  }
  // Outside a field the held value adds no wrapper of its own.
  EXPECT_EQ(written([&](support::DebugWriter& w) { w.value(value_record(S("a"))); }, false),
            "String(\"a\")");
}

}  // namespace
}  // namespace bq::values
