// `genarray(lambda i, j: ..., shape)` whose lambda binds each position to a variable: besides
// its values (the lambda applied to the position, as the general genarray gives them), the
// array hands out its elements' sum records (values/simple_term_source.h), which the lambda's
// body compiled into term steps (direct_term_plan.h) forms without making values. Sums and
// elementwise arithmetic over it (`(Q * genarray(lambda i, j: x[i] * x[j], (n, n))).sum()`)
// then take records instead of a function per element; an element the steps cannot give is
// read as its value, which is the general evaluation's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compiler_ir/ids.h"
#include "evaluation/eval_context.h"
#include "values/value.h"

namespace bq::evaluation::detail {

// The generated array of the lambda node `lambda` (at `occurrence`, evaluated in `env` to
// `function`) over `shape`; nothing when its pattern is not one variable (or none) per axis,
// or direct terms are turned off (the general genarray is made then).
std::optional<values::Value> planned_genarray(const EvalContextRef& ctx, compiler_ir::NodeId lambda,
                                              compiler_ir::OccurrenceId occurrence,
                                              const EvalEnv& env, const values::Value& function,
                                              const std::vector<std::uint64_t>& shape);

}  // namespace bq::evaluation::detail
