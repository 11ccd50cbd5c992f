// The type terms the checker works on (types over typed expressions), their constructors and
// the small predicates every typing rule shares. Types are immutable and shared: a rule that
// "rewrites" a type builds new nodes and shares the untouched subtrees.
#pragma once

#include <optional>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"

namespace bq::typing {

using Phase = ast::TypedPhase;
using Type = ast::Type<Phase>;
using LocatedType = ast::Located<Type>;
using TypeRef = ast::TypeRef<Phase>;  // a shared located type
using Expr = ast::AstExpr<Phase>;
using LocatedExpr = ast::Located<Expr>;
using ExprRef = ast::ExprRef<Phase>;  // a shared located typed expression
using DimSpec = ast::DimSpec<Phase>;  // one shape entry: InferredFromData or Specified
using Shape = std::vector<DimSpec>;
using TensorSpec = ast::TensorSpec<Phase>;
using JaggedSpec = ast::JaggedSpec<Phase>;

// A located type without a span.
TypeRef unlocated(Type type);
// The same type under another span (shares the node's children).
TypeRef relocated(const TypeRef& type, ast::SrcSpan span);

Type bool_type();
Type bottom_type();
Type scalar(ast::Stage mode, ast::ScalarKind kind);
Type static_natural();
Type static_binary();

// Constructors of the compound types: arguments in field order, spans kept as given.
Type make_arrow_type(TypeRef domain, TypeRef codomain);
Type make_comparison_type(TypeRef lhs, TypeRef rhs);
Type make_partial_dict_type(TypeRef key, TypeRef value);
Type make_total_dict_type(TypeRef key, TypeRef value);
TensorSpec make_tensor_spec(Shape shape, TypeRef element);
// The type of the naturals below a dimension expression, located at the expression's span.
TypeRef make_range_nat_type(ExprRef dimension);

// The type recorded on a typed node.
const Type& recorded_type(const LocatedExpr& expr);
// The element type of the stream recorded on the set of an ElementOf. The typed phase builds
// ElementOf only over stream-typed sets; anything else is an internal error naming both.
const TypeRef& element_of_set_element(const ExprRef& set);

// The expression without its outer ToStream wrappers that read a stream as a stream (they
// change nothing); any other node, and everything below the first one kept, is shared as is.
ExprRef strip_redundant_to_stream(ExprRef expr);

// Whether a value of the type may involve decision variables (spans and shapes ignored).
bool type_is_dynamic(const Type& type);

// Whether the literal string type has no variants (the empty literal type).
bool is_empty_literal(const Type& type);

}  // namespace bq::typing
