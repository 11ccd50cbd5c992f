#include "evaluation/direct_terms.h"

#include <array>
#include <atomic>
#include <vector>
#include <utility>

#include "ast/deep_recursion.h"
#include "compiler_ir/eval_steps.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "typing/evidence/operator_dicts.h"
#include "values/function_arith.h"
#include "values/value_conversion.h"
#include "values/value_subscript.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
using values::FunctionRepr;
using Term = std::optional<FunctionRepr>;

// Tensors of more axes are read by the general evaluator.
constexpr std::size_t kMaxDirectAxes = 8;

// A number or a function taken as it is; other kinds give up.
Term term_of_value(Value v) {
  if (v.is<values::Constant>()) return FunctionRepr::constant(v.as<values::Constant>().number);
  if (v.is<values::Function>()) return std::move(v.as<values::Function>().repr);
  return std::nullopt;
}

Term term_of_borrowed(const Value& v) {
  if (v.is<values::Constant>()) return FunctionRepr::constant(v.as<values::Constant>().number);
  if (v.is<values::Function>()) return v.as<values::Function>().repr.clone();
  return std::nullopt;
}

// Where a node is evaluated: a known occurrence, or the k-th child of a place. Occurrences are
// looked up only for the general evaluation, which names them in errors.
struct Place {
  const Place* parent = nullptr;
  std::size_t k = 0;
  OccurrenceId occurrence = 0;  // when there is no parent
};

class DirectTerms {
 public:
  DirectTerms(const EvalContextRef& ctx, const EvalEnv& env)
      : ctx_(ctx), m_(*ctx->module), env_(env) {}

  Term eval(NodeId id, Place at) {
    const IrNode& n = m_.node(id);
    switch (n.kind) {
      case IrKind::Literal:
        return literal(n);
      case IrKind::BVar: {
        const Value* v = bound(n);
        return v == nullptr ? std::nullopt : term_of_borrowed(*v);
      }
      case IrKind::FVar: {
        auto cell = free_variable_value_ref(ctx_, id, support::Symbol::from_index(n.a));
        return cell ? term_of_borrowed(**cell) : std::nullopt;
      }
      case IrKind::Subscript:
        if (auto element = tensor_element(n)) return element;
        break;
      case IrKind::OverloadedBinaryNumericScalar:
        return binary(n, at);
      case IrKind::OverloadedBinaryNumeric:
        if (scalar_case(n)) return binary(n, at);
        break;
      case IrKind::OverloadedUnaryNumericScalar:
        return unary(n, at);
      case IrKind::OverloadedUnaryNumeric:
        if (scalar_unary_case(n)) return unary(n, at);
        break;
      default:
        break;
    }
    return general(id, at);
  }

 private:
  Term literal(const IrNode& n) const {
    switch (static_cast<compiler_ir::LiteralKind>(n.op)) {
      case compiler_ir::LiteralKind::Integer:
        return FunctionRepr::constant(numbers::Number::integer(compiler_ir::literal_integer(n)));
      case compiler_ir::LiteralKind::Float:
        return FunctionRepr::constant(numbers::Number::floating(compiler_ir::literal_float(n)));
      default:
        return std::nullopt;
    }
  }

  const Value* bound(const IrNode& n) const {
    const EvalFrame* frame = frame_at(env_, n.a);
    if (frame == nullptr || n.b >= frame->values.size()) return nullptr;
    return &frame->values[n.b];
  }

  bool scalar_case(const IrNode& n) const {
    const auto* dict = ast::dictionary_record<typing::BinaryNumericDict>(
        m_.side_tables().binary_numeric_dicts.at(n.c));
    return dict != nullptr && std::holds_alternative<typing::BinaryNumericDict::Scalar>(dict->node);
  }

  bool scalar_unary_case(const IrNode& n) const {
    const auto* dict = ast::dictionary_record<typing::UnaryNumericDict>(
        m_.side_tables().unary_numeric_dicts.at(n.b));
    return dict != nullptr && std::holds_alternative<typing::UnaryNumericDict::Scalar>(dict->node);
  }

  // Both sides in order, combined as the scalar arithmetic of values combines them.
  Term binary(const IrNode& n, const Place& at) {
    ast::RecursionStep step;
    Term lhs = eval(n.a, Place{&at, 0});
    if (!lhs) return std::nullopt;
    Term rhs = eval(n.b, Place{&at, 1});
    if (!rhs) return std::nullopt;
    return values::combine_functions(static_cast<ast::BinaryNumericOp>(n.op), std::move(*lhs),
                                     std::move(*rhs));
  }

