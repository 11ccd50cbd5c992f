// The operands a numeric chain leaves off it (`c * d * d` beside the sum before it, a sum
// written in a Python loop) typed in one recursion over their numeric nodes, each node as its
// inference types it, but without the entry's stack guard, frames and shared-node scope, nor a
// chain walk, around every node: for a node of a few instructions' typing those cost several
// times the typing. A node several parents hold is looked up in and kept into the shared-node
// memo as the entry does it, so the typed tree shares the cells the entry's would.
//
// A failure anywhere gives the operand back to the entry, which types it afresh, the road shut
// meanwhile, and fails with its own frames (the nodes typed meanwhile are kept only where the
// entry keeps them too). The nodes such attempts typed in vain are counted against those typed
// for use: past a margin the road is left for the rest of the request, so a request whose
// operands fail again and again (under a rule that tries another way) is typed about twice.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ast/deep_recursion.h"
#include "support/fast_roads.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/last_known_subscript.h"
#include "typing/inference/literals.h"
#include "typing/inference/shared_nodes.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

// The numeric nodes typed in the recursion below an operand's root; deeper ones go through the
// entry, whose chain walk takes nodes nested without end.
constexpr unsigned kMostOperandDepth = 32;
// The nodes typed in vain that the road allows beyond those it typed for use.
constexpr std::uint64_t kWasteMargin = 4096;
// The slots of a request's typed shared literals, and the operand nodes the road types first:
// a row typed on its own would spend more on the slots than they spare it.
constexpr std::size_t kSharedLiteralSlots = 256;
constexpr std::uint64_t kNodesBeforeSharedLiterals = 1024;

// A typed node and the type cell it records (read where the node was built).
struct TypedOperand {
  ExprRef expr;
  const SharedType* type;
};

// The nodes of two holders met once in the operand typed so far (`d` of `c * d * d`), kept
// here rather than in the shared-node memo: the second holder, met later in the operand, takes
// the node back, and a sum of squared differences written in a loop puts nothing in the memo,
// whose table of a node a term cost more than the node's typing. What the operand leaves here
// goes into the memo once it is typed, and before anything is handed to the entry (which meets
// the other holders it reaches through the memo).
class PairedNodes {
 public:
  PairedNodes() = default;
  PairedNodes(const PairedNodes&) = delete;
  PairedNodes& operator=(const PairedNodes&) = delete;
  ~PairedNodes() {
    for (std::size_t k = 0; k < count_; ++k) std::destroy_at(&slots_[k].held);
  }

  // The typed node of `expr` (of memo key `key`), given back (and let go once its last holder
  // is met), or nothing.
  std::optional<TypedOperand> take(const SharedNodeMemo::Key& key, const LatexExprRef& expr) {
    for (std::size_t k = 0; k < count_; ++k) {
      Held& held = slots_[k].held;
      if (!(held.key == key)) continue;
      if (expr.shared().use_count() > 2) return held.typed;
      TypedOperand typed = std::move(held.typed);
      Held& last = slots_[--count_].held;
      if (&last != &held) held = std::move(last);
      std::destroy_at(&last);
      return typed;
    }
    return std::nullopt;
  }
  // Keeps `typed` when `expr` has two holders and room is left; false when it does not.
  bool keep(const SharedNodeMemo::Key& key, const LatexExprRef& expr, const TypedOperand& typed) {
    if (count_ == slots_.size() || expr.shared().use_count() != 2) return false;
    std::construct_at(&slots_[count_++].held, Held{key, typed});
    return true;
  }
  // Everything held, into the memo.
  void move_into(SharedNodeMemo& memo) {
    // Let go only once all are kept: a failed keep leaves every slot to the destructor.
    for (std::size_t k = 0; k < count_; ++k)
      memo.keep(slots_[k].held.key, slots_[k].held.typed.expr);
    for (std::size_t k = 0; k < count_; ++k) std::destroy_at(&slots_[k].held);
    count_ = 0;
  }

 private:
  struct Held {
    SharedNodeMemo::Key key;
    TypedOperand typed;
  };
  // Filled in order and alive below count_ only: an operand typer is made for every operand,
  // most of which keep nothing here, and four slots made and dropped with each cost a tenth of
  // a short operand's typing.
  union Slot {
    Slot() {}   // leaves `held` unmade
    ~Slot() {}  // `held` is let go by its owner
    Held held;
  };
  std::array<Slot, 4> slots_;
  std::size_t count_ = 0;
};

