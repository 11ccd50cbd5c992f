/*
 * Builds the errors that failed random draws return and wraps them, and the steps that led to
 * them, in the compiler's own error types. Each range or element type is held together with a
 * function that renders its text. A failure goes through generation_eval_error first, and steps
 * from generation_step are then pushed onto the result.
 */
#include "compiler/generation/generation_errors.h"

#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "support/debug_writer.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;

std::string size_range_record_text(const model::SizeRange& range) {
  return model::size_range_text(range);
}
std::string value_range_record_text(const model::ValueRange& range) {
  return model::value_range_text(range);
}

}  // namespace

GenerationError empty_value_range_error(const model::ValueRange& range,
                                        const model::ResolvedDtype& dtype) {
  return GenerationError{GenerationError::EmptyValueRangeInRandomGeneration{
      diagnostics::hold(range, &value_range_record_text), held_element_type(dtype)}};
}

// length_of dereferences its optional size hint to call this, so a size draw may fail only when a
// hint is set.
GenerationError empty_size_range_error(const model::SizeRange& range) {
  return GenerationError{GenerationError::EmptySizeRangeInRandomGeneration{
      diagnostics::hold(range, &size_range_record_text)}};
}

diagnostics::HeldRef held_element_type(const model::ResolvedDtype& dtype) {
  return diagnostics::hold(dtype, &model::resolved_dtype_text);
}

// Steps are pushed innermost first, so a form's step must go on before its placeholder's.
values::EvalError generation_eval_error(GenerationError error) {
  return values::eval_error(CE{CE::InstanceGenerationError{std::move(error)}});
}

diagnostics::CompilerCallStackItem generation_step(GenerationItem item) {
  return diagnostics::CompilerCallStackItem{
      diagnostics::CompilerCallStackItem::InstanceGenerationCallstack{std::move(item)}};
}

}  // namespace bq::compiler
