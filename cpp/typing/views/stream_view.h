// The stream view: the domain of a constraint family or a key set, typed as the stream it
// iterates. Unlike infer_stream_expression, the ToStream node stays in the typed tree.
#pragma once

#include "typing/inference/failure.h"
#include "typing/views/typed_view.h"

namespace bq::typing {

// Its recorded type is a Stream.
class StreamExpression final : public TypedView<StreamExpression> {
 public:
  static constexpr const char* kName = "StreamExpression";
  using TypedView::TypedView;
  const TypeRef& element_type() const;
};

// Infers the expression wrapped in a ToStream node at the expression's span; the inference
// error is returned unchanged.
TypingResult<StreamExpression> box_located_expr_with_name(TypingEnv& env, const LatexExprRef& expr);

// A typed expression as a stream, without typing it again: a TypeMismatch expecting "Stream"
// (empty call stack) when its recorded type is not a Stream.
TypingResult<StreamExpression> stream_expression_from_typed(ExprRef expr);

}  // namespace bq::typing
