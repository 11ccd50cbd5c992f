// The instance searches of the stream kinds: whether a type can be iterated as a set (and
// how), and how `map` applies to a container. Failures are raised as TypingFailure with the
// search's own frames.
#pragma once

#include "ast/stream_dict.h"
#include "typing/evidence/stream_dicts.h"
#include "typing/inference/failure.h"

namespace bq::typing {

struct IterationResult {
  Type stream;  // always a Stream
  SetDict evidence;
};
IterationResult resolve_iteration_as_set(const TypingEnv& env, const Type& type,
                                         const ast::SrcSpan& loc);
// The element type the evidence records.
Type extended_type_to_type(const SetDict& evidence);

struct FunctorResult {
  Type type;
  FunctorDict evidence;
};
FunctorResult resolve_functor(const TypingEnv& env, const Type& container, const Type& domain,
                              const Type& codomain, const ast::SrcSpan& loc);

}  // namespace bq::typing
