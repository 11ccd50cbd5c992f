// Rebuilding an expression from a module node, for the texts of evaluation errors. The result
// carries no spans and no typing; rebuilt whole, a shared node is rebuilt once and its cell
// shared (once per binder depth it is met at), and the work polls for Ctrl-C. Bound
// variables of binders inside the rebuilt part stay bound; those that reach outside it are
// replaced by what `outer` renders for the value bound there.
#pragma once

#include <cstdint>
#include <optional>

#include "ast/expr.h"
#include "compiler_ir/module.h"

namespace bq::compiler_ir {

using RebuiltExpr = ast::ExprRef<ast::LatexPhase>;

// The values bound around the rebuilt node: frame 0 is the innermost.
class OuterBindings {
 public:
  virtual ~OuterBindings() = default;
  // The expression of value `var_offset` of the frame `frames_out` frames out from the
  // innermost, or nothing when the chain has no such frame or value.
  virtual std::optional<RebuiltExpr> render(std::uint64_t frames_out,
                                            std::uint64_t var_offset) const = 0;
};

// No frames at all: every outer variable prints as "<unbound variable>".
class NoOuterBindings final : public OuterBindings {
 public:
  std::optional<RebuiltExpr> render(std::uint64_t, std::uint64_t) const override {
    return std::nullopt;
  }
};

// `depth` counts the binders entered above `node` within the rebuilt part (0 at its top).
RebuiltExpr rebuild_expression(const IrModule& module, NodeId node, std::uint64_t depth,
                               const OuterBindings& outer);
// The top `max_levels` levels of the tree; what lies below them is the free variable "...".
RebuiltExpr rebuild_expression_levels(const IrModule& module, NodeId node, std::uint64_t depth,
                                      const OuterBindings& outer, std::uint64_t max_levels);

}  // namespace bq::compiler_ir
