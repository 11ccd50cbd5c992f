// A detected constraint hint left out of an instance, told to the user as a warning of the
// module's category `ConstraintHintWarning`: detection is an optimisation of the instance, so a
// hint it found but could not compile never fails the compile; the warning names the
// constraint and carries the error's report, so that the fault is seen and can be reported.
#pragma once

#include <optional>
#include <string>

#include "ast/constraint_hint_name.h"
#include "diagnostics/records/declarations.h"

namespace bq::python {

// `constraint` and `kind`: the constraint the hint names and its kind; none when the
// detection run itself failed.
// Returns -1 with the Python error set when the warning is turned into an exception (a
// warnings filter "error"), else 0. Call with the interpreter lock held.
int warn_of_dropped_hint(const std::optional<std::string>& constraint,
                         std::optional<ast::ConstraintHintName> kind,
                         const diagnostics::CompilerError& error);

}  // namespace bq::python
