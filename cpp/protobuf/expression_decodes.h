// The expressions of a problem message decoded before the steps that type and register them:
// on the helper threads too when they are long (an objective and a constraint written in a
// loop, a million nodes each, or many rows), each on its own, since a node list refers to
// nothing outside itself.
#pragma once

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

  const DecodeLimits& limits_;
  MadeAhead<ExprMsg, Decoded<ast::ExprRef<ast::LatexPhase>>> decoded_;
};

}  // namespace bq::protobuf
