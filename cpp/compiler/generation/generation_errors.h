// The errors of random instance generation with their records held (hint ranges, element
// types), and their road into the compiler's error: the InstanceGenerationError variant with
// each generation step as an InstanceGenerationCallstack item.
#pragma once

#include "diagnostics/records/compiler_call_stack.h"
#include "model/generation/hints.h"
#include "model/instance_data/resolved_dtype.h"
#include "values/value.h"

namespace bq::compiler {

using GenerationError = diagnostics::InstanceGenerationErrorMessage;
using GenerationItem = diagnostics::GenerationCallStackItem;

GenerationError empty_value_range_error(const model::ValueRange& range,
                                        const model::ResolvedDtype& dtype);
GenerationError empty_size_range_error(const model::SizeRange& range);

// An element type held for messages (its text) and debug forms.
diagnostics::HeldRef held_element_type(const model::ResolvedDtype& dtype);

// The compiler error carrying `error`, with an empty call stack.
values::EvalError generation_eval_error(GenerationError error);
// The compiler's call-stack item for a generation step.
diagnostics::CompilerCallStackItem generation_step(GenerationItem item);

}  // namespace bq::compiler
