/*
 * Builds the instance first, then writes the optional description and hints into it, so a refusal
 * at either OMMX step returns an evaluation error and no instance.
 */
#include "compiler/problem/instance_assembly.h"
#include "diagnostics/records/compiler_error.h"

#include <utility>

namespace bq::compiler {

values::EvalResult<ommx::v1::Instance> assemble_instance(
    ommx::InstanceParts parts, std::optional<std::string> description,
    std::optional<ommx::v1::ConstraintHints> hints) {
  using diagnostics::CompilerErrorMessage;
  auto instance = ommx::build_instance(std::move(parts));
  if (!instance) {
    return std::unexpected(values::eval_error(CompilerErrorMessage{
        CompilerErrorMessage::OmmxError{std::move(instance.error().message)}}));
  }
  if (description) {
    ommx::v1::InstanceDescription record;
    record.description = std::move(*description);
    instance->description = std::move(record);
  }
  if (hints) {
    auto added = ommx::add_constraint_hints(*instance, std::move(*hints));
    if (!added) {
      return std::unexpected(values::eval_error(CompilerErrorMessage{
          CompilerErrorMessage::OmmxConstraintHintError{std::move(added.error().message)}}));
    }
  }
  // `*instance` names the value inside the expected, not a local variable, so without the move the
  // return would copy the whole message.
  return std::move(*instance);
}

}  // namespace bq::compiler
