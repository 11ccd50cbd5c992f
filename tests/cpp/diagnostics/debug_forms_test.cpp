/*
 * Checks the debug text of an error with its call stack and the texts of two small enumerations.
 * Two tiny local types with their own debug_fmt serve as error and stack item, so the wrapper's
 * text is tested apart from the real records.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/debug_forms.h"
#include "diagnostics/model_error.h"

namespace bq::diag {
namespace {

struct Failure {
  int code;
};
void debug_fmt(support::DebugWriter& w, const Failure& f) { w.record("Failure").field("code", f.code); }
struct Step {
  const char* what;
};
void debug_fmt(support::DebugWriter& w, const Step& s) { w.tuple("Step").field(s.what); }

// Prints through a writer into a local string; `alternate` selects the indented layout.
template <class T>
std::string debug_text(const T& value, bool alternate = false) {
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink, support::DebugOptions(alternate));
  w.value(value);
  return out;
}

TEST(DebugForms, CallStackWrapper) {
  auto error = WithCallStack<Failure, Step>::wrap(Failure{3});
  EXPECT_EQ(debug_text(error), "WithCallStack { error: Failure { code: 3 }, call_stack: CallStack([]) }");
  // The first item pushed is printed first, so pushes run from the innermost step outwards.
  error.push_item(Step{"inner"});
  error.push_item(Step{"outer"});
  EXPECT_EQ(debug_text(error),
            "WithCallStack { error: Failure { code: 3 }, call_stack: CallStack([Step(\"inner\"), "
            "Step(\"outer\")]) }");
}

TEST(DebugForms, SmallEnumerations) {
  EXPECT_EQ(debug_text(NamespaceItemKind::NamedExpr), "NamedExpr");
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink);
  debug_problem_sense(w, 0);
  w.write(" ");
  debug_problem_sense(w, 1);
  EXPECT_EQ(out, "Minimize Maximize");
  EXPECT_EQ(problem_sense_text(0), "MINIMIZE");
  // The value 7 shows that the maximizing text is not tied to the number 1.
  EXPECT_EQ(problem_sense_text(7), "MAXIMIZE");
}

}  // namespace
}  // namespace bq::diag
