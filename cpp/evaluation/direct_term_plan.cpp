/*
 * Turns a scalar arithmetic body into a short postfix program and runs it on a small stack of
 * records, so that the body need not be walked again for each element. `compile` fixes what cannot
 * change between elements (literals, free names, tensors, dictionaries) and lists the bound
 * variables, whose values are looked up through the environment's frames. `run` gives one record;
 * `run_block` and the label variants give a run of consecutive ones, carrying a value that stays
 * the same as a single record. `steps_` and `positions_` are read side by side from the start, so
 * each step has to consume exactly the positions compiled for it. A failed compile or a false run
 * means the body has to be evaluated another way.
 */
#include "evaluation/direct_term_plan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "compiler_ir/ir_operands.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "support/fast_roads.h"
#include "typing/evidence/operator_dicts.h"
#include "values/simple_term_arithmetic.h"
#include "values/sum_chain.h"
#include "values/value_subscript.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using values::SumShape;
using values::SumTerm;
using values::Value;
namespace operands = compiler_ir::operands;

// A step keeps its operator as the enumeration's code.
template <class Op>
std::uint8_t operator_code(Op op) {
  // The step's kind tells which enumeration to cast the code back to: BinaryNumericOp for a Binary
  // step, UnaryNumericOp for a Unary one.
  return static_cast<std::uint8_t>(op);
}

// Bodies are small; a larger one is left to the node walk.
constexpr std::size_t kMaxSteps = 64;

// A bound integer that is a position (not negative).
bool read_position(const Value* v, std::size_t& out) {
  // `out` is written only on success. A null value, a non-constant, a fraction and a negative
  // integer all fail here, so callers have just the upper bound left to check.
  if (v == nullptr || !v->is<values::Constant>()) return false;
  const numbers::Number k = v->as<values::Constant>().number;
  if (!k.is_integer() || k.as_integer() < 0) return false;
  out = static_cast<std::size_t>(k.as_integer());
  return true;
}

// The value a subscript's operand holds when it is a free name read as the given container,
// with the subscript's plan; null otherwise.
std::pair<const Value*, const values::SubscriptPlan*> free_operand(
    const EvalContextRef& ctx, const IrNode& n, values::SubscriptPlan::Container container) {
  using Subscript = compiler_ir::operands::Subscript;
  // The operand has to be a free name, since its value is then the same for every element and a
  // pointer to it can go into the plan. An operand that is itself computed or bound gives the null
  // pair.
  const IrNode& operand = ctx->module->node(Subscript::body(n));
  if (operand.kind != IrKind::FVar) return {};
  const values::SubscriptPlan& plan = subscript_plan_of(ctx, n);
  if (plan.container != container) return {};
  auto cell =
      free_variable_value_ref(ctx, Subscript::body(n), compiler_ir::operands::FVar::name(operand));
  if (!cell) return {};
  return {*cell, &plan};
}

}  // namespace

// The pointer leads into the frame's own storage, so it shows later in-place writes to the slot
// and dies when the frame's values are reallocated. A missing frame or a slot past its end gives
// null.
const Value* bound_value(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot) {
  const EvalFrame* frame = frame_at(env, depth);
  if (frame == nullptr || slot >= frame->values.size()) return nullptr;
  return &frame->values[slot];
}

// A negative literal gives nothing here; `position` then reaches it through `affine_form`, which
// sees a constant below zero and fails the compile.
std::optional<std::size_t> literal_position(const IrNode& n) {
  using Literal = compiler_ir::operands::Literal;
  if (n.kind != IrKind::Literal || Literal::literal_kind(n) != compiler_ir::LiteralKind::Integer ||
      Literal::integer(n) < 0)
    return std::nullopt;
  return static_cast<std::size_t>(Literal::integer(n));
}

// The name's value is read while compiling and stored as a literal position, so running the plan
// costs no lookup for it. It follows that a plan holds for the values its free names had at
// compile time.
std::optional<std::size_t> free_position(const EvalContextRef& ctx, NodeId id, const IrNode& n) {
  if (n.kind != IrKind::FVar) return std::nullopt;
  auto cell = free_variable_value_ref(ctx, id, compiler_ir::operands::FVar::name(n));
  std::size_t position = 0;
  if (!cell || !read_position(*cell, position)) return std::nullopt;
  return position;
}

// Unlike `read_position` this accepts negative integers: inside an affine subscript such as i + k,
// a k of -1 is fine as long as the final position is not negative.
bool integer_of_value(const Value* v, std::int64_t& out) {
  if (v == nullptr || !v->is<values::Constant>()) return false;
  const numbers::Number k = v->as<values::Constant>().number;
  if (!k.is_integer()) return false;
  out = k.as_integer();
  return true;
}

// Nothing is returned on signed overflow or for an operator other than sum, difference and
// product. `combine` relies on the latter to reject division, powers and the like without listing
// them.
std::optional<std::int64_t> integer_arithmetic(ast::BinaryNumericOp op, std::int64_t a,
                                               std::int64_t b) {
  std::int64_t out = 0;
  switch (op) {
    case ast::BinaryNumericOp::Add:
      if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
      return out;
    case ast::BinaryNumericOp::Sub:
      if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
      return out;
    case ast::BinaryNumericOp::Mul:
      if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
      return out;
    case ast::BinaryNumericOp::Div:
    case ast::BinaryNumericOp::Rem:
    case ast::BinaryNumericOp::Pow:
    case ast::BinaryNumericOp::Min:
    case ast::BinaryNumericOp::Max:
      break;
  }
  return std::nullopt;
}

// To be asked of an OverloadedBinaryNumeric node, whose dictionary operand indexes the module's
// side table. The node kind that is scalar already is accepted without this lookup, as in
// `is_scalar_binary_node`.
bool is_scalar_binary(const compiler_ir::IrModule& m, const IrNode& n) {
  const auto* dict =
      ast::dictionary_record<typing::BinaryNumericDict>(m.side_tables().binary_numeric_dicts.at(
          compiler_ir::operands::OverloadedBinaryNumeric::dictionary(n)));
  return dict != nullptr && std::holds_alternative<typing::BinaryNumericDict::Scalar>(dict->node);
}

bool is_scalar_unary(const compiler_ir::IrModule& m, const IrNode& n) {
  const auto* dict =
      ast::dictionary_record<typing::UnaryNumericDict>(m.side_tables().unary_numeric_dicts.at(
          compiler_ir::operands::OverloadedUnaryNumeric::dictionary(n)));
  return dict != nullptr && std::holds_alternative<typing::UnaryNumericDict::Scalar>(dict->node);
}

// The kind is tested first, so the side table is consulted just for the overloaded kind, where the
// dictionary decides whether both operands are scalars.
bool is_scalar_binary_node(const compiler_ir::IrModule& m, const IrNode& n) {
  return n.kind == IrKind::OverloadedBinaryNumericScalar ||
         (n.kind == IrKind::OverloadedBinaryNumeric && is_scalar_binary(m, n));
}

bool is_scalar_unary_node(const compiler_ir::IrModule& m, const IrNode& n) {
  return n.kind == IrKind::OverloadedUnaryNumericScalar ||
         (n.kind == IrKind::OverloadedUnaryNumeric && is_scalar_unary(m, n));
}

