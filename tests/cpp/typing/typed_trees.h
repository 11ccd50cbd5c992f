// Hand-built typed trees and types for the typing tests: every expression node records the
// type given to it, operator nodes their evidence.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ast/build.h"
#include "ast/dictionary.h"
#include "ast/printing/display.h"
#include "ast/stream_dict.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/type_terms.h"

namespace bq::typing::testing {

using ast::BinaryNumericOp;
using ast::ScalarKind;
using ast::Stage;

// Expression chains far deeper than the ordinary stack holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kManyLevels =
    15000;  // the sanitizer's frames are large and its large stack small
#else
inline constexpr int kManyLevels = 100000;
#endif

inline support::Symbol sym(const std::string& text) { return support::Symbol::intern(text); }
inline ast::SrcSpan at(std::uint64_t line) {
  return ast::SrcSpan::real("model.py", ast::SrcLoc{line, 0}, ast::SrcLoc{line, 4});
}

// ---- types ----
inline TypeRef t(Type type, ast::SrcSpan span = {}) {
  return ast::located_type<Phase>(std::move(type), std::move(span));
}
inline Type sc(ScalarKind kind, Stage mode = Stage::Static) { return scalar(mode, kind); }
inline Type binary() { return sc(ScalarKind::Binary); }
inline Type natural() { return sc(ScalarKind::Natural); }
inline Type integer() { return sc(ScalarKind::Integer); }
inline Type real() { return sc(ScalarKind::Float); }
inline Type dyn(ScalarKind kind) { return sc(kind, Stage::Dynamic); }
inline Type boolean() { return Type::Bool{}; }
inline Type string() { return Type::String{}; }
inline Type never() { return Type::Bottom{}; }
inline Type slice() { return Type::Slice{}; }
inline Type literal(std::initializer_list<const char*> names) {
  ast::Variants variants;
  for (const char* name : names) variants.insert(sym(name));
  return Type::LiteralString{ast::located(std::move(variants))};
}
inline Type label(const std::string& name, ast::SrcSpan span = {}) {
  return Type::CategoryLabel{ast::located(sym(name), std::move(span))};
}
inline Type stream(Type element) { return Type::Stream{t(std::move(element))}; }
inline Type arrow(Type from, Type to) {
  return make_arrow_type(t(std::move(from)), t(std::move(to)));
}
inline Type cmp(Type lhs, Type rhs) {
  return make_comparison_type(t(std::move(lhs)), t(std::move(rhs)));
}
inline Type tuple(std::vector<Type> items) {
  std::vector<TypeRef> refs;
  for (Type& item : items) refs.push_back(t(std::move(item)));
  return Type::Tuple{std::move(refs)};
}
inline Type total_dict(Type key, Type value) {
  return make_total_dict_type(t(std::move(key)), t(std::move(value)));
}
inline Type partial_dict(Type key, Type value) {
  return make_partial_dict_type(t(std::move(key)), t(std::move(value)));
}
inline DimSpec any_dim() { return DimSpec::inferred_from_data(); }
inline DimSpec dim(Type index) { return DimSpec::of(t(std::move(index))); }
inline Type tensor(std::vector<DimSpec> shape, Type element) {
  return Type::Tensor{TensorSpec{std::move(shape), t(std::move(element))}};
}
inline Type jagged(std::vector<DimSpec> shape, Type element) {
  return Type::Jagged{JaggedSpec{std::move(shape), t(std::move(element))}};
}

// ---- typed expressions ----
inline ast::WithType with(Type type) { return ast::WithType{ast::Rc<Type>(std::move(type)), {}}; }
inline ExprRef node(Expr e, ast::SrcSpan span = {}) {
  return ast::located_expr<Phase>(std::move(e), std::move(span));
}

inline ExprRef fv(const std::string& name, Type type, ast::SrcSpan span = {}) {
  return node(Expr::FVar{sym(name), with(std::move(type))}, std::move(span));
}
inline ExprRef nat_var(const std::string& name, ast::SrcSpan span = {}) {
  return fv(name, natural(), std::move(span));
}
inline ExprRef int_lit(std::int64_t v, ast::SrcSpan span = {}) {
  const Type type = v < 0 ? integer() : v < 2 ? binary() : natural();
  ast::LiteralValue<Phase> value = ast::LiteralValue<Phase>::Integer{ast::located(v), with(type)};
  return node(Expr::Literal{ast::located(std::move(value)), with(type)}, std::move(span));
}
inline ExprRef float_lit(double v) {
  ast::LiteralValue<Phase> value = ast::LiteralValue<Phase>::Float{ast::located(v), with(real())};
  return node(Expr::Literal{ast::located(std::move(value)), with(real())});
}
inline ExprRef bin(BinaryNumericOp op, ExprRef a, ExprRef b, Type type = natural()) {
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(std::move(type)),
      ast::make_dictionary(BinaryNumericDict{BinaryNumericDict::Scalar{}}),
      {}};
  return node(ast::build::overloaded_binary_numeric(ast::located(op), std::move(a), std::move(b),
                                                    std::move(ext)));
}
inline ExprRef neg(ExprRef a, Type type = integer()) {
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(std::move(type)),
      ast::make_dictionary(UnaryNumericDict{UnaryNumericDict::Scalar{ScalarKind::Integer}}),
      {}};
  return node(ast::build::overloaded_unary_numeric(ast::located(ast::UnaryNumericOp::Neg),
                                                   std::move(a), std::move(ext)));
}
// The stream of the naturals below an operand (evidence FromNatural).
inline ExprRef naturals_below(ExprRef operand) {
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(stream(natural())),
      ast::make_dictionary(ast::ToStreamDict(ast::ToStreamDict::FromNatural{})),
      {}};
  return node(ast::build::to_stream(std::move(operand), std::move(ext)));
}
// A stream operand passed through ToStream unchanged (evidence Stream).
inline ExprRef as_stream(ExprRef operand) {
  const Type type = recorded_type(*operand);
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(type),
      ast::make_dictionary(ast::ToStreamDict(ast::ToStreamDict::Stream{ast::Rc<Type>(type)})),
      {}};
  return node(ast::build::to_stream(std::move(operand), std::move(ext)));
}
inline ExprRef labels(const std::string& name) {
  return node(Expr::IterCategoryLabels{sym(name), with(stream(label(name)))});
}

inline Type range_nat(ExprRef bound) { return Type::RangeNat{std::move(bound)}; }
inline Type range_of(const std::string& var) { return range_nat(nat_var(var)); }
inline Type element_of(ExprRef set) { return Type::ElementOf{std::move(set)}; }

inline std::string text(const Type& type) { return ast::display_type(type); }
inline std::string text(const std::optional<Type>& type) {
  return type ? ast::display_type(*type) : "none";
}

}  // namespace bq::typing::testing
