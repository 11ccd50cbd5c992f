#include "protobuf/expression_encodes.h"

#include <utility>
#include <vector>

#include "ast/expanded_size.h"
#include "protobuf/encode_expression.h"

namespace bq::protobuf {
namespace {

// The nodes of short expressions a window holds: half of decoding's, as two windows are held
// at once, the one written and the next (at 50,000 nodes a window, writing p-median's rows
// peaked at 3.9 times the bytes written against 3.3 at 25,000).
constexpr std::size_t kEncodeWindowNodes = kWindowNodes / 2;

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
  // Two parts' worth decides: measuring further changes nothing but the time spent.
  if (support::parallel_parts(nodes_up_to(expressions, kNodesPerPart * 2), kNodesPerPart) < 2)
    return;
  expressions_ = std::move(expressions);
  std::vector<std::size_t> counts;
  const std::size_t nodes = measure_window(0, counts);
  const std::vector<const typing::LocatedExpr*> window(expressions_.begin(),
                                                       expressions_.begin() + counts.size());
  window_end_ = counts.size();
  encoded_.make_all(window, support::parallel_parts(nodes, kNodesPerWindowPart), encode_alone);
  start_next_window();
}

std::size_t ExpressionEncodes::measure_window(std::size_t first,
                                              std::vector<std::size_t>& counts) const {
  counts.clear();
  std::size_t nodes = 0;
  // Only the short expressions fill a window: a long one is encoded beside the next window's
  // short ones rather than alone, while the others would wait for it. Each is measured up to
  // the length that makes it long.
  std::size_t short_nodes = 0;
  ast::ExpandedSizes<ast::TypedPhase> measure;
  for (std::size_t k = first; k < expressions_.size() && short_nodes < kEncodeWindowNodes; ++k) {
    const std::size_t count = measure(expressions_[k]->inner, kNodesPerPart).expanded;
    counts.push_back(count);
    nodes += count;
    if (count < kNodesPerPart) short_nodes += count;
  }
  return nodes;
}

void ExpressionEncodes::start_next_window() {
  started_begin_ = window_end_;
  if (window_end_ == expressions_.size()) return;
  std::vector<std::size_t> counts;
  if (ahead_measured_) {
    counts.swap(ahead_counts_);
    ahead_measured_ = false;
  } else {
    measure_window(window_end_, counts);
  }
  std::size_t nodes = 0;
  for (const std::size_t count : counts) nodes += count;
  const std::size_t first = window_end_;
  window_end_ += counts.size();
  const std::size_t parts = support::parallel_parts(nodes, kNodesPerWindowPart);
  if (parts < 2) return;  // nothing started: each is encoded as it is taken
  started_items_.assign(expressions_.begin() + first, expressions_.begin() + window_end_);
  started_results_.assign(counts.size(), std::nullopt);
  if (started_ == nullptr) {
    // The steps write beside these parts: every part is a helper's.
    started_ = std::make_unique<support::StreamedItems>(parts - 1, support::SettledByParts::No);
  }
  if (window_end_ < expressions_.size()) {
    // The window after this one is measured first, on the helpers too: measuring a row's sides
    // costs a fifth of encoding them, which the steps would otherwise spend before each window.
    started_->add(
        [this, next = window_end_] {
          measure_window(next, ahead_counts_);
          ahead_measured_ = true;
        },
        nodes / 4);
  }
  // Runs of expressions, a few to a part, so that a thread held back holds back little.
  const std::size_t piece = kNodesPerWindowPart / support::kPiecesPerPart;
  std::size_t begin = 0;
  while (begin < counts.size()) {
    std::size_t end = begin;
    std::size_t piece_nodes = 0;
    while (end < counts.size() && piece_nodes < piece) piece_nodes += counts[end++];
    started_->add(
        [this, begin, end] {
          for (std::size_t k = begin; k < end; ++k)
            started_results_[k].emplace(encode_alone(*started_items_[k]));
        },
        piece_nodes);
    begin = end;
  }
}

void ExpressionEncodes::take_started_window() {
  if (started_ != nullptr) started_->finish();
  encoded_.adopt(std::move(started_items_), std::move(started_results_));
  started_items_.clear();
  started_results_.clear();
  start_next_window();
}

EncodedExpr ExpressionEncodes::take(const typing::LocatedExpr& expr) {
  // The steps take the expressions in the order they are listed. The next window is taken at
  // the position of its first expression, not at the first take of that address: a cell that
  // many rows share as a side (the literal of `<= 1`) would otherwise take each window while
  // the one before is still to be written, its rows then encoded one after the other.
  if (taken_ < expressions_.size() && &expr == expressions_[taken_]) {
    if (taken_ == started_begin_) take_started_window();
    ++taken_;
  }
  return encoded_.take(expr, encode_alone);
}

}  // namespace bq::protobuf
