// The big-M constraints of a detected SOS1 hint, a set of constraint instances (named instances
// with subscript expressions, unions, families over a domain), turned into the ids the
// compiler gave those instances: typed, closed over the source's binder names, lowered into
// one fresh module and resolved against the compiled constraints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "compiler/hints/hint_descriptions.h"
#include "compiler_ir/lower.h"
#include "evaluation/eval_context.h"
#include "ommx/id_list.h"
#include "typing/inference/typing.h"
#include "values/value.h"

namespace bq::compiler {

struct Compiler;

struct LoweredConstraintInstances {
  struct Empty {};
  struct Instance {
    support::Symbol name;
    std::vector<compiler_ir::LoweredRoot> subscripts;
    // When every subscript is a variable of the innermost binder: their positions in its
    // pattern, read from the bound values without evaluating anything.
    std::optional<std::vector<std::uint64_t>> binder_slots;
  };
  struct Union {
    std::unique_ptr<LoweredConstraintInstances> left, right;
  };
  struct Family {
    compiler_ir::LoweredRoot domain;
    std::uint64_t arity = 0;
    ast::DictionaryRef pattern;  // a typing::PatternDict
    std::unique_ptr<LoweredConstraintInstances> body;
  };
  // Tags in this order: Empty 0, Instance 1, Union 2, Family 3.
  std::variant<Empty, Instance, Union, Family> node;
};

// One entry per instance met, in enumeration order: its id or the failure of its element.
using ConstraintInstanceResults = std::vector<values::EvalResult<std::uint64_t>>;

// Subscripts inferred in order; a family's domain typed as a stream, its pattern against the
// element type, its body with the pattern's variables as its innermost binder; unions left
// first (a chain of them becomes a balanced tree). The first failure is the result.
values::EvalResult<TypedConstraintInstancesExpr> type_constraint_instances(
    const ConstraintInstancesExpr& set, typing::TypingEnv& env);

// The typed set's free names `names[i]` become bound variables (depth, i), a family's body
// closed at depth + 1.
TypedConstraintInstancesExpr close_over_names(TypedConstraintInstancesExpr set, std::size_t depth,
                                              std::span<const support::Symbol> names);

// Each expression lowered in a session of its own, depth first.
LoweredConstraintInstances lower_constraint_instances(compiler_ir::IrModuleBuilder& builder,
                                                      TypedConstraintInstancesExpr set);

// Evaluates the lowered set under `frame` and looks every instance up among the compiled
// constraints (CE 301 `UnknownName` for one never compiled). Inside a family a failing
// element is appended to `results` and the next one taken; a failure outside every family, or
// of a family's domain, is returned at once.
values::EvalResult<void> resolve_constraint_instances(const Compiler& compiler,
                                                      const evaluation::EvalContextRef& ctx,
                                                      const LoweredConstraintInstances& set,
                                                      const evaluation::EvalEnv& frame,
                                                      ConstraintInstanceResults& results);

// A set typed under the environment of a source's instances, closed over their binder names
// and lowered: what every instance of the source shares (their binder names have the same
// types), so a source of many instances types and lowers its set once.
struct PreparedConstraintInstances {
  LoweredConstraintInstances lowered;
  evaluation::EvalContextRef context;
};
values::EvalResult<PreparedConstraintInstances> prepare_constraint_instances(
    const Compiler& compiler, const ConstraintInstancesExpr& set, typing::TypingEnv env,
    std::span<const support::Symbol> names);

// The ids for one instance, in order (a family's as runs of consecutive ids): resolved with
// `values` (one per binder name) as the outermost frame; the first failing entry is the outcome.
values::EvalResult<ommx::IdList> constraint_ids_of_instance(const Compiler& compiler,
                                                            const PreparedConstraintInstances& set,
                                                            std::span<const support::Symbol> names,
                                                            std::span<const values::Value> values);

}  // namespace bq::compiler