// Finds a read that yields one element of a tensor held by a free name; an empty result means the
// subscript is something else. The returned pointer and items refer to the tensor and the module,
// which must outlive the plan built from them.
TensorRead find_tensor_read(const EvalContextRef& ctx, const IrNode& n) {
  const auto [value, plan] = free_operand(ctx, n, values::SubscriptPlan::Container::Tensor);
  if (value == nullptr || plan->keeps_collection || !value->is<values::Tensor>()) return {};
  const auto& array = value->as<values::Tensor>().array;
  const std::span<const NodeId> items =
      ctx->module->children(compiler_ir::operands::Subscript::subscripts(n));
  // One item per axis is required, so the read leaves no axis over. The limit on axes is what lets
  // the run methods keep their indices in fixed arrays without checking the size again.
  if (items.size() != array.shape().size() || items.size() > kMaxTensorReadAxes ||
      plan->item_kinds.size() != items.size())
    return {};
  // Each item must be a plain position that drops its axis. A single item of another kind would
  // make the result a collection, which a record cannot hold.
  for (auto kind : plan->item_kinds)
    if (kind != values::kDroppedPositionItem) return {};
  return {&array, items};
}

// The key's items are returned unexamined; `entry` in the compiler decides whether each of them is
// a form it can read.
DictRead find_dict_read(const EvalContextRef& ctx, const IrNode& n) {
  const auto [value, plan] = free_operand(ctx, n, values::SubscriptPlan::Container::Dict);
  if (value == nullptr || !value->is<values::Dict>()) return {};
  return {&value->as<values::Dict>().dict,
          ctx->module->children(compiler_ir::operands::Subscript::subscripts(n))};
}

// The steps of a body in postfix order; fails at the first node of another kind.
class DirectTermPlan::Compiler {
 public:
  Compiler(const EvalContextRef& ctx, DirectTermPlan& plan)
      : ctx_(ctx), m_(*ctx->module), plan_(plan) {}

