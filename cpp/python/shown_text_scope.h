// A text shown to the user from one object (its repr, or its LaTeX for a notebook): long native
// work that Ctrl-C stops, written under the text budget of its kind (support/text_budget.h),
// whose refusal names the object's class ("the LaTeX of this Problem would be longer than ...").
#pragma once

#include <string>

#include "python_runtime/interrupt_scope.h"
#include "support/text_budget.h"

namespace bq::python {

enum class ShownText { Printed, Latex };

class ShownTextScope {
 public:
  ShownTextScope(ShownText kind, const char* class_name)
      : budget_(
            kind == ShownText::Printed ? support::kPrintedTextBounds : support::kLatexTextBounds,
            std::string(kind == ShownText::Printed ? "the text of this " : "the LaTeX of this ") +
                class_name) {}

 private:
  InterruptScope interruptible_;
  support::TextBudget budget_;
};

}  // namespace bq::python
