// The OMMX instance of a compiled problem from its parts, with the OMMX checks: a refused
// instance is CE 13 and refused constraint hints CE 19, each with the library's text.
#pragma once

#include <optional>
#include <string>

#include "ommx/instance_builder.h"
#include "values/value.h"

namespace bq::compiler {

// The description, when given, is a description record holding only that text. Hints, when
// given (detection ran), are attached after the instance is built, even an empty set.
values::EvalResult<ommx::v1::Instance> assemble_instance(
    ommx::InstanceParts parts, std::optional<std::string> description,
    std::optional<ommx::v1::ConstraintHints> hints);

}  // namespace bq::compiler
