// Shared references to the expression trees and type terms that error values carry. Only
// forward declarations here, so the error headers stay light; the full definitions live in
// ast/type.h and ast/expr.h.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

namespace bq::diagnostics {

using TypedType = ast::Type<ast::TypedPhase>;
using LatexType = ast::Type<ast::LatexPhase>;
using TypedExpr = ast::AstExpr<ast::TypedPhase>;
using LatexExpr = ast::AstExpr<ast::LatexPhase>;
using PlainExpr = ast::AstExpr<ast::PlainPhase>;
using TypedPattern = ast::Pattern<ast::TypedPhase>;

// A shared, immutable tree or type. Each reference kind below is a plain (non-template) class
// deriving from this, so that argument-dependent lookup on an error value never looks into the
// ast templates, which would need their full definitions.
template <class Pointee>
class SharedTerm {
 public:
  SharedTerm() = default;
  SharedTerm(std::nullptr_t) {}                                             // NOLINT(implicit)
  SharedTerm(std::shared_ptr<const Pointee> ptr) : ptr_(std::move(ptr)) {}  // NOLINT(implicit)

  const Pointee& operator*() const { return *ptr_; }
  const Pointee* operator->() const { return ptr_.get(); }
  const Pointee* get() const { return ptr_.get(); }
  explicit operator bool() const { return ptr_ != nullptr; }
  const std::shared_ptr<const Pointee>& shared() const { return ptr_; }

 private:
  std::shared_ptr<const Pointee> ptr_;
};

struct TypeRef : SharedTerm<TypedType> {
  using SharedTerm::SharedTerm;
};
struct LocatedTypeRef : SharedTerm<ast::Located<TypedType>> {
  using SharedTerm::SharedTerm;
};
struct LocatedLatexTypeRef : SharedTerm<ast::Located<LatexType>> {
  using SharedTerm::SharedTerm;
};
struct TypedExprRef : SharedTerm<ast::Located<TypedExpr>> {
  using SharedTerm::SharedTerm;
};
struct LatexExprRef : SharedTerm<ast::Located<LatexExpr>> {
  using SharedTerm::SharedTerm;
};
struct PlainExprRef : SharedTerm<ast::Located<PlainExpr>> {
  using SharedTerm::SharedTerm;
};
struct PatternRef : SharedTerm<ast::Located<TypedPattern>> {
  using SharedTerm::SharedTerm;
};

// One dimension of an array type: absent when the dimension is not given.
using ShapeEntry = std::optional<LocatedTypeRef>;
// The entries of a dictionary literal, key and value.
using DictEntryRefs = std::vector<std::pair<TypedExprRef, TypedExprRef>>;

}  // namespace bq::diagnostics
