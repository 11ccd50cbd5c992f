#include "evaluation/direct_terms.h"

#include <array>
#include <atomic>
#include <vector>
#include <utility>

#include "ast/deep_recursion.h"
#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/record_sum_plan.h"
#include "support/fast_roads.h"
#include "values/function_arith.h"
#include "values/simple_term_arithmetic.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
namespace operands = compiler_ir::operands;
using values::FunctionRepr;
using values::SumTerm;
using Term = std::optional<DirectTerm>;

// A number or a function taken as it is; other kinds give up.
Term term_of_value(Value v) {
  if (auto simple = values::simple_term_of_value(v)) return *simple;
  if (!v.is<values::Function>()) return std::nullopt;
  return std::move(v.as<values::Function>().repr);
}

Term term_of_borrowed(const Value& v) {
  if (auto simple = values::simple_term_of_value(v)) return *simple;
  if (!v.is<values::Function>()) return std::nullopt;
  return v.as<values::Function>().repr.clone();
}

FunctionRepr into_function(DirectTerm term) {
  if (auto* simple = std::get_if<SumTerm>(&term)) return values::simple_term_function(*simple);
  return std::move(std::get<FunctionRepr>(term));
}

// Where a node is evaluated: a known occurrence, or the k-th child of a place. Occurrences are
// looked up only for the general evaluation, which names them in errors.
struct Place {
  const Place* parent = nullptr;
  std::size_t k = 0;
  OccurrenceId occurrence = 0;  // when there is no parent
};

}  // namespace

// The walk over a body's nodes. What does not change from one term to the next is found at a
// node's first evaluation and kept: whether an overloaded operator is the scalar one, and
// which tensor a subscript reads.
class DirectTerms {
 public:
  explicit DirectTerms(const EvalContextRef& ctx) : ctx_(ctx), m_(*ctx->module) {}

  Term eval_at(NodeId id, OccurrenceId occurrence, const EvalEnv& env) {
    env_ = &env;
    return eval(id, Place{nullptr, 0, occurrence});
  }

