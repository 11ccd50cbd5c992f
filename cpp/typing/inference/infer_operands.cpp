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
#include "ast/deep_recursion.h"
#include "support/fast_roads.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/shared_nodes.h"

namespace bq::typing {

namespace {

// The numeric nodes typed in the recursion below an operand's root; deeper ones go through the
// entry, whose chain walk takes nodes nested without end.
constexpr unsigned kMostOperandDepth = 32;
// The nodes typed in vain that the road allows beyond those it typed for use.
constexpr std::uint64_t kWasteMargin = 4096;

class OperandTyper {
 public:
  explicit OperandTyper(TypingEnv& env) : env_(env) {}

  // `expr` typed as raising::infer_type types it, its failures raised without the entry's
  // frames (the caller types it again through the entry then).
  ExprRef type(const LatexExprRef& expr, unsigned depth) {
    ast::RecursionStep step;
    ++nodes_;
    if (expr.shared().use_count() >= 2) {
      if (const std::optional<SharedNodeMemo::Key> key = SharedNodeMemo::key_of(env_, expr)) {
        if (const ExprRef* typed = env_.shared_nodes->find(*key)) return *typed;
        ExprRef typed = by_kind(expr, depth);
        env_.shared_nodes->keep(*key, typed);
        return typed;
      }
    }
    return by_kind(expr, depth);
  }

  std::uint64_t nodes() const { return nodes_; }

 private:
  ExprRef by_kind(const LatexExprRef& expr, unsigned depth) {
    const InferCtx ctx{env_, expr, no_args_};
    const LatexNode& node = expr->inner;
    switch (node.tag()) {
      case 0:
        return infer_literal(ctx, *node.get_if<LatexNode::Literal>());
      case 1:
        return infer_free_var(ctx, *node.get_if<LatexNode::FVar>());
      case 13:
        if (depth < kMostOperandDepth) {
          const auto& unary = *node.get_if<UnaryNumericNode>();
          return typed_unary_numeric(ctx, unary, type(unary.arg, depth + 1));
        }
        break;
      case 16:
        if (depth < kMostOperandDepth) {
          const auto& binary = *node.get_if<BinaryNumericNode>();
          ExprRef lhs = type(binary.lhs, depth + 1);
          ExprRef rhs = type(binary.rhs, depth + 1);
          return typed_binary_numeric(ctx, binary, std::move(lhs), std::move(rhs));
        }
        break;
      case 28:
        return infer_subscript(ctx, *node.get_if<LatexNode::Subscript>());
      default:
        break;
    }
    return raising::infer_type(env_, expr);
  }

  TypingEnv& env_;
  const PendingArgs no_args_;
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
    ExprRef typed = typer.type(expr, 0);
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
