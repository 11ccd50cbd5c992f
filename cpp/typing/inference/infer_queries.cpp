// Inference of the shape queries `shape` and `len_at(k)` of arrays.
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/evidence/stream_dicts.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

// The type of a shape query with the evidence for its operand, returned together because one check
// of the operand yields both.
struct QueryResult {
  Type type;
  TensorLikeDict evidence;
};

// The order of the checks decides which error is raised: first an operand that is neither tensor
// nor jagged, then `shape` of a jagged array, then an axis out of range, then a nonzero axis of a
// jagged array.
QueryResult tensor_dimension(const Type& operand, const ast::ShapeOp& op, const ast::SrcSpan& loc) {
  const bool is_tensor = operand.is<Type::Tensor>();
  if (!is_tensor && !operand.is<Type::Jagged>()) {
    raise_type_error({diagnostics::TypeErrorMessage::InstanceNotFound{"tensor dimension",
                                                                      type_ref(operand), loc}});
  }
  const Shape& shape = is_tensor ? operand.get_if<Type::Tensor>()->spec.shape
                                 : operand.get_if<Type::Jagged>()->spec.shape;
  const std::uint64_t n = shape.size();
  if (!op.is_len_at() && !is_tensor) {
    raise_type_error({diagnostics::TypeErrorMessage::ShapeNotSupportedForJagged{loc}});
  }
  // Axes count from zero: with two shape entries `len_at(1)` passes and `len_at(2)` fails, and
  // with no entries every axis fails.
  if (op.is_len_at() && op.axis().inner >= n) {
    raise_type_error({diagnostics::TypeErrorMessage::LenAtExceedsDimension{
        op.axis().inner, shape_entries(shape), loc}});
  }
  // Reached only by an axis within the shape: on a jagged array of two entries `len_at(1)` fails
  // here, while `len_at(2)` has already failed above.
  if (op.is_len_at() && !is_tensor && op.axis().inner != 0) {
    raise_type_error({diagnostics::TypeErrorMessage::NonZeroLenAtJagged{op.axis().inner, loc}});
  }
  TensorLikeDict evidence{is_tensor ? ast::TensorLikeSpec{operand.get_if<Type::Tensor>()->spec}
                                    : ast::TensorLikeSpec{operand.get_if<Type::Jagged>()->spec}};
  if (op.is_len_at()) return QueryResult{static_natural(), std::move(evidence)};
  std::vector<TypeRef> lengths;
  // One natural per shape entry, so a tensor of three entries gives a tuple of three and one of
  // none an empty tuple.
  for (std::uint64_t i = 0; i < n; ++i) lengths.push_back(unlocated(static_natural()));
  return QueryResult{Type::Tuple{std::move(lengths)}, std::move(evidence)};
}

}  // namespace

ExprRef infer_shape_op(const InferCtx& ctx, const LatexNode::OverloadedShapeOp& node) {
  application_check(ctx, "a shape or dimension expression");
  ExprRef arg = raising::infer_type(ctx.env, node.arg);
  const Type& operand = recorded_type(*arg);
  // The try covers the query alone: a failure in typing the argument passes through without this
  // frame.
  QueryResult result = [&] {
    try {
      return tensor_dimension(operand, node.operator_.inner, ctx.span());
    } catch (TypingFailure& failure) {
      // Caught by reference and rethrown, so the frame is added to the very failure that travels
      // on.
      failure.error.push_item(diagnostics::TypingFrame{diagnostics::TypingFrame::CheckTensorLikeOp{
          type_ref(operand), node.operator_.inner, ctx.span()}});
      throw;
    }
  }();
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(
      Expr::OverloadedShapeOp{
          node.operator_, std::move(arg),
          with_type_and_dictionary(std::move(type),
                                   ast::make_dictionary(std::move(result.evidence)), node.ext)},
      ctx.span());
}

}  // namespace bq::typing

namespace bq::typing {

// Leaves the application check and the supertype step to its caller. A dict of either kind is
// accepted, anything else raises.
DictView infer_dict_view(TypingEnv& env, const LatexNode::DictOp& node) {
  ExprRef dict = raising::infer_type(env, node.dict);
  const Type& type = recorded_type(*dict);
  // These point into the type recorded on `dict`, so the element is copied out before `dict` is
  // moved into the view.
  const TypeRef* key = nullptr;
  const TypeRef* value = nullptr;
  if (const auto* d = type.get_if<Type::PartialDict>()) key = &d->key, value = &d->value;
  if (const auto* d = type.get_if<Type::TotalDict>()) key = &d->key, value = &d->value;
  if (key == nullptr) {
    raise_type_error({diagnostics::TypeErrorMessage::ExpectedDict{
        type_ref(type), opened_for_display(env, node.dict).shared(), node.dict->src_span}});
  }
  // The values view is the default, which the other two kinds replace.
  Type element = (*value)->inner;
  if (node.operator_.inner == ast::DictOpKind::Keys) {
    element = (*key)->inner;
  } else if (node.operator_.inner == ast::DictOpKind::Items) {
    element = Type::Tuple{{unlocated((*key)->inner), unlocated((*value)->inner)}};
  }
  return DictView{std::move(dict), Type::Stream{unlocated(std::move(element))}};
}

ExprRef infer_dict_op(const InferCtx& ctx, const LatexNode::DictOp& node) {
  static constexpr const char* kTexts[] = {"a dict-keys view", "a dict-values view",
                                           "a dict-items view"};
  // The operator's numeric value picks the text, so the order of `kTexts` must follow that of
  // `DictOpKind`.
  application_check(ctx, kTexts[static_cast<int>(node.operator_.inner)]);
  DictView view = infer_dict_view(ctx.env, node);
  SharedType type = supertype_step(ctx, SharedType(std::move(view.type)));
  return typed_node(
      Expr::DictOp{node.operator_, std::move(view.dict), with_type(std::move(type), node.ext)},
      ctx.span());
}

}  // namespace bq::typing
