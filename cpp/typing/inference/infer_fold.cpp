// Inference of the folds `sum`, `prod`, `min` and `max`: over anything iterated as a set, and
// over the elements or some axes of an array. Both first find the monoid of the elements (a
// unit for the operator and the type of the combined value; an element that is itself an
// array is reduced whole, so its monoid is its own elements'); each failing rule adds its
// frame, so a failure inside nested arrays shows every level, innermost first.
#include <algorithm>
#include <set>

#include "ast/deep_recursion.h"
#include "ast/dictionary.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/instance_search.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

using ast::OverloadedFoldOp;
using ast::ScalarKind;
using Frame = diagnostics::TypingFrame;
using Message = diagnostics::TypeErrorMessage;
using Axes = std::vector<ast::Located<std::uint64_t>>;

// The type of the combined value, which can differ from the element's own, and evidence nested as
// the element is: a tensor of tensors of scalars gives `TensorLike` around `TensorLike` around
// `Scalar`.
struct MonoidOutcome {
  Type type;
  MonoidDict evidence;
};

std::string fold_notation(OverloadedFoldOp op) { return ast::fold_op_notation(op).text; }

// Being `[[noreturn]]`, this can close a function that returns a value, as it does at the end of
// `monoid_case`.
[[noreturn]] void fold_not_found(std::string kind, const Type& type, const ast::SrcSpan& loc) {
  raise_type_error({Message::InstanceNotFound{std::move(kind), type_ref(type), loc}});
}

// Declared ahead because the rules are mutually recursive: `check_monoid` calls `monoid_case`,
// which calls `array_monoid` for arrays, which comes back here for their elements.
MonoidOutcome check_monoid(const Type& element, OverloadedFoldOp op, const ast::SrcSpan& loc);

// Array elements combine as their own elements do. The least or largest of arrays whose
// elements are arrays again has no monoid.
MonoidOutcome array_monoid(const Type& array, const TypeRef& element, TensorLikeSpec spec,
                           OverloadedFoldOp op, const ast::SrcSpan& loc) {
  // The elements are settled first, so a failure further inside is raised before the restriction
  // on min and max below is looked at.
  MonoidOutcome inner = check_monoid(element->inner, op, loc);
  // The evidence tells the depth: `Scalar` means the elements are scalars or bounded naturals,
  // `TensorLike` that they are arrays. A tensor of tensors of scalars therefore passes for sum and
  // prod but is refused for min and max.
  const bool scalar_elements = std::holds_alternative<MonoidDict::Scalar>(inner.evidence.node);
  if (!scalar_elements && (op == OverloadedFoldOp::Min || op == OverloadedFoldOp::Max))
    fold_not_found(fold_notation(op) + " of non-scalar elements", array, loc);
  // The spec in the evidence describes the array with combined elements: for the sum of a tensor
  // of binaries, the same shape over naturals. `inner.type` is copied here because the return
  // below moves it out.
  TypeRef carrier = ast::located_type<Phase>(inner.type, element->src_span);
  std::visit([&](auto& s) { s.element = std::move(carrier); }, spec.node);
  // The type handed up is that of the innermost combined value, not an array type, since each
  // nested array is reduced whole.
  return {std::move(inner.type),
          MonoidDict::TensorLike{std::move(spec), ast::Rc<MonoidDict>(std::move(inner.evidence))}};
}

