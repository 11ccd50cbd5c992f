// Shared references to the expression trees and type terms that error values carry. Only
// forward declarations here, so the error headers stay light; the full definitions live in
// ast/type.h and ast/expr.h.
#pragma once

#include <memory>

namespace bq::ast {
template <class T>
struct Located;
template <class P>
struct Type;
template <class P>
struct AstExpr;
template <class P>
struct Pattern;
struct TypedPhase;
struct LatexPhase;
struct PlainPhase;
}  // namespace bq::ast

namespace bq::diag {

using TypedType = ast::Type<ast::TypedPhase>;
using LatexType = ast::Type<ast::LatexPhase>;
using TypedExpr = ast::AstExpr<ast::TypedPhase>;
using LatexExpr = ast::AstExpr<ast::LatexPhase>;
using PlainExpr = ast::AstExpr<ast::PlainPhase>;
using TypedPattern = ast::Pattern<ast::TypedPhase>;

using TypeRef = std::shared_ptr<const TypedType>;
using LocatedTypeRef = std::shared_ptr<const ast::Located<TypedType>>;
using LocatedLatexTypeRef = std::shared_ptr<const ast::Located<LatexType>>;
using TypedExprRef = std::shared_ptr<const ast::Located<TypedExpr>>;
using LatexExprRef = std::shared_ptr<const ast::Located<LatexExpr>>;
using PlainExprRef = std::shared_ptr<const ast::Located<PlainExpr>>;
using PatternRef = std::shared_ptr<const ast::Located<TypedPattern>>;

}  // namespace bq::diag