  // Each call adds at most one step, after those of its operands. For a * x + b the steps are a,
  // x, multiply, b, add. False ends the whole compile, so steps and positions already appended
  // need no undoing.
  bool node(NodeId id) {
    // The count is shared with `affine_form`, so long subscripts use up the same allowance. As
    // steps cannot outnumber visited nodes, the fixed stack of kMaxSteps slots in `run_block`
    // cannot overflow.
    if (++visited_ > kMaxSteps) return false;  // also bounds the recursion
    const IrNode& n = m_.node(id);
    switch (n.kind) {
      case IrKind::Literal:
        return literal(n);
      case IrKind::BVar:
        return push({.op = Step::Op::Bound, .bound = bound_ref(n)});
      case IrKind::FVar: {
        auto cell = free_variable_value_ref(ctx_, id, operands::FVar::name(n));
        if (!cell) return false;
        // The step keeps a pointer to the cell's value, not a copy, so that value has to stay in
        // place for as long as the plan is run.
        return push({.op = Step::Op::Free, .value = *cell});
      }
      case IrKind::Subscript:
        return element(n);
      case IrKind::OverloadedBinaryNumeric:
        if (!is_scalar_binary(m_, n)) return false;
        [[fallthrough]];
      case IrKind::OverloadedBinaryNumericScalar: {  // both kinds keep their operands alike
        using Binary = operands::OverloadedBinaryNumeric;
        // The left operand is compiled first, which puts it at top - 2 and the right one at top -
        // 1 when the step runs. Swapping them would reverse differences and quotients.
        if (!node(Binary::lhs(n)) || !node(Binary::rhs(n))) return false;
        // Two operands leave the stack and one result enters, so the depth falls by one. The
        // operator needs no `push`, since its result takes the left operand's place.
        depth_ -= 1;
        return add({.op = Step::Op::Binary, .code = operator_code(Binary::op(n))});
      }
      case IrKind::OverloadedUnaryNumeric:
        if (!is_scalar_unary(m_, n)) return false;
        [[fallthrough]];
      case IrKind::OverloadedUnaryNumericScalar: {  // both kinds keep their operand alike
        using Unary = operands::OverloadedUnaryNumeric;
        if (!node(Unary::arg(n))) return false;
        // The result replaces the operand in its slot, so the depth stays as it is.
        return add({.op = Step::Op::Unary, .code = operator_code(Unary::op(n))});
      }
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
    return false;
  }

 private:
  bool literal(const IrNode& n) {
    switch (operands::Literal::literal_kind(n)) {
      case compiler_ir::LiteralKind::Integer:
        return push({.op = Step::Op::Constant,
                     .number = numbers::Number::integer(operands::Literal::integer(n))});
      case compiler_ir::LiteralKind::Float:
        return push({.op = Step::Op::Constant,
                     .number = numbers::Number::floating(operands::Literal::floating(n))});
      case compiler_ir::LiteralKind::Bool:
      case compiler_ir::LiteralKind::String:
        break;
    }
    return false;
  }

  bool element(const IrNode& n) {
    // A subscript that is no single tensor element is tried as a dictionary entry before the
    // compile gives up.
    const TensorRead read = find_tensor_read(ctx_, n);
    if (read.tensor == nullptr) return entry(n);
    // The positions are appended before the step, in axis order. The run methods walk `positions_`
    // with one moving pointer, so this order is the only link between a step and its positions.
    if (!positions(read.items)) return false;
    return push({.op = Step::Op::Element,
                 .count = static_cast<std::uint32_t>(read.items.size()),
                 .tensor = read.tensor,
                 .source = values::simple_term_source(*read.tensor)});
  }

  // A key of the same items as an element's positions; a key of other items (a string
  // literal, a tuple) goes the general way.
  bool entry(const IrNode& n) {
    const DictRead read = find_dict_read(ctx_, n);
    if (read.dict == nullptr || read.items.empty()) return false;
    // Each key component is one position: an element of a tensor as a component goes the
    // general way.
    for (NodeId item : read.items)
      if (!position(item, m_.node(item), false)) return false;
    // The count doubles as the distance to the next step's positions: no component here is an
    // element read, so each one takes exactly one place in `positions_`.
    return push({.op = Step::Op::Entry,
                 .count = static_cast<std::uint32_t>(read.items.size()),
                 .dict = read.dict});
  }

  // The positions of a read: bound variables, integer literals and free names holding one.
  bool positions(std::span<const NodeId> items) {
    // A subscript inside the subscript, as in c[idx[i], j], is taken as an element read of its
    // own; the other items go through `position` with affine forms allowed.
    for (NodeId item : items) {
      const IrNode& p = m_.node(item);
      if (!(p.kind == IrKind::Subscript ? element_position(p) : position(item, p, true)))
        return false;
    }
    return true;
  }

  // A bound variable, an integer literal, a free name that holds a position, or (when
  // `affine`) an integer affine in a bound variable.
  bool position(NodeId item, const IrNode& p, bool affine) {
    using Kind = Position::Kind;
    // The cheap forms are tried before the affine one, so a bare variable becomes a Bound position
    // and not an affine one with scale 1 and offset 0. For a Bound position `value` is a place in
    // the plan's list of variables, for a Literal it is the position itself.
    if (p.kind == IrKind::BVar) {
      plan_.positions_.push_back({.kind = Kind::Bound, .value = bound_ref(p)});
    } else if (auto literal = literal_position(p)) {
      plan_.positions_.push_back({.kind = Kind::Literal, .value = *literal});
    } else if (auto fixed = free_position(ctx_, item, p)) {
      plan_.positions_.push_back({.kind = Kind::Literal, .value = *fixed});
    } else if (auto form = affine ? affine_form(item) : std::nullopt) {
      // Dictionary keys pass `affine` as false, so a key such as d[i + 1] stops the compile, while
      // a tensor subscript of that form is accepted.
      if (!form->variable) {
        // A negative constant is left to the general subscript, which reports it.
        if (form->offset < 0) return false;
        // Arithmetic on constants is settled here once: with a free name n holding 5, the
        // subscript n - 1 becomes the literal position 4.
        plan_.positions_.push_back(
            {.kind = Kind::Literal, .value = static_cast<std::uint64_t>(form->offset)});
      } else {
        plan_.positions_.push_back({.kind = Kind::Affine,
                                    .value = *form->variable,
                                    .scale = form->scale,
                                    .offset = form->offset});
      }
    } else {
      return false;
    }
    return true;
  }

  // scale * variable + offset; no variable for a constant.
  struct AffineForm {
    // A place in the plan's list of bound variables, as `bound_ref` gives it, so two reads of one
    // variable compare equal.
    std::optional<std::uint32_t> variable;
    std::int64_t scale = 0;
    std::int64_t offset = 0;
  };

  // The integer arithmetic of a subscript (sums, differences, negations and products by a
  // constant) of one bound variable, integer literals and free names holding integers; nothing
  // for other forms or where a constant overflows.
  std::optional<AffineForm> affine_form(NodeId id) {
    if (++visited_ > kMaxSteps) return std::nullopt;  // also bounds the recursion
    const IrNode& n = m_.node(id);
    if (n.kind == IrKind::BVar)
      return AffineForm{.variable = bound_ref(n), .scale = 1, .offset = 0};
    if (n.kind == IrKind::Literal) {
      if (operands::Literal::literal_kind(n) != compiler_ir::LiteralKind::Integer)
        return std::nullopt;
      return AffineForm{
          .variable = std::nullopt, .scale = 0, .offset = operands::Literal::integer(n)};
    }
    if (n.kind == IrKind::FVar) {
      auto cell = free_variable_value_ref(ctx_, id, operands::FVar::name(n));
      std::int64_t k = 0;
      if (!cell || !integer_of_value(*cell, k)) return std::nullopt;
      // A free integer is folded into the offset like a literal, which is why 2 * i + n has a
      // fixed offset once compiled.
      return AffineForm{.variable = std::nullopt, .scale = 0, .offset = k};
    }
    if (n.kind == IrKind::OverloadedUnaryNumericScalar ||
        (n.kind == IrKind::OverloadedUnaryNumeric && is_scalar_unary(m_, n))) {
      using Unary = operands::OverloadedUnaryNumeric;  // the scalar kind's operand alike
      if (Unary::op(n) != ast::UnaryNumericOp::Neg) return std::nullopt;
      auto arg = affine_form(Unary::arg(n));
      if (!arg) return std::nullopt;
      // Negation is computed as zero minus the form, so i becomes scale -1 and offset 0. Negating
      // the smallest 64-bit integer overflows in the subtraction and gives nothing.
      return combine(ast::BinaryNumericOp::Sub, AffineForm{}, *arg);
    }
    if (n.kind == IrKind::OverloadedBinaryNumericScalar ||
        (n.kind == IrKind::OverloadedBinaryNumeric && is_scalar_binary(m_, n))) {
      using Binary = operands::OverloadedBinaryNumeric;  // both kinds keep their operands alike
      auto lhs = affine_form(Binary::lhs(n));
      if (!lhs) return std::nullopt;
      auto rhs = affine_form(Binary::rhs(n));
      if (!rhs) return std::nullopt;
      return combine(Binary::op(n), *lhs, *rhs);
    }
    return std::nullopt;
  }

  // Joins two affine forms. For 2 * i + 3 the product of the constant 2 and (scale 1, offset 0) is
  // (scale 2, offset 0), and adding the constant 3 gives (scale 2, offset 3).
  static std::optional<AffineForm> combine(ast::BinaryNumericOp op, const AffineForm& l,
                                           const AffineForm& r) {
    AffineForm out;
    std::optional<std::int64_t> scale;
    std::optional<std::int64_t> offset;
    if (op == ast::BinaryNumericOp::Mul) {
      // A variable times a variable is not affine, even when both are the same one. With at most
      // one variable left, the other side is a constant held entirely in its offset.
      if (l.variable && r.variable) return std::nullopt;
      const AffineForm& form = l.variable ? l : r;
      const std::int64_t k = l.variable ? r.offset : l.offset;
      out.variable = form.variable;
      scale = integer_arithmetic(op, form.scale, k);
      offset = integer_arithmetic(op, form.offset, k);
    } else {
      // One position can follow a single variable, so i + j is refused while i + i becomes scale
      // 2. A side without a variable has scale 0 and so leaves the other's scale alone in a sum.
      if (l.variable && r.variable && *l.variable != *r.variable) return std::nullopt;
      out.variable = l.variable ? l.variable : r.variable;
      scale = integer_arithmetic(op, l.scale, r.scale);  // none for the other operators
      offset = integer_arithmetic(op, l.offset, r.offset);
    }
    if (!scale || !offset) return std::nullopt;
    out.scale = *scale;
    out.offset = *offset;
    // A form such as i - i or 0 * i ends here. Keeping scale 0 out also lets the block reads use a
    // step of 0 to mean an axis that does not move.
    if (out.variable && out.scale == 0) return std::nullopt;  // left to the general subscript
    return out;
  }

  // An element of a tensor held by a free name, at positions of the kinds above.
  bool element_position(const IrNode& n) {
    const TensorRead read = find_tensor_read(ctx_, n);
    if (read.tensor == nullptr) return false;
    // The header goes in before its own positions, because `read_index` reads it first and then
    // takes the `count` places that follow. Those are made by `position`, not by this method, so
    // an element inside an element inside a subscript fails to compile.
    plan_.positions_.push_back({.kind = Position::Kind::Element,
                                .count = static_cast<std::uint32_t>(read.items.size()),
                                .tensor = read.tensor,
                                .source = values::simple_term_source(*read.tensor)});
    for (NodeId item : read.items)
      if (!position(item, m_.node(item), true)) return false;
    return true;
  }

  // The bound variable's place in the plan's list, each variable listed once.
  std::uint32_t bound_ref(const IrNode& n) {
    // Listing each variable once matters beyond saving space: the block runs recognise their
    // variable by comparing one place in this list, which a second entry for the same slot would
    // escape.
    std::vector<BoundRef>& bound = plan_.bound_;
    const std::uint32_t depth = operands::BVar::binder_index(n);
    const std::uint32_t slot = operands::BVar::var_offset(n);
    for (std::size_t k = 0; k < bound.size(); ++k)
      if (bound[k].depth == depth && bound[k].slot == slot) return static_cast<std::uint32_t>(k);
    bound.push_back({.depth = depth, .slot = slot});
    // The two lists grow together so that the same place serves both. The null is replaced by
    // `look_up_bound` before the steps are run.
    plan_.bound_values_.push_back(nullptr);
    return static_cast<std::uint32_t>(bound.size() - 1);
  }

  // A step that leaves one more term on the stack.
  bool push(Step step) {
    // The plan's stack is grown here to the greatest depth the steps reach, so `run` can write to
    // it without a bounds check.
    depth_ += 1;
    if (depth_ > plan_.stack_.size()) plan_.stack_.resize(depth_, values::var_sum_term(0));
    return add(step);
  }
  bool add(Step step) {
    plan_.steps_.push_back(step);
    return true;
  }

  const EvalContextRef& ctx_;
  const compiler_ir::IrModule& m_;
  DirectTermPlan& plan_;
  std::size_t depth_ = 0;
  std::size_t visited_ = 0;
};

// Gives nothing when the body has a node the steps cannot express, when it is too large, or when
// the kDirectTerms road is refused. That question is put after the body has compiled, so it is not
// asked for bodies that would be turned down anyway.
std::optional<DirectTermPlan> DirectTermPlan::compile(const EvalContextRef& ctx, NodeId body) {
  DirectTermPlan plan;
  // Room for a small body's steps at once: most are a few reads and their arithmetic, and a
  // plan is compiled for each short family of a loop, where growing each list one step at a
  // time took a dozen allocations.
  constexpr std::size_t kSmallBody = 8;
  plan.steps_.reserve(kSmallBody);
  plan.positions_.reserve(kSmallBody);
  plan.stack_.reserve(kSmallBody);
  plan.bound_.reserve(kSmallBody / 2);
  plan.bound_values_.reserve(kSmallBody / 2);
  if (!Compiler(ctx, plan).node(body) || !support::fast_road(support::FastRoad::kDirectTerms))
    return std::nullopt;
  // By default the block variable is slot 0 of the innermost frame. It stays empty when the steps
  // do not read that slot, and an empty optional compares unequal to each place, so nothing in a
  // block is then taken to move.
  for (std::size_t k = 0; k < plan.bound_.size(); ++k)
    if (plan.bound_[k].depth == 0 && plan.bound_[k].slot == 0) plan.block_variable_ = k;
  return plan;
}

// Tells whether the cached pointers in `bound_values_` still hold. Frame address, storage address
// and size are compared, not the values: an element written into the frame in place keeps the
// pointers good, whereas a new frame or reallocated storage does not.
bool DirectTermPlan::frames_unchanged(const EvalEnv& env) const {
  // No frames are recorded before the first lookup, so a plan that reads bound variables has to
  // look them up, and one that reads none has nothing to refresh.
  if (frames_.empty()) return bound_.empty();
  const EvalFrame* frame = env.get();
  for (const FrameKey& key : frames_) {
    if (frame != key.frame) return false;
    // The chain had ended here at the lookup and has ended here again. The deeper keys are null as
    // well, so they match in the same way.
    if (frame == nullptr) continue;
    if (frame->values.data() != key.values || frame->values.size() != key.size) return false;
    frame = frame->parent.get();
  }
  return true;
}

// Records the frames from the innermost to the deepest one read, with those in between: variables
// at depths 0 and 2 give three keys. The middle ones are needed because a change there could lead
// to a different outer frame.
void DirectTermPlan::look_up_bound(const EvalEnv& env) {
  std::uint64_t deepest = 0;
  for (const BoundRef& ref : bound_) deepest = std::max(deepest, ref.depth);
  frames_.clear();
  const EvalFrame* frame = env.get();
  for (std::uint64_t depth = 0; depth <= deepest; ++depth) {
    if (frame == nullptr) {
      // An empty key keeps `frames_` indexable by depth when the chain is shorter than the
      // variables expect; those variables get null and the run that reads them fails.
      frames_.push_back({});
      continue;
    }
    frames_.push_back({frame, frame->values.data(), frame->values.size()});
    frame = frame->parent.get();
  }
  for (std::size_t k = 0; k < bound_.size(); ++k) {
    const FrameKey& key = frames_[bound_[k].depth];
    bound_values_[k] = key.frame != nullptr && bound_[k].slot < key.size
                           ? key.frame->values.data() + bound_[k].slot
                           : nullptr;
  }
}

// Evaluates the steps for the element now in the frames. `out` is assigned at the very end, so a
// false return leaves it as it was; what remains on the stack is overwritten by the next run.
bool DirectTermPlan::run(const EvalEnv& env, SumTerm& out) {
  if (!frames_unchanged(env)) look_up_bound(env);
  const Value* const* bound = bound_values_.data();
  SumTerm* stack = stack_.data();
  std::size_t top = 0;
  const Position* position = positions_.data();
  for (const Step& step : steps_) {
    switch (step.op) {
      case Step::Op::Constant:
        values::set_constant_sum_term(stack[top++], step.number);
        break;
      case Step::Op::Bound: {
        const Value* v = bound[step.bound];
        // A value that is no simple term, and so has no one-record form, ends the run here as a
        // missing one does.
        if (v == nullptr || !values::write_simple_term(*v, stack[top++])) return false;
        break;
      }
      case Step::Op::Free:
        if (!values::write_simple_term(*step.value, stack[top++])) return false;
        break;
      case Step::Op::Element: {
        const containers::Dims& shape = step.tensor->shape();
        std::array<std::size_t, kMaxTensorReadAxes>
            index;  // NOLINT(cppcoreguidelines-pro-type-member-init)
        for (std::uint32_t axis = 0; axis < step.count; ++axis) {
          if (!read_index(position, std::nullopt, index[axis])) return false;
          // The bound is checked before the tensor is touched. Negative positions were refused by
          // `read_index`, so this one comparison completes the range check.
          if (index[axis] >= shape[axis]) return false;
        }
        const containers::Index at(index.data(), step.count);
        // The tensor's source writes the record straight into the slot when it can. `top` moves on
        // only after success, so the fallback through a full value writes to the same slot.
        if (step.source != nullptr && step.source->simple_term_at(at, stack[top])) {
          ++top;
          break;
        }
        if (!values::write_simple_term(step.tensor->at(at), stack[top++])) return false;
        break;
      }
      case Step::Op::Entry:
        if (!entry(step, position, nullptr, stack[top++])) return false;
        // `entry` takes the pointer by value, so the key's positions are skipped here; without
        // this the next step would read its positions from this key.
        position += step.count;
        break;
      case Step::Op::Binary: {
        // The result is written over the left operand, which is both an input and the output of
        // the combination, and dropping `top` then discards the right one.
        SumTerm& lhs = stack[top - 2];
        if (!values::combine_simple_terms_into(static_cast<ast::BinaryNumericOp>(step.code), lhs,
                                               stack[top - 1], lhs))
          return false;
        --top;
        break;
      }
      case Step::Op::Unary: {
        auto term =
            values::unary_simple_term(static_cast<ast::UnaryNumericOp>(step.code), stack[top - 1]);
        if (!term) return false;
        stack[top - 1] = *term;
        break;
      }
    }
  }
  // A compiled body leaves exactly one record, in the lowest slot.
  out = stack[0];
  return true;
}

// Runs a block along a slot other than the default one by changing the block variable for the
// length of the call. The old value is put back on failure too, since later calls of `run_block`
// depend on it.
bool DirectTermPlan::run_block_at(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot,
                                  std::int64_t first, std::size_t count,
                                  std::vector<SumTerm>& out) {
  // The block's variable is the slot's place in `bound_`, none when the steps do not read it
  // (every term of the block is then the same).
  const std::optional<std::size_t> block_variable = block_variable_;
  block_variable_.reset();
  for (std::size_t k = 0; k < bound_.size(); ++k)
    if (bound_[k].depth == depth && bound_[k].slot == slot) block_variable_ = k;
  const bool ran = run_block(env, first, count, out);
  block_variable_ = block_variable;
  return ran;
}

// Appends the terms for first, first + 1 and so on, `count` of them. They are added to `out` after
// the last step has succeeded, so a false return leaves `out` untouched and the caller can
// evaluate the same elements another way.
bool DirectTermPlan::run_block(const EvalEnv& env, std::int64_t first, std::size_t count,
                               std::vector<SumTerm>& out) {
  // An empty block is refused along with one over kBlockTerms, the latter because `gather_terms_`
  // has that many places for each axis.
  if (count == 0 || count > kBlockTerms) return false;
  // The block variable's own slot is not read while the block runs; its values come from `first`.
  // The other variables are read from the frames and hold for the whole block.
  if (!frames_unchanged(env)) look_up_bound(env);
  // Room for this block's records at each place of the stack (a short sum needs little).
  if (block_terms_.size() < stack_.size() * count)
    block_terms_.resize(stack_.size() * count, values::var_sum_term(0));
  std::array<BlockSlot, kMaxSteps> stack;
  std::size_t top = 0;
  const Position* position = positions_.data();
  for (const Step& step : steps_) {
    switch (step.op) {
      case Step::Op::Constant:
      case Step::Op::Bound:
      case Step::Op::Free:
      case Step::Op::Element:
      case Step::Op::Entry: {
        BlockSlot& slot = stack[top++];
        // Each stack place owns `count` consecutive records: with a count of 100, the third place
        // begins at record 200. The storage was sized beforehand, so these pointers stay good
        // through the loop.
        slot.terms = block_terms_.data() + (top - 1) * count;
        // A uniform slot has a meaningful record at terms[0] only. Steps that vary along the block
        // clear the flag and fill all `count` places.
        slot.uniform = true;
        if (step.op == Step::Op::Entry) {
          if (!block_entry(step, position, first, count, slot)) return false;
        } else if (step.op == Step::Op::Constant) {
          values::set_constant_sum_term(slot.terms[0], step.number);
        } else if (step.op == Step::Op::Free) {
          if (!values::write_simple_term(*step.value, slot.terms[0])) return false;
        } else if (step.op == Step::Op::Element) {
          if (!block_element(step, position, first, count, slot)) return false;
        } else if (step.bound == block_variable_) {
          // The body reads the block's variable itself as a number, so the slot holds the integers
          // as constants: first = 4 and count = 3 give 4, 5, 6.
          slot.uniform = false;
          for (std::size_t k = 0; k < count; ++k)
            values::set_constant_sum_term(
                slot.terms[k], numbers::Number::integer(first + static_cast<std::int64_t>(k)));
        } else {
          const Value* v = bound_values_[step.bound];
          if (v == nullptr || !values::write_simple_term(*v, slot.terms[0])) return false;
        }
        break;
      }
      case Step::Op::Binary:
        if (!block_binary(step, count, stack[top - 2], stack[top - 1])) return false;
        --top;
        break;
      case Step::Op::Unary:
        if (!block_unary(step, count, stack[top - 1])) return false;
        break;
    }
  }
  const BlockSlot& result = stack[0];
  // A uniform result fills its slot's room by doubling runs of copies: a loop storing the one
  // record at a time stalled at every store (the record rebuilt through the stack each time).
  if (result.uniform)
    for (std::size_t filled = 1; filled < count; filled += std::min(filled, count - filled))
      std::copy_n(result.terms, std::min(filled, count - filled), result.terms + filled);
  // By now a uniform result has been spread over its room: for a count of 5 the filled part grows
  // 1, 2, 4, 5.
  out.insert(out.end(), result.terms, result.terms + count);
  return true;
}

// Reads one position and moves the pointer past it, including what is nested in an element. With
// `block` given, that integer stands in for the block variable; otherwise the variable comes from
// its frame. The result is not negative, but the caller still has to compare it with the axis
// length.
bool DirectTermPlan::read_index(const Position*& position, std::optional<std::int64_t> block,
                                std::size_t& out) const {
  const Position& p = *position++;
  switch (p.kind) {
    case Position::Kind::Literal:
      out = p.value;
      return true;
    case Position::Kind::Bound:
      if (block && p.value == block_variable_) {
        if (*block < 0) return false;
        out = static_cast<std::size_t>(*block);
        return true;
      }
      return read_position(bound_values_[p.value], out);
    case Position::Kind::Affine: {
      std::int64_t variable = 0;
      if (block && p.value == block_variable_)
        variable = *block;
      else if (!integer_of_value(bound_values_[p.value], variable))
        return false;
      return affine_position(p, variable, out);
    }
    case Position::Kind::Element:
      break;
  }
  // The position is itself a tensor element, as idx[i] in c[idx[i]]. Its own positions follow the
  // header and are read by recursion, each checked against the inner tensor's axis before the
  // element is fetched.
  const containers::Dims& shape = p.tensor->shape();
  std::array<std::size_t, kMaxTensorReadAxes>
      index;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (std::uint32_t axis = 0; axis < p.count; ++axis)
    if (!read_index(position, block, index[axis]) || index[axis] >= shape[axis]) return false;
  const containers::Index at(index.data(), p.count);
  SumTerm term = values::var_sum_term(0);
  if ((p.source == nullptr || !p.source->simple_term_at(at, term)) &&
      !values::write_simple_term(p.tensor->at(at), term))
    return false;
  // The element read has to be usable as a position; a variable, a fraction or a negative number
  // found in the tensor fails the read.
  return position_of_record(term, out);
}

// The shape is tested before the number, since a record of another shape is no plain constant and
// its number alone would mislead.
bool DirectTermPlan::position_of_record(const SumTerm& term, std::size_t& out) {
  if (term.shape != SumShape::Constant || !term.number.is_integer() || term.number.as_integer() < 0)
    return false;
  out = static_cast<std::size_t>(term.number.as_integer());
  return true;
}

// With scale 2 and offset -1, the variable 3 gives 5, while 0 gives -1 and fails. Overflow in the
// product or the sum fails as well, so no wrapped number can pass for a position.
bool DirectTermPlan::affine_position(const Position& position, std::int64_t variable,
                                     std::size_t& out) {
  const auto scaled = integer_arithmetic(ast::BinaryNumericOp::Mul, position.scale, variable);
  const auto at =
      scaled ? integer_arithmetic(ast::BinaryNumericOp::Add, *scaled, position.offset) : scaled;
  if (!at || *at < 0) return false;
  out = static_cast<std::size_t>(*at);
  return true;
}

// Expects an Element header, whose own positions are the `count` places right after it. The kind
// is compared along with the value because a Literal's value is a position and could equal the
// variable's place by chance.
bool DirectTermPlan::reads_block_variable(const Position& position) const {
  const std::span<const Position> own(&position + 1, position.count);
  return std::any_of(own.begin(), own.end(), [&](const Position& p) {
    return (p.kind == Position::Kind::Bound || p.kind == Position::Kind::Affine) &&
           p.value == block_variable_;
  });
}

// Gives an axis's index for the block's first term and how far it moves per term. For 2 * i + 1
// with first = 3 that is index 7 and step 2. The upper bounds are left to `block_read`.
bool DirectTermPlan::block_axis(const Position*& position, std::int64_t first, std::size_t& index,
                                std::size_t& step) const {
  const Position& p = *position;
  const bool moves = (p.kind == Position::Kind::Bound || p.kind == Position::Kind::Affine) &&
                     p.value == block_variable_;
  if (!moves) {
    step = 0;
    // `read_index` advances the pointer by itself, which is why the explicit advance below belongs
    // to the moving case alone. An element position that does not depend on the block is read here
    // once for all terms.
    return read_index(position, std::nullopt, index);
  }
  ++position;
  if (p.kind == Position::Kind::Bound) {
    if (first < 0) return false;
    index = static_cast<std::size_t>(first);
    step = 1;
    return true;
  }
  // A falling axis is read term by term.
  if (p.scale < 0) return false;
  // A compiled affine position has a nonzero scale, so the step is at least 1 here and cannot be
  // mistaken for an axis that stays.
  step = static_cast<std::size_t>(p.scale);
  return affine_position(p, first, index);
}

bool DirectTermPlan::block_element(const Step& step, const Position*& position, std::int64_t first,
                                   std::size_t count, BlockSlot& out) {
  return block_read({step.tensor, step.source, step.count}, position, first, count, out);
}

// Reads one tensor element for each term of the block, in one of three ways: a single read when no
// axis moves, one strided run when axes move evenly, or `gather` when an axis takes its positions
// from another tensor.
bool DirectTermPlan::block_read(const ElementRead& read, const Position*& position,
                                std::int64_t first, std::size_t count, BlockSlot& out) {
  const containers::Dims& shape = read.tensor->shape();
  std::array<std::size_t, kMaxTensorReadAxes>
      index;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  // How far each axis moves from one term to the next (0 for one that stays).
  std::array<std::size_t, kMaxTensorReadAxes> steps{};
  std::uint32_t gathered = 0;  // the axes whose positions are elements that move, as bits
  for (std::uint32_t axis = 0; axis < read.axes; ++axis) {
    // Positions such as idx[i] need not be evenly spaced, so they cannot be described by a first
    // index and a step.
    if (position->kind == Position::Kind::Element && reads_block_variable(*position)) {
      // The positions of the block's terms, read as a block of their own (they hold no
      // elements, so this goes one level deep).
      if (gather_terms_.empty())
        gather_terms_.resize(kMaxTensorReadAxes * kBlockTerms, values::var_sum_term(0));
      // Each axis has its own stretch of kBlockTerms records, so two gathered axes, as in c[a[i],
      // b[i]], do not overwrite each other.
      BlockSlot positions{gather_terms_.data() + axis * kBlockTerms, false};
      const Position& p = *position++;
      if (!block_read({p.tensor, p.source, p.count}, position, first, count, positions))
        return false;
      // Marks the axis for `gather`. Its entry in `index` is still unset at this point and is
      // filled there term by term.
      gathered |= 1U << axis;
      continue;
    }
    // This checks the first term; the check after it covers the last. On an axis of length 10 with
    // index 2 and step 3 there is room for (9 - 2) / 3 = 2 further terms, 5 and 8, so a count of 3
    // passes and 4 fails. Dividing avoids a product that might overflow.
    if (!block_axis(position, first, index[axis], steps[axis]) || index[axis] >= shape[axis])
      return false;
    // The block's last term within the axis too.
    if (steps[axis] != 0 && count - 1 > (shape[axis] - 1 - index[axis]) / steps[axis]) return false;
  }
  const bool moving = std::any_of(steps.begin(), steps.begin() + read.axes,
                                  [](std::size_t step) { return step != 0; });
  // Gathering comes before the other cases: `steps` holds 0 for a gathered axis, so `moving` may
  // be false although the element does change.
  if (gathered != 0)
    return gather(read, std::span(index.data(), read.axes), std::span(steps.data(), read.axes),
                  gathered, count, out);
  const containers::Index at(index.data(), read.axes);
  // One record serves the whole block, and the slot keeps the uniform flag it was given by
  // `run_block`.
  if (!moving) {
    if (read.source != nullptr && read.source->simple_term_at(at, out.terms[0])) return true;
    return values::write_simple_term(read.tensor->at(at), out.terms[0]);
  }
  if (read.source == nullptr) return false;
  // Row-major offsets: the first element's, and the step from one element to the next.
  std::size_t offset = 0;
  // Several axes may move together, and their steps add up to one stride. For shape 4 by 5, index
  // (2, 1) and steps (1, 0), the offset is 2 * 5 + 1 = 11 and the stride 5; with steps (1, 1) the
  // stride is 6, which follows a diagonal.
  std::size_t stride = 0;
  std::size_t axis_stride = 1;
  for (std::uint32_t axis = read.axes; axis-- > 0;) {
    offset += index[axis] * axis_stride;
    stride += steps[axis] * axis_stride;
    axis_stride *= shape[axis];
  }
  out.uniform = false;
  return read.source->simple_term_run(offset, stride, count, out.terms);
}

// Reads the elements one at a time. Gathered axes take the k-th record from `gather_terms_`, where
// `block_read` has just put them, and the others advance by their step, so `index` is changed as
// the loop goes.
bool DirectTermPlan::gather(const ElementRead& read, std::span<std::size_t> index,
                            std::span<const std::size_t> steps, std::uint32_t gathered,
                            std::size_t count, BlockSlot& out) {
  const containers::Dims& shape = read.tensor->shape();
  out.uniform = false;
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t axis = 0; axis < index.size(); ++axis) {
      if ((gathered >> axis & 1U) != 0) {
        // Gathered positions are data, so each of them is checked to be a position and to lie
        // within the axis.
        if (!position_of_record(gather_terms_[axis * kBlockTerms + k], index[axis]) ||
            index[axis] >= shape[axis])
          return false;
      } else if (steps[axis] != 0 && k != 0) {
        // Within the axis: checked for the whole block.
        index[axis] += steps[axis];
      }
    }
    const containers::Index at(index.data(), index.size());
    if (read.source != nullptr && read.source->simple_term_at(at, out.terms[k])) continue;
    if (!values::write_simple_term(read.tensor->at(at), out.terms[k])) return false;
  }
  return true;
}