 private:
  struct NodeFacts {
    bool scalar = false;
    TensorRead read;
  };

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
        auto cell = free_variable_value_ref(ctx_, id, operands::FVar::name(n));
        return cell ? term_of_borrowed(**cell) : std::nullopt;
      }
      case IrKind::Subscript:
        if (auto element = tensor_element(facts(id, n).read)) return element;
        break;
      case IrKind::OverloadedBinaryNumericScalar:
        return binary(n, at);
      case IrKind::OverloadedBinaryNumeric:
        if (facts(id, n).scalar) return binary(n, at);
        break;
      case IrKind::OverloadedUnaryNumericScalar:
        return unary(n, at);
      case IrKind::OverloadedUnaryNumeric:
        if (facts(id, n).scalar) return unary(n, at);
        break;
      case IrKind::Tuple:
      case IrKind::List:
      case IrKind::LiteralList:
      case IrKind::Dict:
      case IrKind::Slice:
      case IrKind::Lam:
      case IrKind::App:
      case IrKind::IterCategoryLabels:
      case IrKind::CategoryLabelCount:
      case IrKind::OverloadedShapeOp:
      case IrKind::OverloadedUnaryLogical:
      case IrKind::OverloadedBinaryLogical:
      case IrKind::OverloadedComparison:
      case IrKind::OverloadedNumericFold:
      case IrKind::FoldTensorLike:
      case IrKind::Map:
      case IrKind::Filter:
      case IrKind::FlatMap:
      case IrKind::Roll:
      case IrKind::Rows:
      case IrKind::Indices:
      case IrKind::Enumerate:
      case IrKind::NDEnumerate:
      case IrKind::ToStream:
      case IrKind::Unique:
      case IrKind::DictOp:
      case IrKind::GenArray:
      case IrKind::GenDict:
      case IrKind::RangeTo:
      case IrKind::RangeFromTo:
      case IrKind::RangeFromToStep:
      case IrKind::TermSum:
        break;
    }
    return general(id, at);
  }

  // A body has a handful of such nodes: a short list searched from the front.
  const NodeFacts& facts(NodeId id, const IrNode& n) {
    for (const auto& [node, known] : facts_)
      if (node == id) return known;
    return facts_.emplace_back(id, find_facts(n)).second;
  }

  NodeFacts find_facts(const IrNode& n) {
    NodeFacts found;
    if (n.kind == IrKind::OverloadedBinaryNumeric) found.scalar = is_scalar_binary(m_, n);
    if (n.kind == IrKind::OverloadedUnaryNumeric) found.scalar = is_scalar_unary(m_, n);
    if (n.kind == IrKind::Subscript) found.read = find_tensor_read(ctx_, n);
    return found;
  }

  Term literal(const IrNode& n) const {
    switch (operands::Literal::literal_kind(n)) {
      case compiler_ir::LiteralKind::Integer:
        return values::constant_sum_term(numbers::Number::integer(operands::Literal::integer(n)));
      case compiler_ir::LiteralKind::Float:
        return values::constant_sum_term(numbers::Number::floating(operands::Literal::floating(n)));
      case compiler_ir::LiteralKind::Bool:
      case compiler_ir::LiteralKind::String:
        break;
    }
    return std::nullopt;
  }

  const Value* bound(const IrNode& n) const {
    return bound_value(*env_, operands::BVar::binder_index(n), operands::BVar::var_offset(n));
  }

  // Both sides in order, combined as the scalar arithmetic of values combines them. The scalar
  // and the general kind keep their operands alike.
  Term binary(const IrNode& n, const Place& at) {
    using Binary = operands::OverloadedBinaryNumeric;
    ast::RecursionStep step;
    Term lhs = eval(Binary::lhs(n), Place{&at, 0});
    if (!lhs) return std::nullopt;
    Term rhs = eval(Binary::rhs(n), Place{&at, 1});
    if (!rhs) return std::nullopt;
    const auto op = Binary::op(n);
    const auto* l = std::get_if<SumTerm>(&*lhs);
    const auto* r = std::get_if<SumTerm>(&*rhs);
    if (l != nullptr && r != nullptr) {
      if (auto simple = values::combine_simple_terms(op, *l, *r)) return *simple;
    }
    return values::combine_functions(op, into_function(std::move(*lhs)),
                                     into_function(std::move(*rhs)));
  }

  Term unary(const IrNode& n, const Place& at) {
    using Unary = operands::OverloadedUnaryNumeric;  // the scalar kind's operand alike
    ast::RecursionStep step;
    Term operand = eval(Unary::arg(n), Place{&at, 0});
    if (!operand) return std::nullopt;
    const auto op = Unary::op(n);
    if (const auto* simple = std::get_if<SumTerm>(&*operand)) {
      if (auto folded = values::unary_simple_term(op, *simple)) return *folded;
    }
    return values::function_unary(op, into_function(std::move(*operand)));
  }

  // A position given by a bound variable, an integer literal, a free name or the integer
  // arithmetic of those (`i + 1`, `2 * t - 1`), read without copying it.
  std::optional<std::size_t> position(NodeId id) {
    std::int64_t k = 0;
    if (!integer(id, k) || k < 0) return std::nullopt;
    return static_cast<std::size_t>(k);
  }

  // Sums, differences, negations and products; false for another node, a value that is no
  // integer or an overflow (the general evaluation then reads the subscript).
  bool integer(NodeId id, std::int64_t& out) {
    const IrNode& n = m_.node(id);
    if (n.kind == IrKind::BVar) return integer_of_value(bound(n), out);
    if (n.kind == IrKind::FVar) {
      auto cell = free_variable_value_ref(ctx_, id, operands::FVar::name(n));
      return cell && integer_of_value(*cell, out);
    }
    if (n.kind == IrKind::Literal) {
      if (operands::Literal::literal_kind(n) != compiler_ir::LiteralKind::Integer) return false;
      out = operands::Literal::integer(n);
      return true;
    }
    ast::RecursionStep step;
    if (n.kind == IrKind::OverloadedBinaryNumericScalar ||
        (n.kind == IrKind::OverloadedBinaryNumeric && facts(id, n).scalar)) {
      using Binary = operands::OverloadedBinaryNumeric;  // both kinds keep their operands alike
      std::int64_t l = 0;
      std::int64_t r = 0;
      if (!integer(Binary::lhs(n), l) || !integer(Binary::rhs(n), r)) return false;
      const auto k = integer_arithmetic(Binary::op(n), l, r);
      if (k) out = *k;
      return k.has_value();
    }
    if (n.kind == IrKind::OverloadedUnaryNumericScalar ||
        (n.kind == IrKind::OverloadedUnaryNumeric && facts(id, n).scalar)) {
      using Unary = operands::OverloadedUnaryNumeric;  // the scalar kind's operand alike
      std::int64_t k = 0;
      if (Unary::op(n) != ast::UnaryNumericOp::Neg || !integer(Unary::arg(n), k)) return false;
      const auto negated = integer_arithmetic(ast::BinaryNumericOp::Sub, 0, k);
      if (negated) out = *negated;
      return negated.has_value();
    }
    return false;
  }

  // One element of a tensor held by a free name, at positions within its shape; nothing when
  // the subscript is of another form (the general evaluation reads it then).
  Term tensor_element(const TensorRead& read) {
    if (read.tensor == nullptr) return std::nullopt;
    const containers::Dims& shape = read.tensor->shape();
    std::array<std::size_t, kMaxTensorReadAxes>
        index;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    for (std::size_t axis = 0; axis < read.items.size(); ++axis) {
      std::optional<std::size_t> p = position(read.items[axis]);
      if (!p || *p >= shape[axis]) return std::nullopt;
      index[axis] = *p;
    }
    return term_of_value(read.tensor->at(containers::Index(index.data(), read.items.size())));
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
    EvalResult<Value> v = eval_ir_node(ctx_, id, occurrence_of(at), *env_);
    if (!v) return std::nullopt;
    return term_of_value(std::move(*v));
  }

  // Its own: an evaluator may outlive the variable it was made from (a family left to a batch).
  EvalContextRef ctx_;
  const compiler_ir::IrModule& m_;
  const EvalEnv* env_ = nullptr;
  std::vector<std::pair<NodeId, NodeFacts>> facts_;
};