  Term unary(const IrNode& n, const Place& at) {
    ast::RecursionStep step;
    Term operand = eval(n.a, Place{&at, 0});
    if (!operand) return std::nullopt;
    return values::function_unary(static_cast<ast::UnaryNumericOp>(n.op), std::move(*operand));
  }

  // A position given by a bound variable or an integer literal, read without copying it.
  std::optional<std::size_t> position(NodeId id) const {
    const IrNode& n = m_.node(id);
    if (n.kind == IrKind::BVar) {
      const Value* v = bound(n);
      if (v == nullptr || !v->is<values::Constant>()) return std::nullopt;
      const numbers::Number k = v->as<values::Constant>().number;
      if (!k.is_integer() || k.as_integer() < 0) return std::nullopt;
      return static_cast<std::size_t>(k.as_integer());
    }
    if (n.kind == IrKind::Literal &&
        static_cast<compiler_ir::LiteralKind>(n.op) == compiler_ir::LiteralKind::Integer &&
        compiler_ir::literal_integer(n) >= 0)
      return static_cast<std::size_t>(compiler_ir::literal_integer(n));
    return std::nullopt;
  }

  // One element of a tensor held by a free name, at positions within its shape; nothing when
  // the subscript is of another form (the general evaluation reads it then).
  Term tensor_element(const IrNode& n) {
    const IrNode& operand = m_.node(n.a);
    if (operand.kind != IrKind::FVar) return std::nullopt;
    const values::SubscriptPlan& plan = subscript_plan_of(ctx_, n);
    if (plan.container != values::SubscriptPlan::Container::Tensor || plan.keeps_collection)
      return std::nullopt;
    auto cell = free_variable_value_ref(ctx_, n.a, support::Symbol::from_index(operand.a));
    if (!cell || !(*cell)->is<values::Tensor>()) return std::nullopt;
    const auto& array = (*cell)->as<values::Tensor>().array;
    const std::span<const NodeId> items = m_.children({n.c, n.d});
    const containers::Dims& shape = array.shape();
    if (items.size() != shape.size() || items.size() > kMaxDirectAxes ||
        plan.item_kinds.size() != items.size())
      return std::nullopt;
    std::array<std::size_t, kMaxDirectAxes> index{};
    for (std::size_t axis = 0; axis < items.size(); ++axis) {
      if (plan.item_kinds[axis] != values::kDroppedPositionItem) return std::nullopt;
      std::optional<std::size_t> p = position(items[axis]);
      if (!p || *p >= shape[axis]) return std::nullopt;
      index[axis] = *p;
    }
    return term_of_value(array.at(containers::Index(index.data(), items.size())));
  }

  // Walked without recursion: places nest as deep as the body.
  OccurrenceId occurrence_of(const Place& at) const {
    std::vector<std::size_t> path;
    const Place* p = &at;
    for (; p->parent != nullptr; p = p->parent) path.push_back(p->k);
    OccurrenceId occurrence = p->occurrence;
    for (auto k = path.rbegin(); k != path.rend(); ++k)
      occurrence = compiler_ir::child_occurrence(m_, occurrence, *k);
    return occurrence;
  }

  Term general(NodeId id, const Place& at) {
    EvalResult<Value> v = eval_ir_node(ctx_, id, occurrence_of(at), env_);
    if (!v) return std::nullopt;
    return term_of_value(std::move(*v));
  }

  const EvalContextRef& ctx_;
  const compiler_ir::IrModule& m_;
  const EvalEnv& env_;
};

// Compilations may run on several threads while a test flips the switch.
std::atomic<bool> direct_terms{true};

}  // namespace

bool direct_terms_enabled() { return direct_terms.load(std::memory_order_relaxed); }
void set_direct_terms_enabled(bool enabled) {
  direct_terms.store(enabled, std::memory_order_relaxed);
}

std::optional<FunctionRepr> eval_direct_term(const EvalContextRef& ctx, NodeId node,
                                             OccurrenceId occurrence, const EvalEnv& env) {
  return DirectTerms(ctx, env).eval(node, Place{nullptr, 0, occurrence});
}

}  // namespace bq::evaluation::detail