// Reads one dictionary entry, by the cheapest route that applies: a single label's position, the
// positions of several labels, or a key built from the components. `block_first`, when given,
// stands in for the block variable and rules out both label routes. A missing entry makes the run
// fail.
bool DirectTermPlan::entry(const Step& step, const Position* position,
                           const std::int64_t* block_first, SumTerm& out) {
  // The position can replace the key only if it counts in the same order as the dictionary's
  // labels, hence the comparison of `label_order`, and only if the key is the variable the
  // position belongs to: slot 0 of the innermost frame.
  if (label_order_ != nullptr && step.count == 1 && step.dict->label_order == label_order_ &&
      position->kind == Position::Kind::Bound && block_first == nullptr &&
      bound_[position->value].depth == 0 && bound_[position->value].slot == 0) {
    // An entry known to be a variable is written from its id, with no value made for it. Once the
    // dictionary offers this route its answer is final: no id means failure, not a try at the next
    // route.
    if (step.dict->variable_at_label) {
      const std::optional<std::uint64_t> id = step.dict->variable_at_label(label_position_);
      if (id) values::set_var_sum_term(out, *id);
      return id.has_value();
    }
    const std::optional<Value> found = step.dict->at_label(label_position_);
    return found && values::write_simple_term(*found, out);
  }
  // The same idea for a key of several labels. If any component has no label position in the
  // dictionary's order, the condition fails and the key is built below.
  if (std::array<std::size_t, kMaxTensorReadAxes> at{};
      !slot_labels_.empty() && block_first == nullptr && step.dict->at_positions &&
      step.count <= at.size() &&
      key_label_positions(step, position, std::span(at.data(), step.count))) {
    const std::span<const std::size_t> positions(at.data(), step.count);
    if (step.dict->variable_at_positions) {
      const std::optional<std::uint64_t> id = step.dict->variable_at_positions(positions);
      if (id) values::set_var_sum_term(out, *id);
      return id.has_value();
    }
    const std::optional<Value> found = step.dict->at_positions(positions);
    return found && values::write_simple_term(*found, out);
  }
  // The key object is kept between calls, so an item may still hold what the previous element left
  // in it; each one is therefore assigned anew before the lookup.
  key_.items.resize(step.count);
  for (std::uint32_t k = 0; k < step.count; ++k, ++position) {
    containers::SubscriptItem& item = key_.items[k];
    if (position->kind == Position::Kind::Literal) {
      item.value = static_cast<std::int64_t>(position->value);
      continue;
    }
    // Literals have been dealt with above, so `value` is a place in the list of variables here and
    // can be compared with the block variable.
    if (block_first != nullptr && position->value == block_variable_) {
      item.value = *block_first;
      continue;
    }
    // Strings and integers key alike here and in the general subscript; anything else (a
    // tuple of components, a float) is left to it.
    const Value* v = bound_values_[position->value];
    if (v != nullptr && v->is<values::String>()) {
      // Assigning into a string the item already holds can reuse its buffer, which spares an
      // allocation for each element when labels are keyed by text.
      const std::string& text = v->as<values::String>().text;
      if (auto* held = std::get_if<std::string>(&item.value))
        held->assign(text);
      else
        item.value = text;
    } else if (v != nullptr && v->is<values::Constant>() &&
               v->as<values::Constant>().number.is_integer()) {
      item.value = v->as<values::Constant>().number.as_integer();
    } else {
      return false;
    }
  }
  // With `find` one lookup answers both whether the key is there and what it holds. Otherwise the
  // presence test has to come before `get`, so that an absent key becomes a plain false.
  if (step.dict->find) {
    const std::optional<Value> found = step.dict->find(key_);
    return found && values::write_simple_term(*found, out);
  }
  if (!step.dict->contains(key_)) return false;
  return values::write_simple_term(step.dict->get(key_), out);
}

