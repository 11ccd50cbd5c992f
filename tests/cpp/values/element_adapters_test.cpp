/*
 * Checks both directions between evaluated values and container subscripts: values turned into
 * subscript items, singly or read out of an array, and key paths turned back into values. Failures
 * travel as EvalResult errors, so item_text flattens either outcome into one string that a table
 * can compare. Key paths are compared by their debug text, not by value equality.
 */
#include "values/element_adapters.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "diagnostics/records/compiler_call_stack.h"
#include "value_test_helpers.h"
#include "values/value_debug.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using containers::Subscript;
using containers::SubscriptItem;

// Integers come out bare and strings in single quotes, so the integer 1 and the string "1" cannot
// pass for each other.
std::string item_text(const EvalResult<SubscriptItem>& r) {
  if (!r) return "error: " + message(r.error());
  return r->is_integer() ? std::to_string(r->as_integer()) : "'" + r->as_string() + "'";
}

TEST(ElementAdapters, ValuesAsSubscriptItems) {
  struct Case {
    Value value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {S("a"), "'a'"},
      {I(-4), "-4"},
      {bool_value(true), "error: Could not convert value from boolean to subscript item"},
      {tuple_value({I(1)}), "error: Could not convert value from tuple to subscript item"},
      {failing("lookup failed"), "error: Internal error: lookup failed."},
  };
  for (const Case& c : cases) EXPECT_EQ(item_text(value_into_subscript_item(c.value)), c.expected);
}

TEST(ElementAdapters, ErrorElementKeepsItsCallStack) {
  EvalError error = eval_error(
      diagnostics::CompilerErrorMessage{diagnostics::CompilerErrorMessage::Impossible{"inner"}});
  // One frame is pushed before the error is wrapped in a value; the count of 1 below shows it was
  // neither lost nor doubled.
  error.push_item(diagnostics::CompilerCallStackItem{
      diagnostics::CompilerCallStackItem::CreateCompiler{ast::SrcSpan::none()}});
  const auto items = subscript_items(array({I(1), error_value(std::move(error))}));
  const std::array<std::size_t, 1> first{0};
  const std::array<std::size_t, 1> second{1};
  EXPECT_EQ(item_text(items.at(first)), "1");
  const EvalResult<SubscriptItem> failed = items.at(second);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().call_stack.items.size(), 1u);
}

TEST(ElementAdapters, KeyPathsAsValues) {
  struct Case {
    std::vector<Subscript> path;
    Value expected;
  };
  // A lone subscript with a lone item collapses to the bare item. In the last case [1][2, "b"]
  // becomes (1, (2, "b")).
  const std::vector<Case> cases = {
      {{Subscript{{SubscriptItem::string("a")}}}, S("a")},
      {{}, tuple_value({})},
      {{Subscript{{SubscriptItem::integer(1)}},
        Subscript{{SubscriptItem::integer(2), SubscriptItem::string("b")}}},
       tuple_value({I(1), tuple_value({I(2), S("b")})})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(value_debug_text(key_path_to_value(c.path)), value_debug_text(c.expected));
}

}  // namespace
}  // namespace bq::values
