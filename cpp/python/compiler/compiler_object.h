// The object layout of the Python class `Compiler` and the two ways a compiler is made: from a
// namespace and from a problem, with the user's instance data and fixed variables.
#pragma once

#include <Python.h>

#include <optional>

#include "binding/arguments.h"
#include "binding/class_description.h"
#include "binding/instance.h"
#include "constraint_detection/detection_config.h"
#include "compiler/construction/instance_data.h"
#include "compiler/problem/compiler_record.h"
#include "model/namespace.h"
#include "model/problem.h"
#include "python_runtime/fixed_variables.h"
#include "python_runtime/instance_data.h"

namespace bq::constraint_detection {
struct DetectionMemo;
}

namespace bq::python {

using CompilerObject = binding::MutableInstance<compiler::Compiler>;

extern binding::ClassDescription compiler_class;

// Builds the compiler's state; on failure raises the compiler error, whose traceback ends with
// "creating compiler", and returns nothing.
std::optional<compiler::Compiler> construct_compiler(const model::Namespace& ns,
                                                     ExtractedInstanceData instance_data,
                                                     ExtractedFixedVariables fixed_variables);
// The same over instance data already read into value sources (generated data), `span` being
// the call that supplied them.
std::optional<compiler::Compiler> construct_compiler_from_sources(
    const model::Namespace& ns, compiler::InstanceData instance_data,
    ExtractedFixedVariables fixed_variables, const ast::SrcSpan& span);

// `prune_unused_dec_vars`: omitted is false; anything but a bool (None included) is refused,
// with the note naming the argument.
std::optional<bool> extract_prune_unused_argument(binding::Argument argument);

// Compiles the problem into an `ommx.v1.Instance` (new reference), or nullptr with the error.
// An enabled detection configuration attaches the hints detection finds; `memo` is what the
// problem's object keeps of its last detection run.
PyObject* evaluate_problem_to_instance(
    compiler::Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection,
    constraint_detection::DetectionMemo* memo = nullptr);

}  // namespace bq::python
