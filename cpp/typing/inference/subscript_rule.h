// The typing rule of subscripts x[c1, ..., cn]: elements and sub-arrays of tensors and jagged
// arrays, components of tuples, values of dictionaries. Failures are raised as TypingFailure
// and end with the rule's CheckSubscript frame.
#pragma once

#include <span>

#include "typing/evidence/subscript_dict.h"
#include "typing/inference/failure.h"

namespace bq::typing {

struct SubscriptOutcome {
  Type type;
  SubscriptDict evidence;
};

// `components` are the inferred subscripts in source order. The rule checks some of them
// against natural or the dictionary's key type; `sources`, when given, are the annotated
// expressions they were inferred from, one per component (when empty, the components are converted
// back on demand).
SubscriptOutcome type_subscript(TypingEnv& env, const Type& body,
                                std::span<const ExprRef> components, const ast::SrcSpan& loc,
                                std::span<const LatexExprRef> sources = {});

}  // namespace bq::typing
