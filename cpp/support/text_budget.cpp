/*
 * Keeps a per-thread stack of budgets, linked through outer_, and charges written text to every
 * open scope at once. A charge is first checked against the tightest scope and throws TextTooLong
 * if it does not fit.
 */
#include "support/text_budget.h"

#include <algorithm>
#include <utility>

namespace bq::support {
namespace {

thread_local TextBudget* innermost = nullptr;

constexpr const char* kWrittenOutOncePerUse =
    " (a sub-expression that several parents share is written out once per use)";

}  // namespace

TextBudget::TextBudget(const TextBounds& bounds, std::string subject)
    : bounds_(bounds), subject_(std::move(subject)), outer_(innermost) {
  innermost = this;
}

// Scopes must end in reverse order of opening, on the thread that opened them.
TextBudget::~TextBudget() { innermost = outer_; }

// With 70 left in the inner scope and 50 in the outer, the answer is 50. Without a scope nothing
// is counted, and each charge meets the full default bound.
std::uint64_t text_budget_left() {
  if (innermost == nullptr) return kPrintedTextBounds.written;
  std::uint64_t left = UINT64_MAX;
  for (const TextBudget* scope = innermost; scope != nullptr; scope = scope->outer_)
    left = std::min(left, scope->bounds_.written - scope->written_);
  return left;
}

std::uint64_t text_length_bound() {
  return innermost != nullptr ? innermost->bounds_.length : kPrintedTextBounds.length;
}

void charge_text(std::uint64_t count) {
  // Checked before any scope is changed, so written_ never passes its bound and the subtraction in
  // text_budget_left cannot wrap.
  if (count > text_budget_left()) refuse_text();
  for (TextBudget* scope = innermost; scope != nullptr; scope = scope->outer_)
    scope->written_ += count;
}

// Stops at zero in a scope that has counted less than is refunded.
void refund_text(std::uint64_t count) {
  for (TextBudget* scope = innermost; scope != nullptr; scope = scope->outer_)
    scope->written_ -= std::min(count, scope->written_);
}

void refuse_text() {
  const TextBounds& bounds = innermost != nullptr ? innermost->bounds_ : kPrintedTextBounds;
  const std::string subject = innermost != nullptr ? innermost->subject_ : "the text";
  throw TextTooLong{subject + " would write out more than " + std::to_string(bounds.written) + " " +
                    bounds.unit + kWrittenOutOncePerUse};
}

void refuse_text_length() {
  const std::string subject = innermost != nullptr ? innermost->subject_ : "the text";
  throw TextTooLong{subject + " would be longer than " + std::to_string(text_length_bound()) +
                    " characters" + kWrittenOutOncePerUse};
}

}  // namespace bq::support