namespace {

// Compilations may run on several threads while a test flips the switch.
std::atomic<bool> direct_terms{true};

}  // namespace

bool direct_terms_enabled() {
  return direct_terms.load(std::memory_order_relaxed) && !support::general_road_only();
}
void set_direct_terms_enabled(bool enabled) {
  direct_terms.store(enabled, std::memory_order_relaxed);
}

DirectTermEvaluator::DirectTermEvaluator(const EvalContextRef& ctx)
    : ctx_(ctx), terms_(std::make_unique<DirectTerms>(ctx)) {}
DirectTermEvaluator::~DirectTermEvaluator() = default;

const std::size_t DirectTermEvaluator::kMaxBlockTerms = DirectTermPlan::kBlockTerms;

DirectTermPlan* DirectTermEvaluator::plan_of(NodeId node) {
  // The plan is made at the first term; once it gives up, the node walk takes over.
  if (!planned_) {
    planned_ = true;
    if (auto plan = DirectTermPlan::compile(ctx_, node))
      plan_ = std::make_unique<DirectTermPlan>(std::move(*plan));
    plan_node_ = node;
  }
  return node == plan_node_ ? plan_.get() : nullptr;
}

bool DirectTermEvaluator::eval_simple(NodeId node, const EvalEnv& env, SumTerm& out) {
  DirectTermPlan* plan = plan_of(node);
  if (plan == nullptr) return false;
  plan->set_label(label_order_, label_position_);
  if (plan->run(env, out)) return true;
  plan_.reset();
  return false;
}

bool DirectTermEvaluator::eval_block(NodeId node, const EvalEnv& env, std::int64_t first,
                                     std::size_t count, std::vector<SumTerm>& out) {
  DirectTermPlan* plan = plan_of(node);
  return plan != nullptr && plan->run_block(env, first, count, out);
}

