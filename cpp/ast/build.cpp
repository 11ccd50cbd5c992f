/*
 * Builds one expression node per call by moving the caller's operands into the matching node kind.
 * The LaTeX constructors fill the last field with an empty extension and the typed ones store the
 * annotation they are given, so checking operands and working out types has to be done before the
 * call. The results are bare nodes without a cell, except from `located_free_variable`, which
 * wraps its own. The two accessors at the end read back the type stored in a typed node's
 * annotation.
 */
#include "ast/build.h"

namespace bq::ast::build {

using L = LatexExpr;

LatexExpr overloaded_shape_op(Located<ShapeOp> op, LRef arg) {
  return L::OverloadedShapeOp{std::move(op), std::move(arg), {}};
}
LatexExpr overloaded_unary_numeric(Located<UnaryNumericOp> op, LRef arg) {
  return L::OverloadedUnaryNumeric{std::move(op), std::move(arg), {}};
}
LatexExpr overloaded_unary_logical(Located<UnaryLogicalOp> op, LRef arg) {
  return L::OverloadedUnaryLogical{std::move(op), std::move(arg), {}};
}
LatexExpr overloaded_binary_logical(Located<BinaryLogicalOp> op, LRef lhs, LRef rhs) {
  return L::OverloadedBinaryLogical{std::move(op), std::move(lhs), std::move(rhs), {}};
}
LatexExpr overloaded_binary_numeric(Located<BinaryNumericOp> op, LRef lhs, LRef rhs) {
  return L::OverloadedBinaryNumeric{std::move(op), std::move(lhs), std::move(rhs), {}};
}
LatexExpr overloaded_numeric_fold(Located<OverloadedFoldOp> op, LRef operand) {
  return L::OverloadedNumericFold{std::move(op), std::move(operand), {}};
}
// A missing axis list and an empty one are different values, and each is stored as given.
LatexExpr fold_tensor_like(Located<OverloadedFoldOp> op, LRef arg,
                           std::optional<std::vector<Located<std::uint64_t>>> axis) {
  return L::FoldTensorLike{std::move(op), std::move(arg), std::move(axis), {}};
}
LatexExpr app(LRef lhs, LRef rhs) { return L::App{std::move(lhs), std::move(rhs), {}}; }
// `body` is stored as it comes: names the pattern binds have to be turned into bound variables
// first, as `abstract_free_vars` does, or they remain free.
LatexExpr lam(PatternRef<LatexPhase> pattern, std::optional<TypeRef<LatexPhase>> type_hint,
              LRef body) {
  return L::Lam{std::move(pattern), std::move(type_hint), std::move(body), {}};
}
LatexExpr map(LRef func, LRef arg) { return L::Map{std::move(func), std::move(arg), {}}; }
LatexExpr flat_map(LRef func, LRef arg) { return L::FlatMap{std::move(func), std::move(arg), {}}; }
LatexExpr filter(LRef predicate, LRef operand) {
  return L::Filter{std::move(predicate), std::move(operand), {}};
}
LatexExpr roll(LRef array, LRef offset, std::optional<std::uint64_t> axis) {
  return L::Roll{std::move(array), std::move(offset), axis, {}};
}
LatexExpr rows(LRef array) { return L::Rows{std::move(array), {}}; }
LatexExpr indices(LRef array) { return L::Indices{std::move(array), {}}; }
LatexExpr enumerate(LRef operand) { return L::Enumerate{std::move(operand), {}}; }
LatexExpr nd_enumerate(LRef operand) { return L::NDEnumerate{std::move(operand), {}}; }
LatexExpr to_stream(LRef operand) { return L::ToStream{std::move(operand), {}}; }
LatexExpr unique(LRef operand) { return L::Unique{std::move(operand), {}}; }
// The item list carries a span of its own, apart from the one the caller gives the whole node.
LatexExpr subscript(LRef body, Located<SubscriptItems<LatexPhase>> subscripts) {
  return L::Subscript{std::move(body), std::move(subscripts), {}};
}
LatexExpr dict_op(Located<DictOpKind> op, LRef dict) {
  return L::DictOp{std::move(op), std::move(dict), {}};
}
LatexExpr range(RangeSpec<LatexPhase> spec) { return L::Range{std::move(spec), {}}; }
LatexExpr slice(Located<SliceSpec<LatexPhase>> spec) { return L::Slice{std::move(spec), {}}; }
// `shape` goes in with no check on its length, so an empty one is kept as empty.
LatexExpr gen_array(LRef func, std::vector<LRef> shape) {
  return L::GenArray{std::move(func), std::move(shape), {}};
}
LatexExpr gen_dict(LRef key_set, LRef func) {
  return L::GenDict{std::move(key_set), std::move(func), {}};
}

using T = TypedExpr;

// `ext` is not compared with `op` or with the type of `arg`; `typed_expr_type` later reports
// whatever type was put in here.
TypedExpr overloaded_unary_numeric(Located<UnaryNumericOp> op, TRef arg,
                                   WithTypeAndDictionary ext) {
  return T::OverloadedUnaryNumeric{std::move(op), std::move(arg), std::move(ext)};
}
TypedExpr overloaded_binary_logical(Located<BinaryLogicalOp> op, TRef lhs, TRef rhs,
                                    WithTypeAndDictionary ext) {
  return T::OverloadedBinaryLogical{std::move(op), std::move(lhs), std::move(rhs), std::move(ext)};
}
TypedExpr overloaded_binary_numeric(Located<BinaryNumericOp> op, TRef lhs, TRef rhs,
                                    WithTypeAndDictionary ext) {
  return T::OverloadedBinaryNumeric{std::move(op), std::move(lhs), std::move(rhs), std::move(ext)};
}
TypedExpr lam(PatternRef<TypedPhase> pattern, std::optional<TypeRef<TypedPhase>> type_hint,
              TRef body, WithTypeAndDictionary ext) {
  return T::Lam{std::move(pattern), std::move(type_hint), std::move(body), std::move(ext)};
}
// Unlike the other typed operators here, this node carries a type and no dictionary, hence the
// narrower `ext`.
TypedExpr dict_op(Located<DictOpKind> op, TRef dict, WithType ext) {
  return T::DictOp{std::move(op), std::move(dict), std::move(ext)};
}

TypedExpr overloaded_shape_op(Located<ShapeOp> op, TRef arg, WithTypeAndDictionary ext) {
  return T::OverloadedShapeOp{std::move(op), std::move(arg), std::move(ext)};
}
TypedExpr to_stream(TRef operand, WithTypeAndDictionary ext) {
  return T::ToStream{std::move(operand), std::move(ext)};
}
// Each call puts the type in a cell of its own, which copies of the returned reference share. Two
// calls with one name give separate nodes that still count as the same variable for
// `abstract_free_vars`, which compares names alone.
TRef located_free_variable(support::Symbol name, Type<TypedPhase> type, LaTeXMetadata inner) {
  return located_expr<TypedPhase>(
      T::FVar{name, WithType{Rc<Type<TypedPhase>>(std::move(type)), std::move(inner)}});
}

}  // namespace bq::ast::build

namespace bq::ast {

// Calling this on a temporary node may leave the reference dangling once the statement ends.
const Type<TypedPhase>& typed_expr_type(const TypedExpr& expr) {
  return typed_ext_type(expr.ext());
}

const Type<TypedPhase>& typed_node_type(const Located<TypedExpr>& expr) {
  return typed_expr_type(expr.inner);
}

}  // namespace bq::ast
