// The views of static containers: an array or a total dictionary without decision variables,
// as bounds and placeholder data must be, with the checks that they fit a number of
// dimensions or a key type.
#pragma once

#include <cstddef>

#include "typing/inference/failure.h"
#include "typing/views/typed_view.h"

namespace bq::typing {

// Its recorded type is a Tensor without dynamic scalars.
class StaticTensorExpression final : public TypedView<StaticTensorExpression> {
 public:
  static constexpr const char* kName = "StaticTensorExpression";
  using TypedView::TypedView;
  const TensorSpec& spec() const;
  std::size_t ndim() const { return spec().shape.size(); }
};

// Its recorded type is a TotalDict without dynamic scalars.
class StaticTotalDictExpression final : public TypedView<StaticTotalDictExpression> {
 public:
  static constexpr const char* kName = "StaticTotalDictExpression";
  using TypedView::TypedView;
  const TypeRef& key_type() const;
  const TypeRef& value_type() const;
};

// Infers the type; an inference error is returned unchanged, any other type is a TypeMismatch
// expecting "Tensor without decision variable" (empty call stack). The protobuf reader's
// check of rebuilt decision-free tensors is this one.
TypingResult<StaticTensorExpression> new_static_tensor_expression(TypingEnv& env,
                                                                  const LatexExprRef& expr);
// The view when its shape has `ndim` entries; otherwise a TypeMismatch expecting "Tensor of
// dimension {ndim} without decision variable".
TypingResult<StaticTensorExpression> expect_static_tensor_ndim(StaticTensorExpression view,
                                                               std::size_t ndim);

// As new_static_tensor_expression, for total dictionaries: "A total dictionary without
// decision variables".
TypingResult<StaticTotalDictExpression> static_total_dict_check(TypingEnv& env,
                                                                const LatexExprRef& expr);
// The view when its key type equals `key` (spans aside, no normalisation: a range of two
// naturals is not `binary`); otherwise a TypeMismatch expecting "Matching dictionary
// placeholder" that shows the whole dictionary type.
TypingResult<StaticTotalDictExpression> expect_total_dict_key(StaticTotalDictExpression view,
                                                              const Type& key);

}  // namespace bq::typing
