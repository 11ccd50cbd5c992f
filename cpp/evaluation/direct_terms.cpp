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
#include "numbers/number_arithmetic.h"
#include "values/function_arith.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"
#include "values/value_subscript.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
using values::FunctionRepr;
using values::SumShape;
using values::SumTerm;
using Term = std::optional<DirectTerm>;

// Tensors of more axes are read by the general evaluator.
constexpr std::size_t kMaxDirectAxes = 8;

// A number or a function taken as it is; other kinds give up.
Term term_of_value(Value v) {
  if (v.is<values::Constant>()) return values::constant_sum_term(v.as<values::Constant>().number);
  if (!v.is<values::Function>()) return std::nullopt;
  FunctionRepr& f = v.as<values::Function>().repr;
  if (f.kind() == FunctionRepr::Kind::DecVar) return values::var_sum_term(f.dec_var_id());
  return std::move(f);
}

Term term_of_borrowed(const Value& v) {
  if (v.is<values::Constant>()) return values::constant_sum_term(v.as<values::Constant>().number);
  if (!v.is<values::Function>()) return std::nullopt;
  const FunctionRepr& f = v.as<values::Function>().repr;
  if (f.kind() == FunctionRepr::Kind::DecVar) return values::var_sum_term(f.dec_var_id());
  return f.clone();
}

FunctionRepr into_function(DirectTerm term) {
  if (auto* simple = std::get_if<SumTerm>(&term)) return values::simple_term_function(*simple);
  return std::move(std::get<FunctionRepr>(term));
}

const SumTerm* simple_of_shape(const DirectTerm& term, SumShape shape) {
  const auto* simple = std::get_if<SumTerm>(&term);
  return simple != nullptr && simple->shape == shape ? simple : nullptr;
}

// What combine_functions gives for the records it would build: two constants folded, a
// constant and a variable multiplied; nothing for other combinations.
std::optional<SumTerm> combine_simple(ast::BinaryNumericOp op, const DirectTerm& lhs,
                                      const DirectTerm& rhs) {
  const SumTerm* lc = simple_of_shape(lhs, SumShape::Constant);
  const SumTerm* rc = simple_of_shape(rhs, SumShape::Constant);
  if (lc != nullptr && rc != nullptr) {
    auto folded = numbers::number_binary_op(op, lc->number, rc->number);
    if (folded) return values::constant_sum_term(*folded);
    return std::nullopt;
  }
  if (op != ast::BinaryNumericOp::Mul) return std::nullopt;
  const SumTerm* lv = simple_of_shape(lhs, SumShape::DecVar);
  const SumTerm* rv = simple_of_shape(rhs, SumShape::DecVar);
  if (lc != nullptr && rv != nullptr) return SumTerm{SumShape::ConstantTimesVar, rv->index, lc->number};
  if (lv != nullptr && rc != nullptr) return SumTerm{SumShape::VarTimesConstant, lv->index, rc->number};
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
        return values::constant_sum_term(
            numbers::Number::integer(compiler_ir::literal_integer(n)));
      case compiler_ir::LiteralKind::Float:
        return values::constant_sum_term(
            numbers::Number::floating(compiler_ir::literal_float(n)));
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
    const auto op = static_cast<ast::BinaryNumericOp>(n.op);
    if (auto simple = combine_simple(op, *lhs, *rhs)) return *simple;
    return values::combine_functions(op, into_function(std::move(*lhs)),
                                     into_function(std::move(*rhs)));
  }

  Term unary(const IrNode& n, const Place& at) {
    ast::RecursionStep step;
    Term operand = eval(n.a, Place{&at, 0});
    if (!operand) return std::nullopt;
    const auto op = static_cast<ast::UnaryNumericOp>(n.op);
    if (const SumTerm* c = simple_of_shape(*operand, SumShape::Constant)) {
      if (auto folded = numbers::number_unary_op(op, c->number))
        return values::constant_sum_term(*folded);
    }
    return values::function_unary(op, into_function(std::move(*operand)));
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

std::optional<DirectTerm> eval_direct_term(const EvalContextRef& ctx, NodeId node,
                                             OccurrenceId occurrence, const EvalEnv& env) {
  return DirectTerms(ctx, env).eval(node, Place{nullptr, 0, occurrence});
}

}  // namespace bq::evaluation::detail
