// The last step of compiling a constraint: its evaluated instances (subscript, left and right
// sides) registered under the constraint's name, each turned into an OMMX constraint with the
// id the namespace gave it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/namespace/constraint/constraint_namespace.h"
#include "ommx/messages.h"
#include "values/function_arith.h"
#include "values/value.h"

namespace bq::compiler {

struct ConstraintInstance {
  ConstraintSubscript subscript;
  values::FunctionRepr left;
  values::FunctionRepr right;
};

using CompiledConstraints = std::vector<std::pair<std::uint64_t, ommx::v1::Constraint>>;

// Every subscript is registered first (a refusal is the ConstraintNamespaceError variant);
// then each instance becomes a constraint: the oriented difference of its sides and its
// equality, the name, the OMMX subscript and one "forall.{i}" parameter per subscript
// position holding the JSON text of that item. A side that cannot become an OMMX function
// (a non-finite coefficient) is the conversion error. Errors have an empty call stack.
values::EvalResult<CompiledConstraints> register_constraint_instances(
    ConstraintNamespace& constraints, const std::string& name, const SharedDefinition& definition,
    values::ConstraintSense sense, std::vector<ConstraintInstance> instances);

}  // namespace bq::compiler
