// Typing failures: the error value with its call stack of typing steps, how the cores raise
// it, and the frame pushers of the entry points. Inside the checker a failure travels as a
// TypingFailure exception, so that each step that lets it pass appends its frame in a catch
// block; the entry points hand it to callers as a TypingResult.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/records/declarations.h"
#include "diagnostics/records/term_refs.h"
#include "typing/type_terms.h"

namespace bq::typing {

using LatexExprRef = ast::ExprRef<ast::LatexPhase>;
using LatexTypeRef = ast::TypeRef<ast::LatexPhase>;
using TypingError = diagnostics::TypingError;
using SharedType = ast::Rc<Type>;

// Defined in typing_env.h; named here by reference only, so that the many users of the typed
// views do not parse the environment's persistent tables.
struct TypingEnv;
class PendingArgs;

// The value or the failure of a typing request.
template <class T>
using TypingResult = std::variant<T, TypingError>;

struct DisplayCache;

struct TypingFailure {
  TypingError error;
  // The expressions its frames show, opened once per binder context and shared between the
  // frames of a chain (each frame's expression holds the one of the frame below it).
  std::shared_ptr<DisplayCache> display_cache;
};

// A new error with an empty call stack.
TypingError wrap_type_error_with_call_stack(diagnostics::TypeErrorMessage error);
[[noreturn]] void raise_type_error(diagnostics::TypeErrorMessage error);

// A failure of a nested request, as its result gives it, becomes a raised one.
template <class T>
T value_or_raise(TypingResult<T>&& result) {
  if (auto* error = std::get_if<TypingError>(&result))
    throw TypingFailure{std::move(*error), nullptr};
  return std::move(std::get<T>(result));
}

// The result of a raising step: its value, or the failure it raised.
template <class F>
auto catching(F&& f) -> TypingResult<decltype(f())> {
  try {
    return f();
  } catch (TypingFailure& failure) {
    return std::move(failure.error);
  }
}

// The frames of the entry points. The expression frames show the expression as the user sees
// it inside the binders being typed (bound variables under their fresh names).
void push_infer_frame(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr,
                      const PendingArgs& args);
void push_check_frame(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr,
                      const TypeRef& expected);
void push_convert_type_frame(TypingError& error, const LatexTypeRef& declared);
void push_infer_arrow_frame(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr,
                            const TypeRef& domain);

// The expression with the bound variables of the open binders replaced by their fresh names
// (shared unchanged when no binder is open).
LatexExprRef opened_for_display(const TypingEnv& env, const LatexExprRef& expr);
ExprRef opened_for_display(const TypingEnv& env, const ExprRef& expr);

// The printed term of a mismatch: a typed or annotated expression, or a text, with a span.
diagnostics::MismatchedTerm boxed_expression_text(const TypingEnv& env, const ExprRef& expr);
diagnostics::MismatchedTerm element_ref_to_string(const TypingEnv& env, const LatexExprRef& expr);
diagnostics::MismatchedTerm boxed_text_with_span(std::string text, ast::SrcSpan span);

// Shared references for error fields.
diagnostics::TypeRef type_ref(const Type& type);
diagnostics::TypeRef type_ref(const SharedType& type);
diagnostics::LocatedTypeRef located_type_ref(const TypeRef& type);
std::vector<diagnostics::ShapeEntry> shape_entries(const Shape& shape);

// TypeMismatch with the given texts.
diagnostics::TypeErrorMessage type_mismatch(std::string expected, std::string actual,
                                            std::optional<diagnostics::MismatchedTerm> term,
                                            ast::SrcSpan loc);
// What a tensor literal was checked against when the expected type has no axes.
std::string zero_dim_tensor_text();
// The text "an expression of type `T`" of ExpectedFunction.
std::string expression_of_type_text(const Type& type);

}  // namespace bq::typing
