// The expressions of a problem encoded before the steps that place them in its message: on the
// helper threads too when they are long (an objective and a constraint written in a loop, a
// million nodes each, or many rows), each on its own, since each is a node list of its own.
// They are made a window of 50,000 nodes of short expressions at a time (with the long ones
// among them), in parts of 6,250 nodes or more, the next as the steps take its first: the encoded
// sides of 10^5 rows would otherwise all wait beside the bytes written (as decoding's windows,
// expression_decodes.h).
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "diagnostics/records/encode_error.h"
#include "model/problem.h"
#include "protobuf/expr_messages.h"
#include "protobuf/made_ahead.h"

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

 private:
  // Makes the window of expressions from `window_end_` on.
  void make_next_window();

  std::vector<const typing::LocatedExpr*> expressions_;  // made ahead, in the order taken
  std::size_t window_end_ = 0;                           // the first not made yet
  MadeAhead<typing::LocatedExpr, EncodedExpr> encoded_;
};

// A stream view holds its expression inside the ToStream node that made it a stream; the
// message holds the expression as given, which the reader makes a stream again.
const typing::LocatedExpr& stream_operand(const typing::StreamExpression& stream);

}  // namespace bq::protobuf
