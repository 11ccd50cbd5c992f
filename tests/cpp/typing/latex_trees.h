// Annotated (user-built) trees and declared types for the inference and checking tests, and
// readers of typing results.
// (The bodies are compiled once, in latex_trees.cpp.)
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ast/build.h"
#include "ast/printing/display.h"
#include "typing/inference/typing.h"

namespace bq::typing::testing_latex {

using LP = ast::LatexPhase;
using L = ast::AstExpr<LP>;
using LRef = ast::ExprRef<LP>;
using LType = ast::Type<LP>;
using LTypeRef = ast::TypeRef<LP>;
using LPattern = ast::Pattern<LP>;
using LPatternRef = ast::PatternRef<LP>;

support::Symbol name(const std::string& text);
ast::SrcSpan line(std::uint64_t n);
LRef e(L node, ast::SrcSpan span = {});

LRef lit(std::int64_t v, ast::SrcSpan span = {});
LRef flt(double v, ast::SrcSpan span = {});
LRef str(const std::string& v);
// Literals as the Python layer writes them: the node and its value at the call's span.
LRef literal_at(ast::LiteralValue<LP> value, const ast::SrcSpan& span);
LRef text_at(const std::string& text, const ast::SrcSpan& span);
LRef integer_at(std::int64_t n, const ast::SrcSpan& span);
LRef var(const std::string& n, ast::SrcSpan span = {});
LRef bvar(std::uint64_t binder, std::uint64_t offset = 0);
LRef tuple(std::vector<LRef> items);
LRef list(std::vector<LRef> items, ast::SrcSpan span = {});
LRef dict(std::vector<std::pair<LRef, LRef>> entries);
LRef app(LRef f, LRef a, ast::SrcSpan span = {});

// lhs op rhs, the operator at `op_span`.
LRef compare(ast::ComparisonOp op, LRef lhs, LRef rhs, ast::SrcSpan op_span = {});
LPatternRef pvar(std::uint64_t offset, const std::string& hint = "");
LPatternRef ptuple(std::vector<LPatternRef> parts);
LRef lam(LPatternRef pattern, LRef body, std::optional<LTypeRef> hint = std::nullopt);
LRef sig(LRef body, LTypeRef type);
LRef range_to(LRef stop);
LRef range_from(LRef start, LRef stop);
LRef range_step(LRef start, LRef stop, LRef step);

// ---- declared types ----
LTypeRef lt(LType type, ast::SrcSpan span = {});
LType lscalar(ast::ScalarKind kind, ast::Stage mode = ast::Stage::Static);
LType lfloat();
LType lnatural();
LType larrow(LType a, LType b);
LType lrange(LRef bound);
LType lelement_of(LRef set);
LType ltensor(std::vector<LType> dims, LType element);
LType ltuple(std::vector<LType> items);
LType ltotal_dict(LType key, LType value);

// ---- types of declared names (typed phase) ----
TypeRef u(Type type);
Type stream_of(Type element);
// A tensor whose axes have the given index types.
Type array_of(std::vector<TypeRef> dims, Type element);

// ---- environments ----
// Declares each name as a static natural.
void declare_naturals(TypingEnv& env, std::initializer_list<const char*> names);

// ---- results ----
template <class T>
const TypingError* failure_of(const TypingResult<T>& result) {
  return std::get_if<TypingError>(&result);
}
std::string type_of(const TypingResult<ExprRef>& result);
std::string message_of(const TypingResult<ExprRef>& result);
std::vector<std::string> frames_of(const TypingError& error);

}  // namespace bq::typing::testing_latex
