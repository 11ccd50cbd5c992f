// Subscripts and binary logical operators: the two kinds whose children are not simply
// evaluated left to right.
#include <utility>
#include <vector>

#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "support/internal_error.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/evidence/subscript_dict.h"
#include "values/value_conversion.h"
#include "values/value_logic.h"
#include "values/value_streams.h"
#include "values/value_subscript.h"

namespace bq::evaluation::detail {

using compiler_ir::IrNode;
using compiler_ir::OccurrenceId;
namespace operands = compiler_ir::operands;

namespace {

// The item kind the subscript evaluation reads for one axis.
std::uint8_t item_kind(const typing::SubscriptComponent& component) {
  using C = typing::SubscriptComponent;
  // The codes tell the forms apart: 2 for a single index, 1 for an image that is a slice, 0 for an
  // image of another form, and 4 for a component that is neither an index nor an image.
  if (std::holds_alternative<C::SingleIndex>(component.node)) return 2;
  if (const auto* image = std::get_if<C::TakeImage>(&component.node))
    return std::holds_alternative<typing::ImageKind::Slice>(image->image.node) ? 1 : 0;
  return 4;
}

// Only tensor and jagged records set `array`, so a tuple or dictionary plan names its container
// and leaves `item_kinds` empty.
values::SubscriptPlan subscript_plan(const typing::SubscriptDict& dict) {
  using D = typing::SubscriptDict;
  using Plan = values::SubscriptPlan;
  Plan plan;
  const typing::ArraySubscript* array = nullptr;
  if (std::holds_alternative<D::Tuple>(dict.node)) plan.container = Plan::Container::Tuple;
  if (std::holds_alternative<D::Dict>(dict.node)) plan.container = Plan::Container::Dict;
  if (const auto* t = std::get_if<D::Tensor>(&dict.node)) {
    plan.container = Plan::Container::Tensor;
    array = &t->plan;
  }
  if (const auto* j = std::get_if<D::Jagged>(&dict.node)) {
    plan.container = Plan::Container::Jagged;
    array = &j->plan;
  }
  if (array != nullptr) {
    const std::vector<typing::SubscriptComponent>* components = nullptr;
    // The two forms differ in the result: into an element, `keeps_collection` stays as the plan
    // was made, while taking an image sets it. `std::get` throws on a form that is neither.
    if (const auto* into = std::get_if<typing::ArraySubscript::IntoElement>(&array->node)) {
      components = &into->components;
    } else {
      plan.keeps_collection = true;
      components = &std::get<typing::ArraySubscript::TakingImage>(array->node).components;
    }
    // One kind per component, in the record's order: a SingleIndex followed by a TakeImage of a
    // Slice gives {2, 1}.
    for (const auto& c : *components) plan.item_kinds.push_back(item_kind(c));
  }
  return plan;
}

}  // namespace

// The plan depends on the typing record alone, not on the environment, so nodes with the same
// record id share one. The reference stays good while the context lives, because a filled cell is
// not replaced here.
const values::SubscriptPlan& subscript_plan_of(const EvalContextRef& ctx, const IrNode& n) {
  const compiler_ir::TableId record = operands::Subscript::dictionary(n);
  // Indexing with [] below does not check its bound, so the id is checked first; the cells were
  // sized from the same side table when the context was made.
  support::check_invariant(record < ctx->subscript_plans.size(),
                           "IR subscript record out of range");
  std::unique_ptr<const values::SubscriptPlan>& plan = ctx->subscript_plans[record];
  if (!plan) {
    const auto* dict = ast::dictionary_record<typing::SubscriptDict>(
        ctx->module->side_tables().subscript_dicts.at(record));
    support::check_invariant(dict != nullptr, "subscript node without its subscript record");
    plan = std::make_unique<const values::SubscriptPlan>(subscript_plan(*dict));
  }
  return *plan;
}

// The subscripts are evaluated before the operand, although the operand is child 0: when both
// would fail, the failure reported is the subscript's.
EvalResult<Value> eval_subscript_node(const EvalContextRef& ctx, const IrNode& n,
                                      OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  // Positions start at 1 because the body is child 0; the position picks the child's occurrence,
  // which shared values and call-stack items are found by.
  EvalResult<std::vector<Value>> subscripts =
      eval_children(ctx, operands::Subscript::subscripts(n), occurrence, 1, env);
  if (!subscripts) return std::unexpected(std::move(subscripts.error()));
  const values::SubscriptPlan& plan = subscript_plan_of(ctx, n);
  const compiler_ir::NodeId body_id = operands::Subscript::body(n);
  const IrNode& body = m.node(body_id);
  if (body.kind == compiler_ir::IrKind::FVar) {
    // The variable's cached value is read where it is: one element or leaf is read in place,
    // anything else is evaluated on a copy that shares the containers' producers.
    const support::Symbol name = operands::FVar::name(body);
    auto cell = free_variable_value_ref(ctx, body_id, name);
    if (!cell) {
      // This road does not go through eval_child, which would have added the variable's own item
      // to a failure, so it is pushed here.
      cell.error().push_item(compiler_ir::name_frame_item(m, occurrence, name));
      return std::unexpected(std::move(cell.error()));
    }
    // The value belongs to the context's cell and later uses read it again, so it is passed
    // without a move, unlike the operand below.
    return values::evaluate_subscript_borrowed(plan, **cell, std::move(*subscripts));
  }
  EvalResult<Value> operand = eval_child(ctx, body_id, occurrence, 0, env);
  if (!operand) return operand;
  return values::evaluate_subscript(plan, std::move(*operand), std::move(*subscripts));
}

// The left operand is evaluated first on every road; the typing record and then the left value
// decide how the right one is treated.
EvalResult<Value> eval_binary_logical(const EvalContextRef& ctx, const IrNode& n,
                                      OccurrenceId occurrence, const EvalEnv& env) {
  using Node = operands::OverloadedBinaryLogical;
  const auto op = Node::op(n);
  EvalResult<Value> left = eval_child(ctx, Node::lhs(n), occurrence, 0, env);
  if (!left) return left;
  // Wrapped so that nothing of the right operand runs, and no failure of it shows, until a road
  // below calls for it.
  auto right = [&]() { return eval_child(ctx, Node::rhs(n), occurrence, 1, env); };
  const auto* dict = ast::dictionary_record<typing::BinaryLogicalDict>(
      ctx->module->side_tables().binary_logical_dicts.at(Node::dictionary(n)));
  support::check_invariant(dict != nullptr, "logical node without its logical record");
  // Tested before the Neutral case, so a deferred left operand of a stream operation goes to
  // stream_set_operation as well.
  if (*dict == typing::BinaryLogicalDict::Stream) {
    EvalResult<Value> r = right();
    if (!r) return r;
    return values::stream_set_operation(op, std::move(*left), std::move(*r));
  }
  if (left->is<values::Neutral>()) {
    EvalResult<Value> r = right();
    // With the left side undecided, it is not yet known whether the right one counts. Its failure
    // is therefore kept in the term as an error value and this node still succeeds.
    Value kept = r ? std::move(*r) : values::error_value(std::move(r.error()));
    return values::neutral_value(values::NeutralTerm{
        values::NeutralTerm::BinaryLogical{left->as<values::Neutral>().term, std::move(kept), op}});
  }
  EvalResult<bool> l = values::value_into_bool(std::move(*left));
  if (!l) return std::unexpected(std::move(l.error()));
  // `right` is handed over uncalled, so that the operator and the left truth value can settle the
  // result without it.
  EvalResult<bool> result = values::eval_short_circuit_logic(op, *l, right);
  if (!result) return std::unexpected(std::move(result.error()));
  return values::bool_value(*result);
}

}  // namespace bq::evaluation::detail
