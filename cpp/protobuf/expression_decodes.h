// The expressions of a problem message decoded before the steps that type and register them:
// on the helper threads too when they are long (an objective and a constraint written in a
// loop, a million nodes each, or many rows), each on its own, since a node list refers to
// nothing outside itself. They are made a window of 200,000 nodes of short expressions at a time
// (with the long ones among them), the next as the steps take its first: the decoded trees of
// 10^5 rows would otherwise all wait beside the typed ones.
#pragma once

#include <cstddef>
#include <vector>

#include "protobuf/decode_expression.h"
#include "protobuf/made_ahead.h"
#include "protobuf/problem_messages.h"

namespace bq::protobuf {

class ExpressionDecodes {
 public:
  ExpressionDecodes(const ProblemMsg& message, const DecodeLimits& limits);

  // The decode of `expr`, as decode_expr makes it.
  Decoded<ast::ExprRef<ast::LatexPhase>> take(const ExprMsg& expr);

 private:
  Decoded<ast::ExprRef<ast::LatexPhase>> decode(const ExprMsg& expr) const {
    return decode_expr(expr, limits_);
  }

  // Makes the window of expressions from `window_end_` on.
  void make_next_window();

  const DecodeLimits& limits_;
  std::vector<const ExprMsg*> expressions_;  // made ahead, in the order the steps take them
  std::size_t window_end_ = 0;               // the first not made yet
  MadeAhead<ExprMsg, Decoded<ast::ExprRef<ast::LatexPhase>>> decoded_;
};

}  // namespace bq::protobuf