MonoidOutcome monoid_case(const Type& element, OverloadedFoldOp op, const ast::SrcSpan& loc) {
  if (const auto* s = element.get_if<Type::Scalar>()) {
    // Adding zeros and ones leaves their range (1 + 1 = 2), so a sum of binaries is a natural of
    // the same mode. The other operators keep the binary type.
    if (s->kind == ScalarKind::Binary && op == OverloadedFoldOp::Sum)
      return {scalar(s->mode, ScalarKind::Natural), MonoidDict::Scalar{}};
    return {element, MonoidDict::Scalar{}};
  }
  // With N = 5, the values 3 and 4 add up to 7 and multiply to 12, both past the bound, while
  // their min 3 and max 4 remain below 5 and keep the bounded type.
  if (element.is<Type::RangeNat>()) {
    // The sum or product of naturals below N is not below N; the least or largest one is.
    if (op == OverloadedFoldOp::Sum || op == OverloadedFoldOp::Prod)
      return {static_natural(), MonoidDict::Scalar{}};
    return {element, MonoidDict::Scalar{}};
  }
  if (const auto* t = element.get_if<Type::Tensor>())
    return array_monoid(element, t->spec.element, TensorLikeSpec{t->spec}, op, loc);
  if (const auto* j = element.get_if<Type::Jagged>())
    return array_monoid(element, j->spec.element, TensorLikeSpec{j->spec}, op, loc);
  // Every other element type ends here, for instance a tuple or a literal string.
  fold_not_found("additive or multiplicative unit", element, loc);
}

// For a tensor of tensors of tuples, the tuple's frame is pushed first, then the inner tensor's,
// then the outer one's. The bare `throw` passes on the same exception object, so the frames gather
// in one error.
MonoidOutcome check_monoid(const Type& element, OverloadedFoldOp op, const ast::SrcSpan& loc) {
  ast::RecursionStep step;
  try {
    return monoid_case(element, op, loc);
  } catch (TypingFailure& failure) {
    failure.error.push_item(Frame{Frame::CheckMonoid{type_ref(element), op, loc}});
    throw;
  }
}

struct NumericFoldOutcome {
  Type type;
  NumericFoldDict evidence;
};

NumericFoldOutcome check_numeric_fold(const TypingEnv& env, const Type& set, OverloadedFoldOp op,
                                      const ast::SrcSpan& loc) {
  try {
    IterationResult iteration = resolve_iteration_as_set(env, set, loc);
    // The element type is derived from the iteration evidence, so this must run before that
    // evidence is moved into the result. Lying in the same `try`, it gets the fold's frame above
    // the monoid's own frames.
    MonoidOutcome monoid = check_monoid(extended_type_to_type(iteration.evidence), op, loc);
    return {std::move(monoid.type),
            NumericFoldDict{std::move(iteration.evidence), std::move(monoid.evidence)}};
  } catch (TypingFailure& failure) {
    failure.error.push_item(Frame{Frame::CheckNumericFold{op, type_ref(set), loc}});
    throw;
  }
}

struct TensorFoldOutcome {
  Type type;
  TensorFoldDict evidence;
};

// The axes in ascending order, each once and each below the tensor's rank.
std::vector<std::uint64_t> validated_axes(const Axes& axes, std::uint64_t ndim) {
  // An ordered set serves both purposes: it detects repeats and yields the axes sorted, so axes 2,
  // 0 come back as 0, 2. The caller's binary search depends on that order.
  std::set<std::uint64_t> seen;
  for (const auto& axis : axes) {
    // Raised at the second occurrence, with that axis's own span.
    if (seen.contains(axis.inner))
      raise_type_error({Message::DuplicateAxis{axis.inner, axis.src_span}});
    if (axis.inner >= ndim)
      raise_type_error({Message::InvalidAxis{axis.inner, ndim, axis.src_span}});
    seen.insert(axis.inner);
  }
  return {seen.begin(), seen.end()};
}