// Fills `out` with the label position of each key component. Each one must be a variable of the
// innermost frame whose slot carries a label in the very order the dictionary uses for that
// component; a position taken from another order would name a different label. On failure `out`
// may be partly written.
bool DirectTermPlan::key_label_positions(const Step& step, const Position* position,
                                         std::span<std::size_t> out) const {
  const std::vector<const void*>& orders = step.dict->position_orders;
  if (orders.size() != out.size()) return false;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (position[k].kind != Position::Kind::Bound) return false;
    const BoundRef& ref = bound_[position[k].value];
    if (ref.depth != 0 || ref.slot >= slot_labels_.size()) return false;
    const SlotLabel& label = slot_labels_[ref.slot];
    if (label.order == nullptr || label.order != orders[k]) return false;
    out[k] = label.position;
  }
  return true;
}

bool DirectTermPlan::block_entry(const Step& step, const Position*& position, std::int64_t first,
                                 std::size_t count, BlockSlot& out) {
  // The shared pointer is moved past the key at once, so each route below leaves it at the next
  // step's positions, and `key` is used for the reading.
  const Position* key = position;
  position += step.count;
  bool moving = false;  // whether the key holds the block's integers
  // The kind has to be tested with the value: a literal 0 in the key would otherwise be taken for
  // the block variable whenever that is listed at place 0.
  for (std::uint32_t k = 0; k < step.count; ++k)
    moving = moving || (key[k].kind == Position::Kind::Bound && key[k].value == block_variable_);
  // A key that does not move is looked up once, and the slot remains uniform.
  if (!moving) return entry(step, key, nullptr, out.terms[0]);
  out.uniform = false;
  if (label_block_ && step.count > 1) return block_entry_at_positions(step, key, first, count, out);
  if (label_block_) {
    // reads_slot_as_label_key: an entry keyed by the label alone, read at its position.
    for (std::size_t k = 0; k < count; ++k) {
      // In a label block `first` is the position of a label, not an integer key: first = 2 and k =
      // 1 read the entry of the label at position 3.
      const auto label = static_cast<std::size_t>(first) + k;
      if (step.dict->variable_at_label) {
        const std::optional<std::uint64_t> id = step.dict->variable_at_label(label);
        if (!id) return false;
        values::set_var_sum_term(out.terms[k], *id);
        continue;
      }
      const std::optional<Value> found = step.dict->at_label(label);
      if (!found || !values::write_simple_term(*found, out.terms[k])) return false;
    }
    return true;
  }
  // Here the block's integers are part of the key itself. Passing their address makes `entry`
  // build a key for each term, the other components being filled in again each time.
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t at = first + static_cast<std::int64_t>(k);
    if (!entry(step, key, &at, out.terms[k])) return false;
  }
  return true;
}

