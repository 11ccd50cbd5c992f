// Inference of mapping, filtering, flat-mapping and rolling.
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/instance_search.h"
#include "typing/inference/typing.h"
#include "typing/subtyping.h"

namespace bq::typing {

// The container gives the element type, the function is inferred on that element, and the functor
// found from the container and the function's two ends gives the result type and the evidence.
ExprRef infer_map(const InferCtx& ctx, const LatexNode::Map& node) {
  application_check(ctx, "a set or tensor expression");
  ExprRef arg = raising::infer_type(ctx.env, node.arg);
  const Type& container = recorded_type(*arg);
  // Stays in force when the container is no collection but fits a static natural: the function is
  // then inferred on naturals.
  TypeRef element = unlocated(static_natural());
  // For both kinds of dictionary the function is applied to the values; the key type plays no part
  // in choosing the element.
  if (const auto* t = container.get_if<Type::Tensor>())
    element = t->spec.element;
  else if (const auto* j = container.get_if<Type::Jagged>())
    element = j->spec.element;
  else if (const auto* s = container.get_if<Type::Stream>())
    element = s->element;
  else if (const auto* d = container.get_if<Type::PartialDict>())
    element = d->value;
  else if (const auto* d = container.get_if<Type::TotalDict>())
    element = d->value;
  else if (!fits(container, static_natural())) {
    // Raised before the function is looked at, so a container that cannot be mapped is reported
    // ahead of errors inside the function.
    raise_type_error({diagnostics::TypeErrorMessage::InstanceNotFound{
        "element-wise mapping", type_ref(container), ctx.span()}});
  }
  ArrowInference function = infer_arrow_type(ctx.env, ctx.args, element, node.func);
  // Takes the domain the inference gave the function, not `element`. Domain and codomain are read
  // here, before the function is moved into the node.
  FunctorResult functor =
      resolve_functor(ctx.env, container, function.domain, function.codomain, ast::SrcSpan{});
  SharedType type = supertype_step(ctx, SharedType(std::move(functor.type)));
  return typed_node(
      Expr::Map{std::move(function.function), std::move(arg),
                with_type_and_dictionary(
                    std::move(type), ast::make_dictionary(std::move(functor.evidence)), node.ext)},
      ctx.span());
}

ExprRef infer_filter(const InferCtx& ctx, const LatexNode::Filter& node) {
  application_check(ctx, "a filtered-set expression");
  // The operand comes first because the predicate's expected type is built from its elements.
  ExprRef operand = raising::infer_type(ctx.env, node.operand);
  IterationResult set =
      resolve_iteration_as_set(ctx.env, recorded_type(*operand), node.predicate->src_span);
  // The predicate is checked against an arrow from the set's element type to bool, not inferred
  // freely. The evidence is only read here, as the dictionary below takes it over.
  const TypeRef expected = unlocated(
      make_arrow_type(unlocated(extended_type_to_type(set.evidence)), unlocated(bool_type())));
  ExprRef predicate = raising::check_type(ctx.env, node.predicate, expected);
  // The result is the stream found by iterating the operand, not the operand's own type.
  SharedType type = supertype_step(ctx, SharedType(std::move(set.stream)));
  return typed_node(
      Expr::Filter{std::move(predicate), std::move(operand),
                   with_type_and_dictionary(
                       *type, ast::make_dictionary(FilterDict{std::move(set.evidence)}), node.ext)},
      ctx.span());
}

// Iterates twice as a set: over the argument for the function's input, then over the function's
// codomain for the elements of the result.
ExprRef infer_flat_map(const InferCtx& ctx, const LatexNode::FlatMap& node) {
  application_check(ctx, "a set expression");
  ExprRef arg = raising::infer_type(ctx.env, node.arg);
  SetDict outer = resolve_iteration_as_set(ctx.env, recorded_type(*arg), arg->src_span).evidence;
  ArrowInference function =
      infer_arrow_type(ctx.env, ctx.args, unlocated(extended_type_to_type(outer)), node.func);
  SetDict inner =
      resolve_iteration_as_set(ctx.env, function.codomain, function.function->src_span).evidence;
  // Only the inner element type reaches the result, so the stream is flat: a function from
  // naturals to sets of integers gives a stream of integers, not of sets.
  Type stream = Type::Stream{unlocated(extended_type_to_type(inner))};
  SharedType type = supertype_step(ctx, SharedType(std::move(stream)));
  return typed_node(Expr::FlatMap{std::move(function.function), std::move(arg),
                                  with_type_and_dictionary(std::move(type),
                                                           ast::make_dictionary(FlatMapDict{
                                                               std::move(outer), std::move(inner)}),
                                                           node.ext)},
                    ctx.span());
}

ExprRef infer_roll(const InferCtx& ctx, const LatexNode::Roll& node) {
  application_check(ctx, "a tensor expression");
  ExprRef array = raising::infer_type(ctx.env, node.array);
  const Type& type = recorded_type(*array);
  const auto* tensor = type.get_if<Type::Tensor>();
  // Other containers, jagged arrays included, end here; the axis test below needs the tensor's
  // shape.
  if (tensor == nullptr) {
    raise_type_error(type_mismatch("tensor", diagnostics::type_text(type),
                                   boxed_expression_text(ctx.env, array), array->src_span));
  }
  // Any static integer will do, so the offset may be negative. It is checked before the axis, and
  // its error therefore comes first.
  ExprRef offset = raising::check_type(
      ctx.env, node.offset, unlocated(scalar(ast::Stage::Static, ast::ScalarKind::Integer)));
  const std::uint64_t ndim = tensor->spec.shape.size();
  // Axes count from zero: with two dimensions 0 and 1 pass and 2 is refused. An absent axis skips
  // the test and stays absent in the typed node.
  if (node.axis && *node.axis >= ndim) {
    raise_type_error({diagnostics::TypeErrorMessage::InvalidAxis{*node.axis, ndim, ctx.span()}});
  }
  // Rolling keeps shape and element type, so the array's recorded type is reused. It must be read
  // before `array` is moved into the node.
  SharedType final_type = supertype_step(ctx, recorded_shared_type(*array));
  return typed_node(Expr::Roll{std::move(array), std::move(offset), node.axis,
                               with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

}  // namespace bq::typing

namespace bq::typing {

namespace {

// The typed node of the same kind as an input node.
template <class Node>
using Node2 =
    std::conditional_t<std::is_same_v<Node, LatexNode::ToStream>, Expr::ToStream, Expr::Unique>;

// ToStream and Unique: the operand iterated as a set.
template <class Node>
ExprRef infer_set_stream(const InferCtx& ctx, const Node& node, const char* text, bool unique) {
  application_check(ctx, text);
  ExprRef operand = raising::infer_type(ctx.env, node.operand);
  IterationResult set = resolve_iteration_as_set(ctx.env, recorded_type(*operand), ctx.span());
  SharedType type = supertype_step(ctx, SharedType(std::move(set.stream)));
  // The flag picks the dictionary while Node2 picks the node from the template argument, so
  // callers must keep the two in step: true goes with Unique, whose evidence is wrapped in
  // UniqueDict, and false with ToStream, which stores the iteration evidence bare.
  ast::DictionaryRef dictionary = unique ? ast::make_dictionary(UniqueDict{std::move(set.evidence)})
                                         : ast::make_dictionary(std::move(set.evidence));
  return typed_node(
      Node2<Node>{std::move(operand),
                  with_type_and_dictionary(std::move(type), std::move(dictionary), node.ext)},
      ctx.span());
}

}  // namespace

ExprRef infer_to_stream(const InferCtx& ctx, const LatexNode::ToStream& node) {
  return infer_set_stream(ctx, node, "a set expression", false);
}

ExprRef infer_unique(const InferCtx& ctx, const LatexNode::Unique& node) {
  return infer_set_stream(ctx, node, "a unique-elements expression", true);
}

}  // namespace bq::typing
