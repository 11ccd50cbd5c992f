#include "compiler/hints/summed_variable_set.h"

#include <memory>
#include <optional>
#include <utility>

#include "compiler/hints/source_instances.h"
#include "compiler/hints/union_chains.h"
#include "compiler_ir/lower.h"
#include "compiler_ir/module.h"
#include "egraph/tree/from_bq_expr.h"
#include "evaluation/eval_context.h"
#include "evaluation/eval_ir.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "typing/inference/typing.h"
#include "values/function_arith.h"
#include "values/function_to_ommx.h"
#include "values/integer_runs.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/term_array_producer.h"
#include "values/value_conversion.h"

namespace bq::compiler {

using constraint_detection::DetExpr;
using constraint_detection::Variables;
using values::EvalResult;
using values::Value;

// An expression typed and lowered once, evaluated per instance.
struct SummedSetPart {
  compiler_ir::IrModuleRef module;
  compiler_ir::LoweredRoot root;
};

// y[i] for i in D: the variable, and D typed and lowered once.
struct ElementFamilyRoad {
  support::Symbol variable;
  SummedSetPart domain;
};

namespace {

using constraint_detection::DetCondition;

// The variable and domain of a family y[i] for i in D: one condition binding a variable, and a
// body that is a variable subscripted by it alone.
std::optional<std::pair<support::Symbol, const DetExpr*>> element_family(const Variables& v) {
  const auto* family = std::get_if<Variables::Family>(&v.node);
  if (family == nullptr || family->condition.size() != 1) return std::nullopt;
  const auto* belong = std::get_if<DetCondition::BelongTo>(&family->condition.front().node);
  const auto* body = std::get_if<Variables::Var>(&family->body->node);
  if (belong == nullptr || body == nullptr || body->subs.size() != 1) return std::nullopt;
  const auto* bound = std::get_if<DetExpr::Var>(&belong->element.node);
  const auto* subscript = std::get_if<DetExpr::Var>(&body->subs.front().node);
  if (bound == nullptr || subscript == nullptr || !(bound->var == subscript->var))
    return std::nullopt;
  return std::pair{body->var, &belong->set};
}

// `stream`: typed as the domain of a binder is, a stream of its elements.
EvalResult<SummedSetPart> prepare(const DetExpr& term, typing::TypingEnv& env,
                                  bool stream = false) {
  egraph::Converted<egraph::TreeRef> tree = egraph::convert_expr_boxed(term);
  if (!tree) return std::unexpected(egraph_conversion_eval_error(std::move(tree.error())));
  typing::TypingResult<typing::ExprRef> typed =
      stream ? typing::infer_stream_expression(env, *tree) : typing::infer_type(env, *tree);
  if (auto* error = std::get_if<typing::TypingError>(&typed))
    return std::unexpected(typing_eval_error(std::move(*error)));
  SummedSetPart out;
  compiler_ir::IrModuleBuilder builder;
  out.root = compiler_ir::lower_in_session(builder, *std::get<typing::ExprRef>(typed));
  out.module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
  return out;
}

EvalResult<Value> leaf_value(const SummedSetPart& leaf,
                             const evaluation::SharedNameResolver& resolver) {
  const evaluation::EvalContextRef ctx = evaluation::make_eval_context(resolver, leaf.module);
  return evaluation::eval_ir_node(ctx, leaf.root.node, leaf.root.occurrence, nullptr);
}

DetExpr fvar(support::Symbol name) { return DetExpr{DetExpr::FVar{name}}; }

// The sum a `Variables` term stands for, as an engine-side expression: a variable (or its
// element), the sum over a family's conditions, the sum of all elements of a variable, the
// addition of two sums. The operands of a union chain (a sum from a Python loop is thousands
// of unions deep) are added as a balanced tree: shallow to type and lower, and evaluated in
// n log n appends, not n^2 (the ids come out sorted either way).
DetExpr sum_expression(const Variables& root);

DetExpr operand_expression(const Variables& v) {
  if (const auto* f = std::get_if<Variables::Family>(&v.node))
    return DetExpr{DetExpr::Fold{ast::OverloadedFoldOp::Sum, f->condition, sum_expression(*f->body),
                                 ast::NoExt{}}};
  if (const auto* var = std::get_if<Variables::Var>(&v.node)) {
    DetExpr term = fvar(var->var);
    if (!var->subs.empty())
      term = DetExpr{DetExpr::Subscript{std::move(term), var->subs, ast::NoExt{}}};
    return term;
  }
  return DetExpr{DetExpr::Fold{ast::OverloadedFoldOp::Sum,
                               {},
                               fvar(std::get<Variables::Stream>(v.node).body),
                               ast::NoExt{}}};
}

// The sum of `parts`, added as a balanced tree.
DetExpr balanced_sum(const std::vector<const Variables*>& parts) {
  std::vector<DetExpr> level;
  level.reserve(parts.size());
  support::InterruptCountdown countdown;
  for (const Variables* part : parts) {
    countdown.tick();
    level.push_back(operand_expression(*part));
  }
  while (level.size() > 1) {
    std::vector<DetExpr> next;
    next.reserve((level.size() + 1) / 2);
    for (std::size_t k = 0; k + 1 < level.size(); k += 2)
      next.push_back(DetExpr{
          DetExpr::Bin{std::move(level[k]), egraph::MathBinOp::Add, std::move(level[k + 1])}});
    if (level.size() % 2 == 1) next.push_back(std::move(level.back()));
    level = std::move(next);
  }
  return std::move(level.front());
}

DetExpr sum_expression(const Variables& root) { return balanced_sum(union_operands(root)); }

// The ids of y[i] for i in D, when D's integers lie within the one axis of y and its elements
// there are plain variables whose ids ascend: what the sum of those elements makes, without
// the sum made. None for anything else, which the sum's road decides (and reports).
std::optional<SummedVariableSet::Ids> element_family_ids(
    const ElementFamilyRoad& road, const evaluation::SharedNameResolver& resolver) {
  auto domain = leaf_value(road.domain, resolver);
  if (!domain) return std::nullopt;
  auto form = values::value_into_stream(std::move(*domain));
  if (!form) return std::nullopt;
  values::ValueStreamBox items = values::iterate_stream(*form);
  values::IntegerRuns* runs = values::integer_runs(*items);
  if (runs == nullptr) return std::nullopt;
  auto variable = resolver->lookup_compiled_value(road.variable);
  if (!variable || !variable->is<values::Tensor>()) return std::nullopt;
  const containers::DelayedArray<Value>& array = variable->as<values::Tensor>().array;
  const values::SimpleTermSource* records =
      values::term_arrays_enabled() ? values::simple_term_source(array) : nullptr;
  if (records == nullptr || array.shape().size() != 1) return std::nullopt;
  const std::size_t length = array.shape()[0];
  constexpr std::size_t kRun = 1024;
  std::vector<values::FunctionRepr::SumTerm> run;
  SummedVariableSet::Ids out;
  std::int64_t first = 0;
  while (const std::size_t n = runs->next_integer_run(kRun, first)) {
    support::poll_interrupt();
    if (first < 0 || static_cast<std::size_t>(first) > length ||
        n > length - static_cast<std::size_t>(first))
      return std::nullopt;
    // Plain variables of consecutive ids, the usual array: a run, without a record each.
    if (std::uint64_t first_id = 0;
        records->variable_id_run(static_cast<std::size_t>(first), n, first_id)) {
      if (!out.ids.empty() && first_id <= out.ids.back()) return std::nullopt;
      out.ids.append_run(first_id, n);
      continue;
    }
    if (run.empty()) run.assign(kRun, values::var_sum_term(0));
    if (!records->simple_term_run(static_cast<std::size_t>(first), 1, n, run.data()))
      return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
      if (run[k].shape != values::FunctionRepr::SumTerm::Shape::DecVar ||
          (!out.ids.empty() && run[k].index <= out.ids.back()))
        return std::nullopt;
      out.ids.push_back(run[k].index);
    }
  }
  return out;
}

}  // namespace

