// The expressions of a problem encoded before the steps that place them in its message: on the
// helper threads too when they are long (an objective and a constraint written in a loop, a
// million nodes each, or many rows), each on its own, since each is a node list of its own.
// They are made a window of 25,000 nodes of short expressions at a time (with the long ones
// among them), in parts of 6,250 nodes or more: the encoded sides of 10^5 rows would otherwise
// all wait beside the bytes written (as decoding's windows, expression_decodes.h). The first
// window is made at once; each next one on the helpers while the steps write the one before,
// and taken when they reach its first expression, so that the writer waits for neither the
// helpers' start nor their encoding of a window.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "diagnostics/records/encode_error.h"
#include "model/problem.h"
#include "protobuf/expr_messages.h"
#include "protobuf/made_ahead.h"
#include "support/streamed_items.h"

namespace bq::protobuf {

using EncodedExpr = std::expected<ExprMsg, diagnostics::EncodeError>;

class ExpressionEncodes {
 public:
  // Nothing made ahead: each expression is encoded as it is taken.
  ExpressionEncodes() = default;
  // The objective's and the constraints' expressions made ahead, when they are long.
  explicit ExpressionEncodes(const model::Problem& problem);

  // What walk_expression_into_fresh_map makes of `expr`.
  EncodedExpr take(const typing::LocatedExpr& expr);
  // Whether windows were made on the helpers, whose heaps keep what the steps free of them.
  bool made_ahead() const { return window_end_ > 0; }

 private:
  // The nodes of each expression of the window that starts at `first`, into `counts`; their
  // sum.
  std::size_t measure_window(std::size_t first, std::vector<std::size_t>& counts) const;
  // Starts the window from `window_end_` on, on the helpers; none is made when too short to
  // be worth a helper (each of its expressions is then encoded as it is taken).
  void start_next_window();
  // Waits for the window started (running here what no helper has started) and hands it to the
  // steps: its expressions are taken from there.
  void take_started_window();

  std::vector<const typing::LocatedExpr*> expressions_;  // made ahead, in the order taken
  std::size_t window_end_ = 0;                           // the first of no window yet
  std::size_t taken_ = 0;                                // the expressions taken in turn
  MadeAhead<typing::LocatedExpr, EncodedExpr> encoded_;
  // The window after the one taken: its first expression, and, when started, its expressions
  // and what the helpers make of them.
  std::size_t started_begin_ = 0;
  std::vector<const typing::LocatedExpr*> started_items_;
  std::vector<std::optional<EncodedExpr>> started_results_;
  // The window after the started one as its parts measured it, once `ahead_measured_`.
  std::vector<std::size_t> ahead_counts_;
  bool ahead_measured_ = false;
  // Declared after what its items write: it dies first, stopping them.
  std::unique_ptr<support::StreamedItems> started_;
};

// A stream view holds its expression inside the ToStream node that made it a stream; the
// message holds the expression as given, which the reader makes a stream again.
const typing::LocatedExpr& stream_operand(const typing::StreamExpression& stream);

}  // namespace bq::protobuf