// Moves the pointer past the whole position, nested ones included, when it answers true. After a
// false the pointer may stand in the middle, which does no harm because the caller stops as well.
bool DirectTermPlan::position_free_of_block_variable(const Position*& position) const {
  const Position& p = *position++;
  if ((p.kind == Position::Kind::Bound || p.kind == Position::Kind::Affine) &&
      p.value == block_variable_)
    return false;
  if (p.kind != Position::Kind::Element) return true;
  for (std::uint32_t axis = 0; axis < p.count; ++axis)
    if (!position_free_of_block_variable(position)) return false;
  return true;
}

// Checks what can be settled before any block is run: the dictionary reads by positions, each
// component is a variable, and the component that moves counts labels in the block's order.
bool DirectTermPlan::reads_key_by_slot_labels(const Step& step, const Position* key,
                                              const void* order) const {
  // The other components' labels are checked at each block (key_label_positions).
  if (slot_labels_.empty() || step.count < 2 || !step.dict->at_positions ||
      step.dict->position_orders.size() != step.count)
    return false;
  for (std::uint32_t k = 0; k < step.count; ++k) {
    if (key[k].kind != Position::Kind::Bound) return false;
    if (key[k].value == block_variable_ && step.dict->position_orders[k] != order) return false;
  }
  return true;
}

