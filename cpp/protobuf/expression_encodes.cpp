#include "protobuf/expression_encodes.h"

#include <utility>
#include <vector>

#include "ast/expanded_size.h"
#include "protobuf/encode_expression.h"

namespace bq::protobuf {
namespace {

// Every expression of the objective and the constraints, in the order the message holds them.
std::vector<const typing::LocatedExpr*> encoded_expressions_of(const model::Problem& problem) {
  std::vector<const typing::LocatedExpr*> out{&*problem.objective.expr()};
  for (const auto& entry : problem.constraint_map) {
    for (const auto& definition : entry.second) {
      const model::ConstraintBody& body = definition.inner.body;
      if (const auto* simple = std::get_if<model::SimpleComparison>(&body.node)) {
        out.push_back(&*simple->left());
        out.push_back(&*simple->right());
      } else {
        const auto& family = std::get<model::ComparisonFamily>(body.node);
        out.push_back(&stream_operand(family.domain));
        out.push_back(&*family.body.expr());
      }
    }
  }
  return out;
}

// The nodes of the expressions written out, counted up to `enough` at most: measuring costs no
// more than a part's worth of the work.
std::size_t nodes_up_to(const std::vector<const typing::LocatedExpr*>& expressions,
                        std::size_t enough) {
  std::size_t nodes = 0;
  ast::ExpandedSizes<ast::TypedPhase> measure;
  for (const typing::LocatedExpr* expr : expressions) {
    if (nodes >= enough) break;
    nodes += measure(expr->inner, enough - nodes).expanded;
  }
  return nodes;
}

EncodedExpr encode_alone(const typing::LocatedExpr& expr) {
  return walk_expression_into_fresh_map(expr);
}

}  // namespace

const typing::LocatedExpr& stream_operand(const typing::StreamExpression& stream) {
  const typing::ExprRef& expr = stream.expr();
  if (const auto* to_stream = expr->inner.get_if<typing::Expr::ToStream>()) {
    return *to_stream->operand;
  }
  return *expr;
}

ExpressionEncodes::ExpressionEncodes(const model::Problem& problem) {
  std::vector<const typing::LocatedExpr*> expressions = encoded_expressions_of(problem);
  if (expressions.size() < 2) return;
  if (support::parallel_parts(nodes_up_to(expressions, kNodesPerPart * 8), kNodesPerPart) < 2)
    return;
  expressions_ = std::move(expressions);
  make_next_window();
}

void ExpressionEncodes::make_next_window() {
  const std::size_t first = window_end_;
  std::size_t nodes = 0;
  // Only the short expressions fill a window: a long one is encoded beside the next window's
  // short ones rather than alone, while the others would wait for it. Each is measured up to
  // the length that makes it long.
  std::size_t short_nodes = 0;
  ast::ExpandedSizes<ast::TypedPhase> measure;
  while (window_end_ < expressions_.size() && short_nodes < kWindowNodes) {
    const std::size_t count = measure(expressions_[window_end_++]->inner, kNodesPerPart).expanded;
    nodes += count;
    if (count < kNodesPerPart) short_nodes += count;
  }
  const std::vector<const typing::LocatedExpr*> window(expressions_.begin() + first,
                                                       expressions_.begin() + window_end_);
  encoded_.make_all(window, support::parallel_parts(nodes, kNodesPerWindowPart), encode_alone);
}

EncodedExpr ExpressionEncodes::take(const typing::LocatedExpr& expr) {
  if (window_end_ < expressions_.size() && &expr == expressions_[window_end_]) make_next_window();
  return encoded_.take(expr, encode_alone);
}

}  // namespace bq::protobuf
