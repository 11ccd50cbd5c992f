// The typing rule of subscripts x[c1, ..., cn]: elements and sub-arrays of tensors and jagged
// arrays, components of tuples, values of dictionaries. Failures are raised as TypingFailure
// and end with the rule's CheckSubscript frame.
#pragma once

#include <vector>

#include "typing/evidence/subscript_dict.h"
#include "typing/inference/failure.h"

namespace bq::typing {

struct SubscriptOutcome {
  Type type;
  SubscriptDict evidence;
};

// `components` are the inferred subscripts in source order. The rule checks some of them
// against natural or the dictionary's key type; `sources`, when given, are the annotated
// expressions they were inferred from (otherwise they are converted back on demand).
SubscriptOutcome type_subscript(TypingEnv& env, const Type& body,
                                const std::vector<ExprRef>& components, const ast::SrcSpan& loc,
                                const std::vector<LatexExprRef>* sources = nullptr);

}  // namespace bq::typing