SummedVariableSet::SummedVariableSet() = default;
SummedVariableSet::SummedVariableSet(SummedVariableSet&&) noexcept = default;
SummedVariableSet& SummedVariableSet::operator=(SummedVariableSet&&) noexcept = default;
SummedVariableSet::~SummedVariableSet() = default;

EvalResult<SummedVariableSet> SummedVariableSet::prepare_all(
    const Variables& variables, const constraint_detection::CompactSides& compact_sides,
    typing::TypingEnv& env) {
  SummedVariableSet out;
  std::vector<const Variables*> rest;
  if (!compact_sides.empty()) {
    for (const Variables* part : union_operands(variables)) {
      const auto* var = std::get_if<Variables::Var>(&part->node);
      const typing::ExprRef* side =
          var != nullptr && var->subs.empty() ? compact_sides.side_of(var->var) : nullptr;
      if (side == nullptr) {
        rest.push_back(part);
        continue;
      }
      // A side of a single constraint, typed under the namespace: lowered as it stands.
      compiler_ir::IrModuleBuilder builder;
      SummedSetPart leaf;
      leaf.root = compiler_ir::lower_in_session(builder, **side);
      leaf.module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
      out.parts_.push_back(std::move(leaf));
    }
    if (out.parts_.empty()) rest.clear();  // the set as a whole, as below
  }
  if (out.parts_.empty()) {
    if (auto family = element_family(variables)) {
      auto domain = prepare(*family->second, env, true);
      if (!domain) return std::unexpected(std::move(domain.error()));
      out.element_family_ =
          std::make_unique<ElementFamilyRoad>(ElementFamilyRoad{family->first, std::move(*domain)});
    }
  }
  if (out.parts_.empty() || !rest.empty()) {
    DetExpr sum = out.parts_.empty() ? sum_expression(variables) : balanced_sum(rest);
    auto prepared = prepare(sum, env);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    out.parts_.push_back(std::move(*prepared));
  }
  return out;
}