class OperandTyper {
 public:
  explicit OperandTyper(TypingEnv& env) : env_(env) {}

  // `expr` typed as raising::infer_type types it, its failures raised without the entry's
  // frames (the caller types it again through the entry then).
  // Flattened: the copies and takes of its nodes' cells are a few instructions each, which
  // calls doubled.
  [[gnu::flatten]] TypedOperand type(const LatexExprRef& expr, unsigned depth) {
    ++nodes_;
    const std::optional<SharedNodeMemo::Key> key = SharedNodeMemo::key_of(env_, expr);
    if (key) {
      if (std::optional<TypedOperand> typed = paired_.take(*key, expr)) return std::move(*typed);
      if (const ExprRef* typed = env_.shared_nodes->find(*key))
        return {*typed, &recorded_type_cell(**typed)};
    }
    TypedOperand typed = by_kind(expr, depth);
    if (key && !paired_.keep(*key, expr, typed)) env_.shared_nodes->keep(*key, typed.expr);
    return typed;
  }

  // The operand `expr` typed as type(expr, 0) types it. Only a product whose right operand is
  // a numeric node may be a squared difference's term: any other operand (a row's `c * x[i]`,
  // a subscript) is told by two tags and goes to the recursion without the step's call.
  TypedOperand root(const LatexExprRef& expr) {
    if (const auto* product = expr->inner.get_if<BinaryNumericNode>();
        product != nullptr && product->rhs->inner.get_if<BinaryNumericNode>() != nullptr &&
        product->operator_.inner == ast::BinaryNumericOp::Mul)
      if (std::optional<TypedOperand> typed = squared_difference(expr, *product))
        return std::move(*typed);
    return type(expr, 0);
  }

  // The typed root, once what the operand left among its paired nodes is in the memo.
  ExprRef done(TypedOperand root) {
    paired_.move_into(*env_.shared_nodes);
    return std::move(root.expr);
  }

  std::uint64_t nodes() const { return nodes_; }