bool DirectTermEvaluator::eval_block_at(NodeId node, const EvalEnv& env, std::uint64_t depth,
                                        std::uint64_t slot, std::int64_t first, std::size_t count,
                                        std::vector<SumTerm>& out) {
  DirectTermPlan* plan = plan_of(node);
  return plan != nullptr && plan->run_block_at(env, depth, slot, first, count, out);
}

bool DirectTermEvaluator::eval_label_block(NodeId node, const EvalEnv& env, const void* order,
                                           std::size_t first, std::size_t count,
                                           std::vector<SumTerm>& out) {
  DirectTermPlan* plan = plan_of(node);
  return plan != nullptr && plan->run_label_block(env, order, first, count, out);
}

bool DirectTermEvaluator::plan_copies_for_thread(NodeId node) const {
  return plan_ && node == plan_node_ && plan_->reads_at_once();
}

std::unique_ptr<DirectTermPlan> DirectTermEvaluator::plan_for_thread(NodeId node) const {
  if (!plan_copies_for_thread(node)) return nullptr;
  return std::make_unique<DirectTermPlan>(*plan_);
}

RecordSumPlan* DirectTermEvaluator::record_plan_of(NodeId node) {
  if (!record_planned_ || record_node_ != node) {
    record_planned_ = true;
    record_node_ = node;
    record_plan_.reset();
    if (auto plan = RecordSumPlan::compile(ctx_, node))
      record_plan_ = std::make_unique<RecordSumPlan>(std::move(*plan));
  }
  return record_plan_.get();
}

bool DirectTermEvaluator::eval_records(NodeId node, const EvalEnv& env, TermRecords& out) {
  if (eval_simple(node, env, simple_)) {
    out.records = std::span(&simple_, 1);
    out.exact = true;
    out.spliced = true;
    return true;
  }
  RecordSumPlan* plan = record_plan_of(node);
  if (plan == nullptr) return false;
  plan->set_label(label_order_, label_position_);
  if (!plan->run(env, out)) {
    // As the single term's steps: once they give up, the node walk takes over.
    record_plan_.reset();
    return false;
  }
  // Several records: the single term's steps never give this body's terms.
  if (out.records.size() > 1) plan_.reset();
  return true;
}

bool DirectTermEvaluator::eval_record_block_at(NodeId node, const EvalEnv& env, std::uint64_t depth,
                                               std::uint64_t slot, std::int64_t first,
                                               std::size_t count, std::vector<SumTerm>& out,
                                               TermRecordBlock& block) {
  if (eval_block_at(node, env, depth, slot, first, count, out)) {
    block.width = 1;
    block.exact = true;
    block.spliced = true;
    return true;
  }
  RecordSumPlan* plan = record_plan_of(node);
  if (plan == nullptr || !plan->run_block_at(env, depth, slot, first, count, out, block))
    return false;
  // Where the single term's steps gave up on a block this gives, they never give this body's.
  plan_.reset();
  return true;
}

bool DirectTermEvaluator::record_plan_copies_for_thread(NodeId node) const {
  return record_plan_ && node == record_node_ && record_plan_->reads_at_once();
}

std::unique_ptr<RecordSumPlan> DirectTermEvaluator::record_plan_for_thread(NodeId node) const {
  if (!record_plan_copies_for_thread(node)) return nullptr;
  return std::make_unique<RecordSumPlan>(*record_plan_);
}

std::optional<DirectTerm> DirectTermEvaluator::eval(NodeId node, OccurrenceId occurrence,
                                                    const EvalEnv& env) {
  SumTerm simple = values::var_sum_term(0);
  if (eval_simple(node, env, simple)) return simple;
  // The walk here meets a shared sub-expression once per path; the general evaluation keeps
  // its value (shared_values.h).
  if (!checked_shared_ || checked_occurrence_ != occurrence) {
    checked_shared_ = true;
    checked_occurrence_ = occurrence;
    holds_shared_ = compiler_ir::reaches_recurring(*ctx_->module, occurrence);
  }
  if (holds_shared_) return std::nullopt;
  return terms_->eval_at(node, occurrence, env);
}

}  // namespace bq::evaluation::detail
