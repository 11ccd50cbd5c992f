// The terms of a sum evaluated straight into arithmetic functions, without the values,
// lambdas and lazy containers the general evaluator builds on the way. A term is built only
// where the result is certainly the general evaluation's own: numbers, bound and free
// scalars, elements of tensors read in place, and the scalar arithmetic of those, combined by
// the same function arithmetic. Any other node is evaluated by the general evaluator and taken
// when it gives a number or a function. Anything else (an error, a stuck or container value)
// gives up: the caller then evaluates the whole term generally, which yields the exact value or
// error with its full call stack (evaluation is free of side effects, so doing it again is
// sound).
#pragma once

#include <optional>
#include <variant>

#include "compiler_ir/ids.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

// A term's function: one of a simple shape (a constant, a variable, a constant times a
// variable) as the record a sum keeps of it, any other as a tree.
using DirectTerm = std::variant<values::FunctionRepr::SumTerm, values::FunctionRepr>;

// The function the general evaluation of `node` at `occurrence` would give, or nothing when
// this evaluation gives up (see above).
std::optional<DirectTerm> eval_direct_term(const EvalContextRef& ctx,
                                                     compiler_ir::NodeId node,
                                                     compiler_ir::OccurrenceId occurrence,
                                                     const EvalEnv& env);

// Whether sums evaluate their terms directly (the default). Turned off, every term goes
// through the general evaluator, which tests compare the direct evaluation with.
bool direct_terms_enabled();
void set_direct_terms_enabled(bool enabled);

}  // namespace bq::evaluation::detail
