// The entry points of type inference and checking. Every component that needs the type of an
// expression goes through them: they run the cores (inference, checking, conversion) and, when
// a core fails, append the frame of their own step to the failure's call stack. They accept
// trees of any depth, and return with the environment holding exactly its former entries.
#pragma once

#include <optional>

#include "ast/dictionary.h"

#include "typing/inference/failure.h"

namespace bq::typing {

// Appends Infer with the (empty) argument list, then Infer without arguments, on failure.
TypingResult<ExprRef> infer_type(TypingEnv& env, const LatexExprRef& expr);
// Appends Infer with the given arguments (head first) on failure.
TypingResult<ExprRef> infer_type_with_arguments(TypingEnv& env, const LatexExprRef& expr,
                                                const PendingArgs& args);
// The typed expression records `expected`; appends Check on failure.
TypingResult<ExprRef> check_type(TypingEnv& env, const LatexExprRef& expr, const TypeRef& expected);
// check_type for an expression whose tree the caller gives up, `expr` its only holder, typed
// outside any other typing call: a chain of numeric nodes on the left (`e = e + t` in a loop) is
// taken apart as it is typed, so that the tree and its typed form are not held whole at once.
// Nothing when it was not typed so: `expr` is then as it was, or null when the tree was taken
// apart and did not type (its pieces give no failure to show): the caller types the tree again,
// read afresh, to have the failure check_type gives.
std::optional<ExprRef> check_type_taking(TypingEnv& env, LatexExprRef& expr,
                                         const TypeRef& expected);
// check_type against the static int scalar without a span.
TypingResult<ExprRef> check_static_int(TypingEnv& env, const LatexExprRef& expr);
// A declared type with its embedded expressions typed; appends ConvertType on failure.
TypingResult<TypeRef> convert_type(TypingEnv& env, const LatexTypeRef& declared);
TypingResult<std::optional<TypeRef>> convert_optional_type(std::optional<LatexTypeRef> declared,
                                                           TypingEnv& env);

// The expression as a stream: typed inside a ToStream node, which is dropped again when the
// expression already is a stream. A type that is not a stream is a TypeMismatch with no frame.
TypingResult<ExprRef> infer_stream_expression(TypingEnv& env, const LatexExprRef& expr);

// A binder typed apart from a body: its pattern typed against the element type of its domain
// and its variables opened in `env` as the innermost binder, so that what is typed next refers
// to them as bound variables of index 0. An EnvRestore taken before the call closes it again;
// on failure nothing is opened.
struct OpenedPattern {
  ast::PatternRef<Phase> pattern;
  ast::DictionaryRef destructuring;  // a PatternDict
};
TypingResult<OpenedPattern> open_pattern_binder(TypingEnv& env,
                                                const ast::PatternRef<ast::LatexPhase>& pattern,
                                                const TypeRef& element);

// The same steps raising TypingFailure, for the cores and the rules that recurse through them.
namespace raising {
ExprRef infer_type(TypingEnv& env, const LatexExprRef& expr);
ExprRef infer_type_with_arguments(TypingEnv& env, const LatexExprRef& expr,
                                  const PendingArgs& args);
ExprRef check_type(TypingEnv& env, const LatexExprRef& expr, const TypeRef& expected);
ExprRef check_static_int(TypingEnv& env, const LatexExprRef& expr);
ExprRef infer_stream_expression(TypingEnv& env, const LatexExprRef& expr);
TypeRef convert_type(TypingEnv& env, const LatexTypeRef& declared);
std::optional<TypeRef> convert_optional_type(const std::optional<LatexTypeRef>& declared,
                                             TypingEnv& env);
}  // namespace raising

}  // namespace bq::typing