// A label block runs over positions of labels, while the slot itself would hold the labels. Its
// variable may therefore appear solely as a dictionary key component that is read by position;
// anywhere else the position would be taken for the label's value.
bool DirectTermPlan::reads_slot_as_label_key(const void* order) const {
  if (!block_variable_) return true;  // every term alike
  const Position* position = positions_.data();
  for (const Step& step : steps_) {
    switch (step.op) {
      case Step::Op::Constant:
      case Step::Op::Free:
      case Step::Op::Binary:
      case Step::Op::Unary:
        break;
      case Step::Op::Bound:
        // The body uses the label itself as a term, and the block has just its position to offer.
        if (step.bound == *block_variable_) return false;
        break;
      case Step::Op::Element:
        // The test doubles as the way to step over this element's positions, so that the next step
        // is examined against its own.
        for (std::uint32_t axis = 0; axis < step.count; ++axis)
          if (!position_free_of_block_variable(position)) return false;
        break;
      case Step::Op::Entry:
        if (step.count == 1 && position->kind == Position::Kind::Bound &&
            position->value == *block_variable_) {
          // `at_label` is required even where `variable_at_label` exists, because `block_entry`
          // falls back on it when the latter is absent.
          if (step.dict->label_order != order || !step.dict->at_label) return false;
          ++position;
          break;
        }
        if (reads_key_by_slot_labels(step, position, order)) {
          position += step.count;
          break;
        }
        // A key that neither route can read by position is still acceptable if the block variable
        // does not occur in it: it is then one entry for the whole block.
        for (std::uint32_t k = 0; k < step.count; ++k)
          if (!position_free_of_block_variable(position)) return false;
        break;
    }
  }
  return true;
}

