// Node constructors (LaTeX and typed phases) and the type accessors of typed nodes. A LaTeX
// constructor gives the node the empty metadata; a typed one takes its annotation. The
// caller wraps the result with the span of the user's call (located_expr).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ast/expr.h"

namespace bq::ast::build {

using LRef = ExprRef<LatexPhase>;
using TRef = ExprRef<TypedPhase>;

LatexExpr overloaded_shape_op(Located<ShapeOp> op, LRef arg);
LatexExpr overloaded_unary_numeric(Located<UnaryNumericOp> op, LRef arg);
LatexExpr overloaded_unary_logical(Located<UnaryLogicalOp> op, LRef arg);
LatexExpr overloaded_binary_logical(Located<BinaryLogicalOp> op, LRef lhs, LRef rhs);
LatexExpr overloaded_binary_numeric(Located<BinaryNumericOp> op, LRef lhs, LRef rhs);
LatexExpr overloaded_numeric_fold(Located<OverloadedFoldOp> op, LRef operand);
LatexExpr fold_tensor_like(Located<OverloadedFoldOp> op, LRef arg,
                           std::optional<std::vector<Located<std::uint64_t>>> axis);
LatexExpr app(LRef lhs, LRef rhs);
LatexExpr lam(PatternRef<LatexPhase> pattern, std::optional<TypeRef<LatexPhase>> type_hint,
              LRef body);
LatexExpr map(LRef func, LRef arg);
LatexExpr flat_map(LRef func, LRef arg);
LatexExpr filter(LRef predicate, LRef operand);
LatexExpr roll(LRef array, LRef offset, std::optional<std::uint64_t> axis);
LatexExpr rows(LRef array);
LatexExpr indices(LRef array);
LatexExpr enumerate(LRef operand);
LatexExpr nd_enumerate(LRef operand);
LatexExpr to_stream(LRef operand);
LatexExpr unique(LRef operand);
LatexExpr subscript(LRef body, Located<SubscriptItems<LatexPhase>> subscripts);
LatexExpr dict_op(Located<DictOpKind> op, LRef dict);
LatexExpr range(RangeSpec<LatexPhase> spec);
LatexExpr slice(Located<SliceSpec<LatexPhase>> spec);
LatexExpr gen_array(LRef func, std::vector<LRef> shape);
LatexExpr gen_dict(LRef key_set, LRef func);

TypedExpr overloaded_unary_numeric(Located<UnaryNumericOp> op, TRef arg, WithTypeAndDictionary ext);
TypedExpr overloaded_binary_logical(Located<BinaryLogicalOp> op, TRef lhs, TRef rhs,
                                    WithTypeAndDictionary ext);
TypedExpr overloaded_binary_numeric(Located<BinaryNumericOp> op, TRef lhs, TRef rhs,
                                    WithTypeAndDictionary ext);
TypedExpr lam(PatternRef<TypedPhase> pattern, std::optional<TypeRef<TypedPhase>> type_hint,
              TRef body, WithTypeAndDictionary ext);
TypedExpr dict_op(Located<DictOpKind> op, TRef dict, WithType ext);
TypedExpr overloaded_shape_op(Located<ShapeOp> op, TRef arg, WithTypeAndDictionary ext);
TypedExpr to_stream(TRef operand, WithTypeAndDictionary ext);

// A typed free variable of the given type, without a span: what a lambda parameter or an
// index variable stands for when a body is opened.
TRef located_free_variable(support::Symbol name, Type<TypedPhase> type, LaTeXMetadata inner);

}  // namespace bq::ast::build

namespace bq::ast {

// The type held in a typed node's annotation, whatever its variant; borrows from the node.
const Type<TypedPhase>& typed_expr_type(const TypedExpr& expr);
const Type<TypedPhase>& typed_node_type(const Located<TypedExpr>& expr);

}  // namespace bq::ast
