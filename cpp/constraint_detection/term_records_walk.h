// The records of a compact sum read in order, each with its template, Ctrl-C polled as they
// go: a sum written term by term in a Python loop holds millions.
#pragma once

#include "ast/term_sum.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

// Calls `visit(term_template, values)` for each record of `sum` until one returns false;
// whether none did.
template <class P, class Visit>
bool each_term_record(const ast::TermSumNode<P>& sum, Visit&& visit) {
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues values;
  support::InterruptCountdown countdown;
  while (reader.next(values)) {
    countdown.tick();
    if (!visit(sum.records->template_at(values.template_id), values)) return false;
  }
  return true;
}

}  // namespace bq::constraint_detection
