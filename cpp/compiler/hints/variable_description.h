// The per-instance steps of hint compilation on a variable description: its names typed under
// an instance's environment, its references to the source's binder names closed into bound
// variables of an outermost frame, the binder names paired with the instance's values, and the
// description lowered and evaluated with those values into the ids of its decision variables.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "compiler/hints/hint_descriptions.h"
#include "evaluation/variable_set_eval.h"
#include "compiler_ir/variable_sets.h"
#include "typing/inference/typing.h"
#include "values/value.h"

namespace bq::compiler {

struct Compiler;

// A family's binder typed: its domain as a stream, its pattern against the stream's element
// type, the pattern's variables opened in `env` as the innermost binder (an EnvRestore taken
// before closes them again).
struct OpenedHintBinder {
  typing::ExprRef domain;
  typing::OpenedPattern pattern;
};
values::EvalResult<OpenedHintBinder> open_hint_binder(const HintBinder<ast::LatexPhase>& binder,
                                                      typing::TypingEnv& env);

// The type the environment records for `name`; TE `UnboundVariable` naming it otherwise.
typing::TypingResult<typing::SharedType> lookup_name_type(support::Symbol name,
                                                          const typing::TypingEnv& env);

// The description typed for lowering: a reference's name through lookup_name_type, a
// subscripted reference's subscripts as subscripts of its variable's type, a family's domain
// as a stream whose element type its pattern is typed against (the body typed with the
// pattern's variables as its innermost binder), unions left first. A variable taken as a
// whole becomes the `Id` of its name. The first failure is the result, as a compiler error.
values::EvalResult<compiler_ir::TypedVariables> type_variable_description(
    const VariablesExpr& description, typing::TypingEnv& env);

// Every free variable of the typed description's expressions named by the i-th of `names`
// becomes the bound variable (depth, i); a family's domain is closed at `depth`, its body at
// depth + 1. References and ids are copied unchanged; an empty list changes nothing.
compiler_ir::TypedVariables close_over_names(compiler_ir::TypedVariables description,
                                             std::size_t depth,
                                             std::span<const support::Symbol> names);

// The binder names of one source instance with its values, pair by pair. Unequal lengths are
// a broken invariant of the instance enumeration (support::InternalError).
std::vector<std::pair<support::Symbol, values::Value>> check_source_bindings(
    std::span<const support::Symbol> names, std::span<const values::Value> values);

// The ids of a declared variable's elements, for the `Id` leaves a whole variable becomes.
evaluation::DecisionVarElements decision_var_elements(const Compiler& compiler);

// All steps for one instance: typed under `env` (the namespace's environment with the binder
// names), closed over `names` at depth 0 when there are any, lowered and evaluated with
// `values` as the outermost frame.
values::EvalResult<evaluation::DecisionVarIdSet> variable_ids_of_instance(
    const Compiler& compiler, const VariablesExpr& description, typing::TypingEnv env,
    std::span<const support::Symbol> names, std::span<const values::Value> values);

}  // namespace bq::compiler
