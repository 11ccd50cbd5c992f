/*
 * Exercises lazy values, the lookup of named values through a resolver, and the sharing of
 * compiler states between handles. The lookup and handle tests start from a state built over an
 * empty namespace, and those that need a named value put it into the table themselves. A lookup
 * forces the stored lazy value, whose result or failure then stays for later lookups. Copied
 * handles share one state until one of them asks to change it.
 */
#include "compiler/state/compiler_state.h"

#include <gtest/gtest.h>

#include "compiler/construction/build_compiler.h"
#include "compiler_test_support.h"
#include "diagnostics/records/compiler_error.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::compiler {
namespace {

using values::Value;

using testing::name;

StateHandle empty_state() {
  auto built = build_compiler(model::Namespace{}, {}, {});
  EXPECT_TRUE(built.has_value());
  return std::move(*built);
}

Value failure_value() {
  return values::error_value(values::eval_error(diagnostics::CompilerErrorMessage{
      diagnostics::CompilerErrorMessage::StepCannotBeZero{"range"}}));
}

TEST(LazyValues, ComputedOnceOnFirstUse) {
  int runs = 0;
  LazyValue lazy([&] {
    ++runs;
    return values::integer_value(7);
  });
  EXPECT_FALSE(lazy.is_evaluated());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(lazy.force().as<values::Constant>().number.as_integer(), 7);
  EXPECT_EQ(lazy.force().as<values::Constant>().number.as_integer(), 7);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(lazy.is_evaluated());
}

TEST(LazyValues, ForcingItselfIsABrokenInvariant) {
  // The pointer is declared before the lambda and captured by reference, so the initialiser can
  // reach the object that is made from it.
  std::shared_ptr<LazyValue> lazy;
  lazy = std::make_shared<LazyValue>([&] { return lazy->force(); });
  EXPECT_THROW(lazy->force(), support::InternalError);
}

TEST(LazyValues, AnInterruptedInitialiserRunsAgainOnTheNextUse) {
  int runs = 0;
  LazyValue lazy([&]() -> Value {
    // The first run throws after the count reaches 1; the second makes it 2 and returns 7.
    if (++runs == 1) throw support::Interrupted{};
    return values::integer_value(7);
  });
  EXPECT_THROW(lazy.force(), support::Interrupted);
  EXPECT_FALSE(lazy.is_evaluated());
  EXPECT_EQ(lazy.force().as<values::Constant>().number.as_integer(), 7);
  EXPECT_EQ(runs, 2);
}

TEST(NamedValues, FailureIsKeptAndReturnedOnEveryLookup) {
  StateHandle state = empty_state();
  int runs = 0;
  (*state->named_values)[name("n")] = std::make_shared<const LazyValue>([&] {
    ++runs;
    return failure_value();
  });
  for (int i = 0; i < 2; ++i) {
    auto looked_up = state->resolver->lookup_compiled_value(name("n"));
    ASSERT_FALSE(looked_up.has_value());
    EXPECT_EQ(testing::code_of(looked_up.error()), "E-CE0010");
  }
  // Both lookups report the error, yet the initialiser ran once: an error value is memoised like
  // any other result.
  EXPECT_EQ(runs, 1);
}

TEST(StateHandles, CopyOnWrite) {
  StateHandle a = empty_state();
  CompilerState* original = &a.make_mut();  // the only holder: changed in place
  EXPECT_EQ(&a.get(), original);
  StateHandle b = a;
  EXPECT_TRUE(b.shares_with(a));
  // Here a and b hold the same state, so b must detach first; a keeps the address in original.
  CompilerState& copy = b.make_mut();
  EXPECT_NE(&copy, original);
  EXPECT_FALSE(b.shares_with(a));
  // The named-value table stays shared between the copies.
  EXPECT_EQ(a->named_values, b->named_values);
}

// Values memoised in the named-value table may hold the resolver (a lambda or a lazy array
// reads names when it is used); dropping the state must still free everything.
TEST(StateHandles, MemoisedValuesHoldingTheResolverDoNotLeak) {
  // Weak pointers watch the two objects without keeping them alive, so they can be tested once the
  // block has ended.
  std::weak_ptr<const evaluation::NameResolver> resolver;
  std::weak_ptr<NamedValueTable> table;
  {
    StateHandle state = empty_state();
    resolver = state->resolver;
    table = state->named_values;
    evaluation::SharedNameResolver captured = state->resolver;
    (*state->named_values)[name("f")] = std::make_shared<const LazyValue>([captured] {
      return Value(values::make_lam([captured](Value v) {
        auto n = captured->lookup_compiled_value(name("f"));
        return n ? v : values::error_value(std::move(n.error()));
      }));
    });
    // This lookup runs the initialiser, so the table now holds a lambda that itself captures the
    // resolver. Without it only the initialiser would refer back.
    auto f = state->resolver->lookup_compiled_value(name("f"));
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->is<values::Lam>());
  }
  // The state, the captured pointer and f are gone by here, so an object still alive would be held
  // by a cycle through the table.
  EXPECT_TRUE(resolver.expired());
  EXPECT_TRUE(table.expired());
}

}  // namespace
}  // namespace bq::compiler