bool DirectTermPlan::run_label_block(const EvalEnv& env, const void* order, std::size_t first,
                                     std::size_t count, std::vector<SumTerm>& out) {
  // Keeps the default block variable, slot 0 of the innermost frame, where the variant below names
  // a slot.
  return label_block_run(env, order, first, count, out);
}

bool DirectTermPlan::run_label_block_in_slot(const EvalEnv& env, const void* order,
                                             std::uint64_t slot, std::size_t first,
                                             std::size_t count, std::vector<SumTerm>& out) {
  // As run_block_at: the block's variable is the slot's place in `bound_`, if the steps read it.
  const std::optional<std::size_t> block_variable = block_variable_;
  block_variable_.reset();
  for (std::size_t k = 0; k < bound_.size(); ++k)
    if (bound_[k].depth == 0 && bound_[k].slot == slot) block_variable_ = k;
  const bool ran = label_block_run(env, order, first, count, out);
  block_variable_ = block_variable;
  return ran;
}

// Shared by both label entry points. It runs an ordinary block whose integers are label positions,
// with `label_block_` telling `block_entry` to read them so.
bool DirectTermPlan::label_block_run(const EvalEnv& env, const void* order, std::size_t first,
                                     std::size_t count, std::vector<SumTerm>& out) {
  if (order == nullptr ||
      first > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) - count)
    return false;
  // The answer of `reads_slot_as_label_key` is kept between blocks, as walking the steps each time
  // would be wasted on short ones. It depends on the order, the block variable and whether slot
  // labels are present, so a change in one of these asks again; the labels' own positions may
  // change freely.
  if (label_block_order_ != order || label_block_variable_ != block_variable_ ||
      label_block_slot_labels_ != !slot_labels_.empty()) {
    label_block_order_ = order;
    label_block_variable_ = block_variable_;
    label_block_slot_labels_ = !slot_labels_.empty();
    label_block_reads_ = reads_slot_as_label_key(order);
  }
  if (!label_block_reads_) return false;
  // The flag is set for this one call and cleared whether or not it succeeds. Left set, it would
  // make the next ordinary block read its integers as label positions.
  label_block_ = true;
  const bool ran = run_block(env, static_cast<std::int64_t>(first), count, out);
  label_block_ = false;
  return ran;
}

// Reads entries keyed by several labels when one or more of them is the block's variable. The
// other components keep the positions their slots hold now.
bool DirectTermPlan::block_entry_at_positions(const Step& step, const Position* key,
                                              std::size_t first, std::size_t count,
                                              BlockSlot& out) {
  std::array<std::size_t, kMaxTensorReadAxes> at{};
  // This also checks every component to be a bound variable, so the loop below can compare `value`
  // alone. The block's own slot must carry a label in the right order too, though its position is
  // replaced.
  if (!step.dict->at_positions || step.count > at.size() || slot_labels_.empty() ||
      !key_label_positions(step, key, std::span(at.data(), step.count)))
    return false;
  // The span looks into `at`, so changing a component there changes the key the next lookup uses.
  // With positions (4, 0), the second one moving and first = 7, the lookups are (4, 7), (4, 8) and
  // so on.
  const std::span<const std::size_t> positions(at.data(), step.count);
  for (std::size_t k = 0; k < count; ++k) {
    // The components that are the block's variable hold its k-th label.
    for (std::uint32_t c = 0; c < step.count; ++c)
      if (key[c].value == block_variable_) at[c] = first + k;
    if (step.dict->variable_at_positions) {
      const std::optional<std::uint64_t> id = step.dict->variable_at_positions(positions);
      if (!id) return false;
      values::set_var_sum_term(out.terms[k], *id);
      continue;
    }
    const std::optional<Value> found = step.dict->at_positions(positions);
    if (!found || !values::write_simple_term(*found, out.terms[k])) return false;
  }
  return true;
}

// Combines two slots into the left one. A uniform side is paired with each term of the other: a
// uniform 3 times the terms x, y, z gives three products.
bool DirectTermPlan::block_binary(const Step& step, std::size_t count, BlockSlot& lhs,
                                  const BlockSlot& rhs) {
  const auto op = static_cast<ast::BinaryNumericOp>(step.code);
  // Read before the results overwrite them: a uniform side's one record.
  const SumTerm lhs_uniform = lhs.terms[0];
  const SumTerm rhs_uniform = rhs.terms[0];
  // Two uniform sides need a single combination, and their result is uniform again, so constant
  // parts of a body cost the same for a block as for one element.
  const std::size_t n = lhs.uniform && rhs.uniform ? 1 : count;
  for (std::size_t k = 0; k < n; ++k) {
    const SumTerm& l = lhs.uniform ? lhs_uniform : lhs.terms[k];
    const SumTerm& r = rhs.uniform ? rhs_uniform : rhs.terms[k];
    // The product has a quicker path for its usual cases. When that declines, the general
    // combination below decides, and only its refusal ends the block.
    if (op == ast::BinaryNumericOp::Mul && values::usual_product_into(l, r, lhs.terms[k])) continue;
    if (!values::combine_simple_terms_into(op, l, r, lhs.terms[k])) return false;
  }
  // A block of one term also ends up marked uniform, which is right since terms[0] is then the
  // whole slot.
  lhs.uniform = n == 1;
  return true;
}

// Works in place and leaves the uniform flag as it was: one record in gives one record out.
bool DirectTermPlan::block_unary(const Step& step, std::size_t count, BlockSlot& operand) {
  const auto op = static_cast<ast::UnaryNumericOp>(step.code);
  const std::size_t n = operand.uniform ? 1 : count;
  for (std::size_t k = 0; k < n; ++k) {
    auto term = values::unary_simple_term(op, operand.terms[k]);
    if (!term) return false;
    operand.terms[k] = *term;
  }
  return true;
}

// True when each tensor source and dictionary the plan reads reports that it can be read at once;
// a tensor without a source counts as one that cannot. This speaks for the data alone: running a
// plan writes to its stack, key and cached pointers, so one plan object cannot serve two threads
// together.
bool DirectTermPlan::reads_at_once() const {
  for (const Step& step : steps_) {
    switch (step.op) {
      case Step::Op::Constant:
      case Step::Op::Bound:
      case Step::Op::Free:
      case Step::Op::Binary:
      case Step::Op::Unary:
        break;
      case Step::Op::Element:
        if (step.source == nullptr || !step.source->reads_at_once()) return false;
        break;
      case Step::Op::Entry:
        if (step.dict == nullptr || !step.dict->reads_at_once) return false;
        break;
    }
  }
  // Tensors read inside subscripts appear in `positions_` and not as steps, so they need this
  // second pass.
  for (const Position& position : positions_) {
    switch (position.kind) {
      case Position::Kind::Literal:
      case Position::Kind::Bound:
      case Position::Kind::Affine:
        break;
      case Position::Kind::Element:
        if (position.source == nullptr || !position.source->reads_at_once()) return false;
        break;
    }
  }
  return true;
}

}  // namespace bq::evaluation::detail
