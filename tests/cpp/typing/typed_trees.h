// Hand-built typed trees and types for the typing tests: every expression node records the
// type given to it, operator nodes their evidence.
// (The bodies are compiled once, in typed_trees.cpp.)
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

support::Symbol sym(const std::string& text);
ast::SrcSpan at(std::uint64_t line);

// ---- types ----
TypeRef t(Type type, ast::SrcSpan span = {});
Type sc(ScalarKind kind, Stage mode = Stage::Static);
Type binary();
Type natural();
Type integer();
Type real();
Type dyn(ScalarKind kind);
Type boolean();
Type string();
Type never();
Type slice();
Type literal(std::initializer_list<const char*> names);
Type label(const std::string& name, ast::SrcSpan span = {});
Type stream(Type element);
Type arrow(Type from, Type to);
Type cmp(Type lhs, Type rhs);
Type tuple_type(std::vector<Type> items);
Type total_dict(Type key, Type value);
Type partial_dict(Type key, Type value);
DimSpec any_dim();
DimSpec dim(Type index);
Type tensor(std::vector<DimSpec> shape, Type element);
Type jagged(std::vector<DimSpec> shape, Type element);

// ---- typed expressions ----
ast::WithType with(Type type);
ExprRef node(Expr e, ast::SrcSpan span = {});

ExprRef fv(const std::string& name, Type type, ast::SrcSpan span = {});
ExprRef nat_var(const std::string& name, ast::SrcSpan span = {});
ExprRef int_lit(std::int64_t v, ast::SrcSpan span = {});
ExprRef float_lit(double v);
ExprRef bin(BinaryNumericOp op, ExprRef a, ExprRef b, Type type = natural());
ExprRef neg(ExprRef a, Type type = integer());
// The stream of the naturals below an operand (evidence FromNatural).
ExprRef naturals_below(ExprRef operand);
// A stream operand passed through ToStream unchanged (evidence Stream).
ExprRef as_stream(ExprRef operand);
ExprRef labels(const std::string& name);

Type range_nat(ExprRef bound);
Type range_of(const std::string& var);
Type element_of(ExprRef set);

std::string text(const Type& type);
std::string text(const std::optional<Type>& type);

}  // namespace bq::typing::testing
