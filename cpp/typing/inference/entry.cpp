// The entry points: each runs a core on a stack that fits the tree's depth and appends its
// own frame when the core fails.
#include "ast/deep_recursion.h"
#include "support/fast_roads.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/cores.h"
#include "typing/inference/typing.h"
#include "typing/inference/typing_env.h"
#include "typing/subtyping.h"

namespace bq::typing {

namespace raising {

ExprRef infer_type(TypingEnv& env, const LatexExprRef& expr) {
  // The try block sits inside the guarded callable, so a failure gets its frame before it leaves
  // run_guarded. Only TypingFailure is caught; any other exception passes through without a frame.
  return ast::run_guarded([&]() -> ExprRef {
    try {
      return infer_type_impl(env, expr, PendingArgs{});
    } catch (TypingFailure& failure) {
      push_infer_frame(failure, env, expr, PendingArgs{});
      push_infer_frame(failure, env, expr, PendingArgs{});
      throw;
    }
  });
}

// For an expression in function position: `args` holds the types of the arguments still waiting to
// be applied, and the frame records them next to the expression.
ExprRef infer_type_with_arguments(TypingEnv& env, const LatexExprRef& expr,
                                  const PendingArgs& args) {
  return ast::run_guarded([&]() -> ExprRef {
    try {
      return infer_type_impl(env, expr, args);
    } catch (TypingFailure& failure) {
      push_infer_frame(failure, env, expr, args);
      throw;
    }
  });
}

ExprRef check_type(TypingEnv& env, const LatexExprRef& expr, const TypeRef& expected) {
  return ast::run_guarded([&]() -> ExprRef {
    try {
      return check_type_impl(env, expr, expected);
    } catch (TypingFailure& failure) {
      // The frame is pushed while the binders around `expr` are still open in `env`, which the
      // display of its bound variables relies on.
      push_check_frame(failure, env, expr, expected);
      throw;
    }
  });
}

// A failure shows the static integer scalar as the expected type in its Check frame, since this is
// an ordinary check_type call.
ExprRef check_static_int(TypingEnv& env, const LatexExprRef& expr) {
  return raising::check_type(env, expr,
                             unlocated(scalar(ast::Stage::Static, ast::ScalarKind::Integer)));
}

// Wraps the expression in ToStream and infers the wrapped node, so the inference rule for ToStream
// decides what can become a stream. The wrapper takes the span of `expr`, which keeps messages on
// the user's own text.
ExprRef infer_stream_expression(TypingEnv& env, const LatexExprRef& expr) {
  const LatexExprRef as_stream =
      ast::located_expr<ast::LatexPhase>(ast::LatexExpr::ToStream{expr, {}}, expr->src_span);
  ExprRef typed = strip_redundant_to_stream(raising::infer_type(env, as_stream));
  const Type& type = recorded_type(*typed);
  // Tested on the stripped node, since that is the one returned. A mismatch raised here lies
  // outside infer_type's handler and so leaves with an empty call stack.
  if (!type.is<Type::Stream>()) {
    raise_type_error(type_mismatch("Stream", diagnostics::type_text(type),
                                   boxed_expression_text(env, typed), expr->src_span));
  }
  return typed;
}

TypeRef convert_type(TypingEnv& env, const LatexTypeRef& declared) {
  return ast::run_guarded([&]() -> TypeRef {
    try {
      return convert_type_impl(env, declared);
    } catch (TypingFailure& failure) {
      push_convert_type_frame(failure.error, declared);
      throw;
    }
  });
}

// An absent declaration is a valid result, not a failure: nullopt comes back and no frame is
// involved.
std::optional<TypeRef> convert_optional_type(const std::optional<LatexTypeRef>& declared,
                                             TypingEnv& env) {
  if (!declared) return std::nullopt;
  return raising::convert_type(env, *declared);
}

}  // namespace raising

// The functions from here on wrap their raising twins and hand failures back as a TypingResult.
// Code inside the checker calls the twins directly, so that a failure can unwind through the
// frames of each level.
TypingResult<ExprRef> infer_type(TypingEnv& env, const LatexExprRef& expr) {
  return catching([&] { return raising::infer_type(env, expr); });
}
TypingResult<ExprRef> infer_type_with_arguments(TypingEnv& env, const LatexExprRef& expr,
                                                const PendingArgs& args) {
  return catching([&] { return raising::infer_type_with_arguments(env, expr, args); });
}
TypingResult<ExprRef> check_type(TypingEnv& env, const LatexExprRef& expr,
                                 const TypeRef& expected) {
  return catching([&] { return raising::check_type(env, expr, expected); });
}
// An attempt that may consume `expr`. On nullopt the caller has to look at `expr`: if it still
// holds its tree, the attempt was declined and ordinary checking can use it; if it was released,
// typing had begun and was given up. The failure itself is dropped, so its message has to come
// from checking another copy of the expression.
std::optional<ExprRef> check_type_taking(TypingEnv& env, LatexExprRef& expr,
                                         const TypeRef& expected) {
  // Taking the tree apart is only possible when nobody else can see it, hence the use count of
  // exactly 1. The null test has to come before the count is read.
  if (env.shared_nodes != nullptr || !env.open_binder_scopes.empty() || expr.get() == nullptr ||
      expr.shared().use_count() != 1 || !support::fast_road(support::FastRoad::kTakenChains))
    return std::nullopt;
  // Lives outside the callable because run_guarded may call that a second time; a local flag would
  // start as false again and the half-taken tree would be typed once more.
  bool entered = false;
  try {
    return ast::run_guarded([&]() -> std::optional<ExprRef> {
      // Run again on a deeper stack once the ordinary one ran out: the tree may be in pieces.
      if (entered) {
        std::move(expr).release();
        return std::nullopt;
      }
      entered = true;
      return check_type_taking_impl(env, expr, expected);
    });
  } catch (TypingFailure&) {
    std::move(expr).release();
    return std::nullopt;
  }
}
TypingResult<ExprRef> check_static_int(TypingEnv& env, const LatexExprRef& expr) {
  return catching([&] { return raising::check_static_int(env, expr); });
}
TypingResult<ExprRef> infer_stream_expression(TypingEnv& env, const LatexExprRef& expr) {
  return catching([&] { return raising::infer_stream_expression(env, expr); });
}
TypingResult<TypeRef> convert_type(TypingEnv& env, const LatexTypeRef& declared) {
  return catching([&] { return raising::convert_type(env, declared); });
}
TypingResult<std::optional<TypeRef>> convert_optional_type(std::optional<LatexTypeRef> declared,
                                                           TypingEnv& env) {
  return catching([&] { return raising::convert_optional_type(declared, env); });
}

// ---- shared steps ----

bool fits(const Type& actual, const Type& expected) {
  return accepts(compare_types(actual, expected));
}

// Makes a new cell for the type. The SharedType overload below keeps the caller's cell instead,
// which suits a type that several nodes record.
ast::TypedExt with_type(Type type, const ast::LaTeXMetadata& inner) {
  return ast::TypedExt{ast::WithType{ast::Rc<Type>(std::move(type)), inner}};
}
ast::TypedExt with_type(SharedType type, const ast::LaTeXMetadata& inner) {
  return ast::TypedExt{ast::WithType{std::move(type), inner}};
}
ast::TypedExt with_type_and_dictionary(Type type, ast::DictionaryRef dictionary,
                                       const ast::LaTeXMetadata& inner) {
  return ast::TypedExt{
      ast::WithTypeAndDictionary{ast::Rc<Type>(std::move(type)), std::move(dictionary), inner}};
}
ast::TypedExt with_type_and_dictionary(SharedType type, ast::DictionaryRef dictionary,
                                       const ast::LaTeXMetadata& inner) {
  return ast::TypedExt{ast::WithTypeAndDictionary{std::move(type), std::move(dictionary), inner}};
}
ExprRef typed_node(Expr node, const ast::SrcSpan& span) {
  return ast::located_expr<Phase>(std::move(node), span);
}

// Matches pending arguments against arrows one by one and puts each argument's type in place of
// the declared domain. With `A -> B -> C` and arguments `a`, `b` that fit `A` and `B`, the result
// is `a -> b -> C`. The counts must agree: an arrow left without an argument raises
// CouldNotInferFunction, an argument left without an arrow raises ExpectedFunction.
Type infer_supertype(const PendingArgs& args, const Type& type, const ast::SrcSpan& loc) {
  ast::RecursionStep step;
  try {
    if (const auto* arrow = type.get_if<Type::Arrow>()) {
      if (args.empty()) {
        raise_type_error({diagnostics::TypeErrorMessage::CouldNotInferFunction{
            located_type_ref(arrow->domain), located_type_ref(arrow->codomain)}});
      }
      const SharedType& argument = args.front();
      // The argument is the actual type and the domain the expected one; swapping them would
      // accept arguments wider than the function takes.
      if (!fits(*argument, arrow->domain->inner)) {
        raise_type_error(type_mismatch(diagnostics::type_text(arrow->domain->inner),
                                       diagnostics::type_text(*argument), std::nullopt, loc));
      }
      Type codomain = infer_supertype(args.rest(), arrow->codomain->inner, loc);
      return make_arrow_type(unlocated(*argument), unlocated(std::move(codomain)));
    }
    if (args.empty()) return type;
    raise_type_error({diagnostics::TypeErrorMessage::ExpectedFunction{expression_of_type_text(type),
                                                                      args.to_refs(), loc}});
  } catch (TypingFailure& failure) {
    // Each level adds its own frame with the arguments it had left. If `b` is refused in the
    // example above, the first frame shows `B -> C` with `b`, the next `A -> B -> C` with `a` and
    // `b`.
    failure.error.push_item(diagnostics::TypingFrame{
        diagnostics::TypingFrame::InferSupertype{type_ref(type), args.to_refs(), loc}});
    throw;
  }
}

// Puts `domain` in front of the pending arguments and infers `expr` as a function applied to it. A
// failure inside the inference gets an Infer frame from the inner handler and then an InferArrow
// frame from the outer one; a result that is no arrow gets only the latter.
ArrowInference infer_arrow_type(TypingEnv& env, const PendingArgs& args, const TypeRef& domain,
                                const LatexExprRef& expr) {
  const PendingArgs extended = args.push(SharedType(domain->inner));
  try {
    ExprRef function = [&] {
      try {
        return infer_type_impl(env, expr, extended);
      } catch (TypingFailure& failure) {
        push_infer_frame(failure, env, expr, extended);
        throw;
      }
    }();
    const Type& type = recorded_type(*function);
    if (const auto* arrow = type.get_if<Type::Arrow>()) {
      // The domain returned is the one recorded on the typed function, which callers should use
      // rather than assume it equals the `domain` they passed.
      return ArrowInference{arrow->domain->inner, arrow->codomain->inner, function};
    }
    raise_type_error({diagnostics::TypeErrorMessage::ExpectedFunction{
        expression_of_type_text(type), extended.to_refs(), expr->src_span}});
  } catch (TypingFailure& failure) {
    push_infer_arrow_frame(failure, env, expr, domain);
    throw;
  }
}

}  // namespace bq::typing