TensorFoldOutcome tensor_fold_case(const Type& body, const std::optional<Axes>& axes,
                                   OverloadedFoldOp op, const ast::SrcSpan& loc) {
  const auto* tensor = body.get_if<Type::Tensor>();
  // Without an axis list the whole array is folded, which tensors and jagged arrays both allow;
  // with one, only a tensor is accepted.
  if (!axes) {
    const auto* jagged = body.get_if<Type::Jagged>();
    if (tensor == nullptr && jagged == nullptr) fold_not_found(fold_notation(op), body, loc);
    const TypeRef& element = tensor ? tensor->spec.element : jagged->spec.element;
    MonoidOutcome monoid = check_monoid(element->inner, op, loc);
    TensorLikeSpec spec = tensor ? TensorLikeSpec{tensor->spec} : TensorLikeSpec{jagged->spec};
    return {std::move(monoid.type),
            TensorFoldDict::Full{FullTensorFoldDict{std::move(monoid.evidence), std::move(spec)}}};
  }
  if (tensor == nullptr) fold_not_found(fold_notation(op) + " along an axis", body, loc);
  // The monoid is sought before the axes are validated, so when both the elements and an axis are
  // unsuitable, the elements are reported.
  MonoidOutcome monoid = check_monoid(tensor->spec.element->inner, op, loc);
  const Shape& shape = tensor->spec.shape;
  std::vector<std::uint64_t> folded = validated_axes(*axes, shape.size());
  Shape remaining;
  // Keeps the unfolded axes in their original order: shape (a, b, c) folded along 0 and 2 leaves
  // (b). An empty axis list removes nothing and leaves the shape as it was.
  for (std::uint64_t i = 0; i < shape.size(); ++i) {
    if (!std::binary_search(folded.begin(), folded.end(), i)) remaining.push_back(shape[i]);
  }
  // Naming every axis gives the same type and `Full` evidence as naming none, so the result is the
  // combined value itself and not a tensor without axes.
  if (remaining.empty()) {
    return {std::move(monoid.type), TensorFoldDict::Full{FullTensorFoldDict{
                                        std::move(monoid.evidence), TensorLikeSpec{tensor->spec}}}};
  }
  Type type = Type::Tensor{make_tensor_spec(std::move(remaining), unlocated(monoid.type))};
  return {std::move(type),
          TensorFoldDict::Partial{PartialTensorFoldDict{
              std::move(monoid.evidence), std::move(folded), TensorOnlySpec{tensor->spec}}}};
}

// The frame records the axes as requested, unsorted and possibly invalid, and also covers the
// failures of `validated_axes`.
TensorFoldOutcome check_tensor_fold(const Type& body, const std::optional<Axes>& axes,
                                    OverloadedFoldOp op, const ast::SrcSpan& loc) {
  try {
    return tensor_fold_case(body, axes, op, loc);
  } catch (TypingFailure& failure) {
    failure.error.push_item(Frame{Frame::CheckTensorFold{op, type_ref(body), axes, loc}});
    throw;
  }
}

}  // namespace

// Works on a set's type alone, without an expression node, and packs the evidence into a
// dictionary.
RuleOutcome numeric_fold_rule(const TypingEnv& env, const Type& set, OverloadedFoldOp op,
                              const ast::SrcSpan& loc) {
  NumericFoldOutcome result = check_numeric_fold(env, set, op, loc);
  return {std::move(result.type), ast::make_dictionary(std::move(result.evidence))};
}

ExprRef infer_numeric_fold(const InferCtx& ctx, const LatexNode::OverloadedNumericFold& node) {
  ExprRef operand = raising::infer_type(ctx.env, node.operand);
  RuleOutcome result = numeric_fold_rule(ctx.env, recorded_type(*operand), node.operator_.inner,
                                         node.operator_.src_span);
  // Only the type is moved out here; `result.evidence` stays intact for the node below. Pending
  // arguments are dealt with in this step, as the fold makes no `application_check`.
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(Expr::OverloadedNumericFold{node.operator_, std::move(operand),
                                                with_type_and_dictionary(
                                                    *type, std::move(result.evidence), node.ext)},
                    ctx.span());
}

ExprRef infer_fold_tensor_like(const InferCtx& ctx, const LatexNode::FoldTensorLike& node) {
  ExprRef arg = raising::infer_type(ctx.env, node.arg);
  // Failures of the fold are located at the whole expression, unlike `infer_numeric_fold`, which
  // points at the operator; axis errors keep the span of the axis.
  TensorFoldOutcome result =
      check_tensor_fold(recorded_type(*arg), node.axis, node.operator_.inner, ctx.span());
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(
      Expr::FoldTensorLike{node.operator_, std::move(arg), node.axis,
                           with_type_and_dictionary(
                               *type, ast::make_dictionary(std::move(result.evidence)), node.ext)},
      ctx.span());
}

}  // namespace bq::typing