 private:
  // A term of the shape a sum of squared differences written in a loop repeats term after term
  // (`c * d * d` or `d * d`, `d = x[i] - x[j]` held by the term alone, c a number), checked
  // whole first and then typed as the recursion below types it: node for node, in its order,
  // the same nodes counted, its subscripts served by the known outcome the recursion would find,
  // without the memo's questions and the dispatch at each node. Nothing, with nothing changed,
  // when any node differs: the recursion types the term then.
  // Out of line: inlined into root, it made every operand's way to the recursion longer.
  // Flattened as the recursion is, for the same reason.
  [[gnu::noinline, gnu::flatten]] std::optional<TypedOperand> squared_difference(
      const LatexExprRef& expr, const BinaryNumericNode& product) {
    const BinaryNumericNode* outer = &product;
    if (expr.shared().use_count() != 1) return std::nullopt;
    const LatexExprRef& d = outer->rhs;
    const bool unit = outer->lhs.get() == d.get();
    const BinaryNumericNode* inner = nullptr;  // the product c * d of `c * d * d`
    if (!unit) {
      inner = outer->lhs->inner.get_if<BinaryNumericNode>();
      if (inner == nullptr || outer->lhs.shared().use_count() != 1 || inner->rhs.get() != d.get() ||
          inner->operator_.inner != ast::BinaryNumericOp::Mul)
        return std::nullopt;
      const auto* literal = inner->lhs->inner.get_if<LatexNode::Literal>();
      if (literal == nullptr ||
          literal->literal.inner.get_if<ast::LiteralValue<ast::LatexPhase>::String>() != nullptr)
        return std::nullopt;
    }
    if (d.shared().use_count() != 2) return std::nullopt;
    const auto* difference = d->inner.get_if<BinaryNumericNode>();
    if (difference == nullptr) return std::nullopt;
    const auto* left = difference->lhs->inner.get_if<LatexNode::Subscript>();
    const auto* right = difference->rhs->inner.get_if<LatexNode::Subscript>();
    if (left == nullptr || right == nullptr || difference->lhs.shared().use_count() != 1 ||
        difference->rhs.shared().use_count() != 1 || !of_leaves(*left) || !of_leaves(*right))
      return std::nullopt;
    // The recursion would find d's typing in the memo: it does not type it then.
    const std::optional<SharedNodeMemo::Key> key = SharedNodeMemo::key_of(env_, d);
    if (!key || env_.shared_nodes->find(*key) != nullptr) return std::nullopt;
    const InferCtx left_ctx{env_, difference->lhs, no_args_};
    const InferCtx right_ctx{env_, difference->rhs, no_args_};
    LiteralSubscriptKey left_key;
    LiteralSubscriptKey right_key;
    if (!served_by_last_known(left_ctx, *left, left_key) ||
        !served_by_last_known(right_ctx, *right, right_key) ||
        !support::fast_road(support::FastRoad::kSquaredDifferences))
      return std::nullopt;

    // Its one recursion step (the stack and Ctrl-C) for the two or three the recursion takes.
    const ast::RecursionStep step;
    std::optional<TypedOperand> c;
    if (unit) {
      nodes_ += 4;  // the term, d and its subscripts
    } else {
      nodes_ += 3;  // the term, its product and the coefficient, counted before the coefficient
      c = by_kind(inner->lhs, 2);
      nodes_ += 3;  // d and its subscripts
    }
    ExprRef lhs = subscript_of_last_known(left_ctx, *left, left_key);
    const SharedType& lhs_type = built_type_cell<Expr::Subscript>(*lhs);
    ExprRef rhs = subscript_of_last_known(right_ctx, *right, right_key);
    const SharedType& rhs_type = built_type_cell<Expr::Subscript>(*rhs);
    ExprRef typed_d = typed_binary_numeric_of_cells(
        {env_, d, no_args_}, *difference, std::move(lhs), lhs_type, std::move(rhs), rhs_type);
    const SharedType& d_type = built_type_cell<Expr::OverloadedBinaryNumeric>(*typed_d);
    ++nodes_;  // d's second holder
    ExprRef d_again = typed_d;
    if (unit)
      return built<Expr::OverloadedBinaryNumeric>(typed_binary_numeric_of_cells(
          {env_, expr, no_args_}, *outer, std::move(typed_d), d_type, std::move(d_again), d_type));
    ExprRef typed_product =
        typed_binary_numeric_of_cells({env_, outer->lhs, no_args_}, *inner, std::move(c->expr),
                                      *c->type, std::move(typed_d), d_type);
    const SharedType& product_type = built_type_cell<Expr::OverloadedBinaryNumeric>(*typed_product);
    return built<Expr::OverloadedBinaryNumeric>(
        typed_binary_numeric_of_cells({env_, expr, no_args_}, *outer, std::move(typed_product),
                                      product_type, std::move(d_again), d_type));
  }

  // Inlined in its one caller: a call per node cost a tenth of the node's typing.
  [[gnu::always_inline]] TypedOperand by_kind(const LatexExprRef& expr, unsigned depth) {
    const InferCtx ctx{env_, expr, no_args_};
    const LatexNode& node = expr->inner;
    switch (node.tag()) {
      case 0: {
        const auto& literal = *node.get_if<LatexNode::Literal>();
        using Value = ast::LiteralValue<ast::LatexPhase>;
        if (literal.literal.inner.get_if<Value::String>() != nullptr)
          return built<Expr::Literal>(infer_literal(ctx, literal));
        // A number's or a bool's node records its value's type cell, as infer_literal types it.
        const SharedType& cell = shared_literal_value_type(literal.literal.inner);
        if (expr.shared().use_count() > 1 &&
            env_.operand_road.used + nodes_ > kNodesBeforeSharedLiterals)
          return {shared_literal(ctx, literal, cell), &cell};
        return {
            typed_literal(literal, support::Symbol(), {ctx.span(), literal.literal.src_span, cell}),
            &cell};
      }
      case 1:
        return built<Expr::FVar>(infer_free_var(ctx, *node.get_if<LatexNode::FVar>()));
      case 13:
        if (depth < kMostOperandDepth) {
          // A step of the recursion (its stack and Ctrl-C) at the nodes that recurse: the
          // leaves' typing goes no deeper than a few calls.
          const ast::RecursionStep step;
          const auto& unary = *node.get_if<UnaryNumericNode>();
          return built<Expr::OverloadedUnaryNumeric>(
              typed_unary_numeric(ctx, unary, type(unary.arg, depth + 1).expr));
        }
        break;
      case 16:
        if (depth < kMostOperandDepth) {
          const ast::RecursionStep step;
          const auto& binary = *node.get_if<BinaryNumericNode>();
          TypedOperand lhs = type(binary.lhs, depth + 1);
          TypedOperand rhs = type(binary.rhs, depth + 1);
          return built<Expr::OverloadedBinaryNumeric>(typed_binary_numeric_of_cells(
              ctx, binary, std::move(lhs.expr), *lhs.type, std::move(rhs.expr), *rhs.type));
        }
        break;
      case 28: {
        const auto& subscript = *node.get_if<LatexNode::Subscript>();
        // Its name and number literals type without the entry; other parts go through it.
        if (!of_leaves(subscript)) paired_.move_into(*env_.shared_nodes);
        return built<Expr::Subscript>(infer_subscript(ctx, subscript));
      }
      default:
        break;
    }
    paired_.move_into(*env_.shared_nodes);
    ExprRef typed = raising::infer_type(env_, expr);
    const SharedType* cell = &recorded_type_cell(*typed);
    return {std::move(typed), cell};
  }

