/*
 * Evaluates a tree of variable sets into decision variable ids. Walk goes through the tree,
 * evaluating each leaf in the current environment and appending ids to one shared
 * DecisionVarIdSet; a family binds each element of its domain in a new frame and walks its body
 * again. Ids gather unsorted and with repeats until finish is called, which
 * lower_and_evaluate_many does after a successful walk and eval_lowered_variables leaves to its
 * caller.
 */
#include "evaluation/variable_set_eval.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "diagnostics/records/compiler_error.h"
#include "evaluation/eval_ir.h"
#include "support/interrupt.h"
#include "typing/evidence/pattern_dict.h"
#include "values/function_repr.h"
#include "values/pattern_binding.h"
#include "values/value_conversion.h"

namespace bq::evaluation {

namespace {

using compiler_ir::LoweredVariables;
using values::EvalResult;
using values::Value;

// The decision variable a value is, if it is exactly one.
EvalResult<std::optional<std::uint64_t>> single_decision_var(Value value) {
  // The conversion comes first, so a plain number is not a failure: it becomes a constant function
  // and yields no id. A value that cannot be converted is an error, even for an expression leaf
  // that would otherwise be dropped.
  auto function = values::value_into_ommx_function(std::move(value));
  if (!function) return std::unexpected(std::move(function.error()));
  if (const auto* var = std::get_if<values::FunctionRepr::DecVar>(&function->node()))
    return var->id;
  return std::nullopt;
}

// Holds references only, so the context, the callback and the target set must outlive it.
struct Walk {
  const DecisionVarElements& elements;
  const EvalContextRef& ctx;
  DecisionVarIdSet& into;

  EvalResult<std::optional<std::uint64_t>> leaf(const compiler_ir::LoweredRoot& root,
                                                const EvalEnv& env) const {
    auto value = eval_ir_node(ctx, root.node, root.occurrence, env);
    if (!value) return std::unexpected(std::move(value.error()));
    return single_decision_var(std::move(*value));
  }

  // An empty domain adds nothing and succeeds.
  EvalResult<void> family(const LoweredVariables::Family& f, const EvalEnv& env) const {
    auto domain = eval_ir_node(ctx, f.domain.node, f.domain.occurrence, env);
    if (!domain) return std::unexpected(std::move(domain.error()));
    auto form = values::value_into_stream(std::move(*domain));
    if (!form) return std::unexpected(std::move(form.error()));
    const auto* pattern = ast::dictionary_record<typing::PatternDict>(f.binder_dict);
    values::ValueStreamBox items = values::iterate_stream(*form);
    support::InterruptCountdown countdown;
    while (std::optional<Value> element = items->next()) {
      countdown.tick();
      // A stream reports a failure as an element, so this is checked before the pattern would bind
      // the error like an ordinary value.
      if (element->is<values::Error>())
        return std::unexpected(values::clone_eval_error(*element->as<values::Error>().error));
      auto slots = values::bind_value_to_pattern(std::move(*element), f.arity, *pattern);
      if (!slots) return std::unexpected(std::move(slots.error()));
      // Each element gets a new immutable frame linked to the outer environment, so no binding
      // carries over from one element to the next.
      const EvalEnv frame = std::make_shared<const EvalFrame>(EvalFrame{std::move(*slots), env});
      if (auto r = walk(*f.body, frame); !r) return r;
    }
    return {};
  }

  // Unions are walked with a stack of their own (a sum written in a loop nests thousands of
  // them); families recurse, one level per binder.
  EvalResult<void> walk(const LoweredVariables& root, const EvalEnv& env) const {
    std::vector<const LoweredVariables*> pending{&root};
    while (!pending.empty()) {
      const LoweredVariables& tree = *pending.back();
      pending.pop_back();
      if (const auto* u = std::get_if<LoweredVariables::Union>(&tree.node)) {
        // The right side is pushed first so that the left is popped first: ((a, b), c) is visited
        // as a, b, c. This order decides which failure is reported and which ids were added before
        // it.
        pending.push_back(u->right.get());
        pending.push_back(u->left.get());
      } else if (const auto* named = std::get_if<LoweredVariables::Named>(&tree.node)) {
        auto id = leaf(named->root, env);
        // The result has two layers: the outer one is a failed evaluation, the inner one a value
        // that is not a single decision variable. Here both are errors; for an expression only the
        // outer one is.
        if (!id) return std::unexpected(std::move(id.error()));
        if (!*id)
          return std::unexpected(values::eval_error(
              diagnostics::CompilerErrorMessage{diagnostics::CompilerErrorMessage::Impossible{
                  "Expected compiler to evaluate " + named->label + " to a decision variable"}}));
        into.add(**id);
      } else if (const auto* expr = std::get_if<LoweredVariables::Expr>(&tree.node)) {
        auto id = leaf(expr->root, env);
        if (!id) return std::unexpected(std::move(id.error()));
        if (*id) into.add(**id);
      } else if (const auto* id = std::get_if<LoweredVariables::Id>(&tree.node)) {
        if (auto r = elements(id->id, into); !r) return r;
      } else {
        if (auto r = family(std::get<LoweredVariables::Family>(tree.node), env); !r) return r;
      }
    }
    return {};
  }
};

}  // namespace

// Sorting must come first, as std::unique only drops equal neighbours: 7, 3, 7 becomes 3, 7, 7 and
// then 3, 7 with the repeat noted. The flag is never cleared, so a second call keeps it.
void DecisionVarIdSet::finish() {
  std::sort(ids_.begin(), ids_.end());
  const auto end = std::unique(ids_.begin(), ids_.end());
  if (end != ids_.end()) repeated_ = true;
  ids_.erase(end, ids_.end());
}

EvalResult<void> eval_lowered_variables(const LoweredVariables& tree,
                                        const DecisionVarElements& elements,
                                        const EvalContextRef& ctx, const EvalEnv& env,
                                        DecisionVarIdSet& into) {
  return Walk{elements, ctx, into}.walk(tree, env);
}

EvalResult<DecisionVarIdSet> lower_and_evaluate_many(const SharedNameResolver& resolver,
                                                     const DecisionVarElements& elements,
                                                     compiler_ir::TypedVariables tree,
                                                     const EvalEnv& frame) {
  compiler_ir::IrModuleBuilder builder;
  // Lowering must be complete before the builder is frozen, since freezing consumes it and the
  // lowered roots name nodes of the resulting module.
  const LoweredVariables lowered = compiler_ir::lower_variable_set(builder, std::move(tree));
  auto module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
  const EvalContextRef ctx = make_eval_context(resolver, std::move(module));
  DecisionVarIdSet ids;
  if (auto r = eval_lowered_variables(lowered, elements, ctx, frame, ids); !r)
    return std::unexpected(std::move(r.error()));
  ids.finish();
  return ids;
}

}  // namespace bq::evaluation
