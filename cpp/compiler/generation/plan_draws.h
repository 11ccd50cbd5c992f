// The value of one placeholder drawn by the form its declaration asks for (scalar, array,
// jagged array, partial or total dictionary), every free length and count drawn from the size
// hint and every element from the value hint. A failure carries the step of its form
// (GenerateElement, GenerateArray, GenerateJaggedArray) as the innermost generation item; the
// caller adds the placeholder's own step.
#pragma once

#include "compiler/generation/draw_context.h"
#include "model/generation/hints.h"
#include "model/instance_data/placeholder_value.h"

namespace bq::compiler {

using GenerationPlan = model::PlaceholderSchema;

GenerationResult<model::PlaceholderValue> draw_placeholder_value(
    DrawContext& context, const GenerationPlan& plan, const model::GenerationOptions& options);

}  // namespace bq::compiler