  // A number literal several nodes hold, typed as the literal case types it: the cell typed
  // when its slot last met the same written cell, which the typing of that cell gives again.
  ExprRef shared_literal(const InferCtx& ctx, const LatexNode::Literal& literal,
                         const SharedType& cell) {
    std::vector<TypingEnv::SharedLiteral>& slots = env_.shared_literals;
    if (slots.empty()) slots.resize(kSharedLiteralSlots);
    const auto address = reinterpret_cast<std::uintptr_t>(ctx.expr.get());
    TypingEnv::SharedLiteral& slot =
        slots[((address >> 4) * 0x9E3779B97F4A7C15u >> 32) & (kSharedLiteralSlots - 1)];
    if (slot.source && slot.source->same_cell(ctx.expr)) return *slot.typed;
    ExprRef typed =
        typed_literal(literal, support::Symbol(), {ctx.span(), literal.literal.src_span, cell});
    slot.source = ctx.expr;
    slot.typed = typed;
    return typed;
  }

  static bool of_leaves(const LatexNode::Subscript& subscript) {
    if (subscript.body->inner.get_if<LatexNode::FVar>() == nullptr) return false;
    return std::all_of(subscript.subscripts.inner.begin(), subscript.subscripts.inner.end(),
                       [](const LatexExprRef& index) {
                         return index->inner.get_if<LatexNode::Literal>() != nullptr;
                       });
  }

  template <class Alternative>
  static TypedOperand built(ExprRef typed) {
    const SharedType* cell = &built_type_cell<Alternative>(*typed);
    return {std::move(typed), cell};
  }

  TypingEnv& env_;
  const PendingArgs no_args_;
  PairedNodes paired_;
  std::uint64_t nodes_ = 0;
};

}  // namespace

namespace {

// Shuts the road while a failed operand is typed again through the entry: the operands nested in
// it that the failure came through would fail again, each typed twice more at every level.
class ShutRoad {
 public:
  explicit ShutRoad(TypingEnv::OperandRoad& road) : road_(road), was_shut_(road.shut) {
    road.shut = true;
  }
  ~ShutRoad() { road_.shut = was_shut_; }
  ShutRoad(const ShutRoad&) = delete;
  ShutRoad& operator=(const ShutRoad&) = delete;

 private:
  TypingEnv::OperandRoad& road_;
  bool was_shut_;
};

}  // namespace

ExprRef infer_operand(TypingEnv& env, const LatexExprRef& expr) {
  TypingEnv::OperandRoad& road = env.operand_road;
  if (road.shut || env.shared_nodes == nullptr || road.wasted > road.used + kWasteMargin ||
      support::general_road_only())
    return raising::infer_type(env, expr);
  OperandTyper typer(env);
  try {
    // What the recursion hands to the entry (nodes past its depth, other kinds) types its own
    // operands through the entry: a failure deep in a chain of shared levels is then typed
    // again once, here, not once more at every operand it comes out through (quadratic).
    const ShutRoad nested(road);
    ExprRef typed = typer.done(typer.root(expr));
    road.used += typer.nodes();
    support::count_fast_road(support::FastRoad::kNumericOperands);
    return typed;
  } catch (TypingFailure&) {
    road.wasted += typer.nodes();
  }
  const ShutRoad shut(road);
  return raising::infer_type(env, expr);
}

}  // namespace bq::typing
