// The recursive cores behind the entry points, and the shared steps of the rules. Internal
// to the checker: failures are raised as TypingFailure.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ast/dictionary.h"
#include "typing/evidence/pattern_dict.h"
#include "typing/inference/failure.h"

namespace bq::typing {

// Inference of one node under the pending argument types.
ExprRef infer_type_impl(TypingEnv& env, const LatexExprRef& expr, const PendingArgs& args);
// Checking of one node against an expected type; the root records the expected type.
ExprRef check_type_impl(TypingEnv& env, const LatexExprRef& expr, const TypeRef& expected);
// check_type_impl for a tree `expr` alone holds, a chain on the left taken apart as it is typed
// (infer_left_chain_taking); nothing, `expr` as it was, when its root is no such chain.
std::optional<ExprRef> check_type_taking_impl(TypingEnv& env, LatexExprRef& expr,
                                              const TypeRef& expected);
// What check_type(expr, expected) gives for an expression that inference typed as `typed`:
// nothing, or the same failure with the same frames. Where the checking core would only infer
// the expression again and compare, the recorded types are compared instead.
void check_inferred(TypingEnv& env, const LatexExprRef& expr, const ExprRef& typed,
                    const TypeRef& expected);
// Conversion of a declared type (no frame of its own level).
TypeRef convert_type_impl(TypingEnv& env, const LatexTypeRef& declared);

// The function type an expression in function position has under the pending arguments.
Type infer_supertype(const PendingArgs& args, const Type& type, const ast::SrcSpan& loc);

// A function expression inferred as if applied to a value of `domain`.
struct ArrowInference {
  Type domain;
  Type codomain;
  ExprRef function;
};
ArrowInference infer_arrow_type(TypingEnv& env, const PendingArgs& args, const TypeRef& domain,
                                const LatexExprRef& expr);

// A typed binder: pattern, body closed over the binder again, and the pattern's evidence.
struct TypedBinder {
  ast::PatternRef<Phase> pattern;
  ExprRef body;
  PatternDict destructuring;
};
TypedBinder infer_binder_body(TypingEnv& env, const ast::PatternRef<ast::LatexPhase>& pattern,
                              const LatexExprRef& body, const TypeRef& domain,
                              const PendingArgs& args);
TypedBinder check_binder_body(TypingEnv& env, const ast::PatternRef<ast::LatexPhase>& pattern,
                              const LatexExprRef& body, const TypeRef& domain,
                              const TypeRef& expected);

// The name of the form base_N (N a random 32-bit number) that is not declared in `types`.
support::Symbol random_named_id(const TypingEnv& env, std::string base);

// Whether `actual` is accepted where `expected` is (compare_types answers Equal or Less).
bool fits(const Type& actual, const Type& expected);

// The extension records of typed nodes.
ast::TypedExt with_type(Type type, const ast::LaTeXMetadata& inner);
ast::TypedExt with_type(SharedType type, const ast::LaTeXMetadata& inner);
ast::TypedExt with_type_and_dictionary(Type type, ast::DictionaryRef dictionary,
                                       const ast::LaTeXMetadata& inner);
ast::TypedExt with_type_and_dictionary(SharedType type, ast::DictionaryRef dictionary,
                                       const ast::LaTeXMetadata& inner);
// The same records made where a node built in its cell holds them (parts of ast::node_in_cell):
// no record, a variant, is moved and destroyed on the way, which a sum of 10^5 terms, a few
// nodes a term, notices. The type cell is the caller's, copied once into the record.
struct TypeAnnotation {
  const SharedType& type;
  const ast::LaTeXMetadata& inner;
  operator ast::TypedExt() && {  // NOLINT(implicit)
    return ast::TypedExt(std::in_place_type<ast::WithType>, type, inner);
  }
  operator ast::TypedValueExt() && {  // NOLINT(implicit)
    return ast::TypedValueExt{ast::WithType{type, inner}};
  }
};
struct EvidenceAnnotation {
  const SharedType& type;
  const ast::DictionaryRef& dictionary;
  const ast::LaTeXMetadata& inner;
  operator ast::TypedExt() && {  // NOLINT(implicit)
    return ast::TypedExt(std::in_place_type<ast::WithTypeAndDictionary>, type, dictionary, inner);
  }
};
// A typed node with the input's span.
ExprRef typed_node(Expr node, const ast::SrcSpan& span);
// The same for one alternative (`Expr::Subscript{...}`), built in its cell: no node is moved
// or destroyed on the way, which a sum of 10^5 terms, a few nodes a term, notices.
template <class Alternative>
requires(!std::is_same_v<std::remove_cvref_t<Alternative>, Expr>) ExprRef
    typed_node(Alternative&& node, const ast::SrcSpan& span) {
  return ast::located_node<Phase>(std::forward<Alternative>(node), span);
}

}  // namespace bq::typing
