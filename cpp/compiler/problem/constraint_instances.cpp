/*
 * Turns evaluated constraint instances into OMMX constraints in two passes. The first hands the
 * namespace the subscripts of the whole constraint in one call, so a refusal comes back before any
 * function is converted. The second walks the instances in the same order, pairing each with the
 * id and OMMX subscript the namespace returned at its index.
 */
#include "compiler/problem/constraint_instances.h"

#include "diagnostics/records/compiler_error.h"
#include "values/function_to_ommx.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerErrorMessage;

// The keys count positions from zero, so a subscript of two items gives "forall.0" and "forall.1",
// and an empty subscript gives an empty map.
ommx::v1::StringMap forall_parameters(const ConstraintSubscript& subscript) {
  ommx::v1::StringMap parameters;
  for (std::size_t i = 0; i < subscript.size(); ++i) {
    std::string json;
    containers::serialize_value_json(subscript[i], json);
    parameters.emplace("forall." + std::to_string(i), std::move(json));
  }
  return parameters;
}

}  // namespace

values::EvalResult<CompiledConstraints> register_constraint_instances(
    ConstraintNamespace& constraints, const std::string& name, const SharedDefinition& definition,
    values::ConstraintSense sense, std::vector<ConstraintInstance> instances) {
  std::vector<ConstraintSubscript> subscripts;
  subscripts.reserve(instances.size());
  // Copied rather than moved, because forall_parameters reads the instance's subscript again
  // below.
  for (const ConstraintInstance& instance : instances) subscripts.push_back(instance.subscript);
  auto registered = constraints.register_instances(name, std::move(subscripts), definition);
  if (!registered) {
    return std::unexpected(values::eval_error(CompilerErrorMessage{
        CompilerErrorMessage::ConstraintNamespaceError{std::move(registered.error())}}));
  }

  CompiledConstraints out;
  out.reserve(instances.size());
  for (std::size_t k = 0; k < instances.size(); ++k) {
    ConstraintInstance& instance = instances[k];
    // The two sides are consumed here and must not be read afterwards.
    auto [equality, difference] =
        values::oriented_difference(sense, std::move(instance.left), std::move(instance.right));
    auto function = values::function_to_ommx(std::move(difference));
    if (!function) return std::unexpected(values::conversion_error(std::move(function.error())));
    ommx::v1::Constraint constraint;
    constraint.id = (*registered)[k].id;
    constraint.equality = equality;
    constraint.function = ommx::to_message(*function);
    constraint.parameters = forall_parameters(instance.subscript);
    constraint.name = name;
    constraint.subscripts = std::move((*registered)[k].ommx_subscript);
    out.emplace_back(constraint.id, std::move(constraint));
  }
  return out;
}

}  // namespace bq::compiler
