// Inference of signatures, lambdas and applications: the kinds that drive the pending
// argument types and finish their node themselves.
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"
#include "typing/phase_mapping.h"

namespace bq::typing {

// Types signatures, lambdas and applications by handing the types of arguments not yet consumed
// down to the expression they apply to. An application infers its argument, pushes that type and
// infers its left side under the longer list; a lambda takes the front entry for its parameter and
// infers its body under the rest. A signature checks its body against the declared type, but
// carries on with the type recorded on the body, passed through infer_supertype when arguments are
// pending or it is an arrow.
ExprRef infer_sig(const InferCtx& ctx, const LatexNode::Sig& node) {
  const TypeRef declared = raising::convert_type(ctx.env, node.sig);
  ExprRef body = raising::check_type(ctx.env, node.body, declared);
  SharedType type = recorded_shared_type(*body);
  if (!ctx.args.empty() || type->is<Type::Arrow>()) {
    type = SharedType(infer_supertype(ctx.args, *type, ctx.span()));
    // The body is rebuilt with the new type so that it and the Sig around it record the same one.
    body = typed_node(replace_node_type(body->inner, *type), body->src_span);
  }
  return typed_node(Expr::Sig{std::move(body), declared, with_type(std::move(type), node.ext)},
                    ctx.span());
}

// The result is the whole arrow even when arguments are pending; infer_app takes the codomain out.
// The domain comes from the hint or, failing that, from the front pending argument, so a lambda
// with neither raises.
ExprRef infer_lam(const InferCtx& ctx, const LatexNode::Lam& node) {
  PendingArgs rest = ctx.args;
  std::optional<TypeRef> domain;
  if (node.type_hint) {
    domain = raising::convert_type(ctx.env, *node.type_hint);
    if (!ctx.args.empty()) {
      const SharedType& argument = ctx.args.front();
      if (!fits(*argument, (*domain)->inner)) {
        raise_type_error(type_mismatch(diagnostics::type_text((*domain)->inner),
                                       diagnostics::type_text(*argument), std::nullopt,
                                       ctx.span()));
      }
      // The front argument belongs to this parameter; left in, it would be applied again to the
      // body.
      rest = ctx.args.rest();
    }
  } else {
    if (ctx.args.empty()) {
      raise_type_error({diagnostics::TypeErrorMessage::CouldNotInferType{
          opened_for_display(ctx.env, ctx.expr).shared(), nullptr, ctx.span()}});
    }
    domain = unlocated(*ctx.args.front());
    rest = ctx.args.rest();
  }
  TypedBinder binder = infer_binder_body(ctx.env, node.pattern, node.body, *domain, rest);
  Type type = make_arrow_type(*domain, unlocated(recorded_type(*binder.body)));
  return typed_node(Expr::Lam{std::move(binder.pattern), *domain, std::move(binder.body),
                              with_type_and_dictionary(
                                  std::move(type),
                                  ast::make_dictionary(std::move(binder.destructuring)), node.ext)},
                    ctx.span());
}

ExprRef infer_app(const InferCtx& ctx, const LatexNode::App& node) {
  ExprRef argument = raising::infer_type(ctx.env, node.rhs);
  const SharedType argument_type = recorded_shared_type(*argument);
  // For (f a) b the outer call pushes b and the inner one a, so f sees a in front, then b. A
  // lambda x over a lambda y thus binds x to a and y to b.
  const PendingArgs extended = ctx.args.push(argument_type);
  ExprRef function = raising::infer_type_with_arguments(ctx.env, node.lhs, extended);
  const Type& function_type = recorded_type(*function);
  const auto* arrow = function_type.get_if<Type::Arrow>();
  if (arrow == nullptr) {
    raise_type_error({diagnostics::TypeErrorMessage::ExpectedFunction{
        expression_of_type_text(function_type), extended.to_refs(), ctx.span()}});
  }
  // A hinted lambda has made this test already, but the left side may be another expression whose
  // domain has not been compared with the argument.
  if (!fits(*argument_type, arrow->domain->inner)) {
    raise_type_error(type_mismatch(diagnostics::type_text(arrow->domain->inner),
                                   diagnostics::type_text(*argument_type),
                                   boxed_expression_text(ctx.env, argument), ctx.span()));
  }
  // No supertype step follows: the function was inferred under the remaining arguments too, so its
  // codomain already reflects them.
  Type type = arrow->codomain->inner;
  return typed_node(
      Expr::App{std::move(function), std::move(argument), with_type(std::move(type), node.ext)},
      ctx.span());
}

}  // namespace bq::typing
