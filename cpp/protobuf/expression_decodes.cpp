#include "protobuf/expression_decodes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace bq::protobuf {
namespace {

std::size_t node_count(const ExprMsg& expr) {
  return expr.node_bytes.empty() ? expr.expr_nodes.size() : expr.node_bytes.size();
}

// Every expression the decoding steps take, in message order.
std::vector<const ExprMsg*> decoded_expressions_of(const ProblemMsg& message) {
  std::vector<const ExprMsg*> out;
  if (message.objective) out.push_back(&*message.objective);
  for (const auto& entry : message.constraints) {
    for (const ConstraintMsg& definition : entry.second.constraints) {
      const std::optional<ExprMsg>* parts[2] = {nullptr, nullptr};
      switch (definition.body) {
        case ConstraintMsg::Body::SimpleComparison:
          parts[0] = &definition.simple.left;
          parts[1] = &definition.simple.right;
          break;
        case ConstraintMsg::Body::ComparisonFamily:
          parts[0] = &definition.family.domain;
          parts[1] = &definition.family.body;
          break;
        case ConstraintMsg::Body::None:
          break;
      }
      for (const std::optional<ExprMsg>* part : parts)
        if (part != nullptr && part->has_value()) out.push_back(&**part);
    }
  }
  return out;
}

}  // namespace

ExpressionDecodes::ExpressionDecodes(const ProblemMsg& message, const DecodeLimits& limits)
    : limits_(limits) {
  std::vector<const ExprMsg*> expressions = decoded_expressions_of(message);
  std::size_t nodes = 0, largest = 0;
  for (const ExprMsg* expr : expressions) {
    nodes += node_count(*expr);
    largest = std::max(largest, node_count(*expr));
  }
  // Beside one long expression (a long constraint side and its constant bound), the rest is not
  // worth a part: this thread would wait for the helper that took the long one, whose allocator
  // arena would then hold the decode's working memory beside this thread's (the peak of reading
  // such a model rose from twice its bytes to three times).
  if (nodes - largest < kNodesPerPart) return;
  expressions_ = std::move(expressions);
  make_next_window();
}

void ExpressionDecodes::make_next_window() {
  constexpr std::size_t kWindowNodes = kNodesPerPart * 4;
  const std::size_t first = window_end_;
  std::size_t nodes = 0;
  // Only the short expressions fill a window: a long one is decoded beside the next window's
  // short ones rather than alone (its decode is long work on one thread while the others
  // would wait), and its tree is needed whole anyway.
  std::size_t short_nodes = 0;
  while (window_end_ < expressions_.size() && short_nodes < kWindowNodes) {
    const std::size_t count = node_count(*expressions_[window_end_++]);
    nodes += count;
    if (count < kNodesPerPart) short_nodes += count;
  }
  const std::vector<const ExprMsg*> window(expressions_.begin() + first,
                                           expressions_.begin() + window_end_);
  decoded_.make_all(window, support::parallel_parts(nodes, kNodesPerPart),
                    [this](const ExprMsg& expr) { return decode(expr); });
}

Decoded<ast::ExprRef<ast::LatexPhase>> ExpressionDecodes::take(const ExprMsg& expr) {
  if (window_end_ < expressions_.size() && &expr == expressions_[window_end_]) make_next_window();
  return decoded_.take(expr, [this](const ExprMsg& e) { return decode(e); });
}

}  // namespace bq::protobuf