EvalResult<SummedVariableSet::Ids> SummedVariableSet::ids(
    const evaluation::SharedNameResolver& resolver) const {
  // The general road is the sum's.
  if (element_family_ && !support::general_road_only())
    if (std::optional<Ids> ids = element_family_ids(*element_family_, resolver)) {
      support::count_fast_road(support::FastRoad::kSummedVariableSet);
      return std::move(*ids);
    }
  Ids out;
  std::optional<values::FunctionRepr> sum;
  for (const SummedSetPart& part : parts_) {
    auto value = leaf_value(part, resolver);
    if (!value) return std::unexpected(std::move(value.error()));
    auto function = values::value_into_ommx_function(std::move(*value));
    if (!function) return std::unexpected(std::move(function.error()));
    sum = sum ? values::function_binary_op(ast::BinaryNumericOp::Add, std::move(*sum),
                                           std::move(*function))
              : std::move(*function);
  }
  auto converted = values::function_to_ommx(std::move(*sum));
  if (!converted) return std::unexpected(values::conversion_error(std::move(converted.error())));
  const ommx::Function& f = *converted;
  if (f.kind() == ommx::Function::Kind::Zero) return out;
  if (f.kind() != ommx::Function::Kind::Linear || f.as_linear().constant() != 0.0) {
    out.each_once = false;
    out.variables_only = false;
    return out;
  }
  for (const auto& [id, coefficient] : f.as_linear().terms()) {
    out.ids.push_back(id);
    if (coefficient != 1.0) out.each_once = false;
  }
  return out;
}

}  // namespace bq::compiler
