// The texts of types, expressions and patterns inside error messages. The printers belong to
// the printing layer, which sits above this one; it installs them here when the module is
// loaded. Asking for a text before any printer is installed is a broken invariant
// (InternalError naming the missing printer), never a made-up text.
#pragma once

#include <string>

#include "diagnostics/term_refs.h"

namespace bq::diag {

struct TermPrinters {
  std::string (*typed_type)(const TypedType&) = nullptr;
  std::string (*latex_type)(const LatexType&) = nullptr;
  std::string (*typed_expr)(const TypedExpr&) = nullptr;
  std::string (*latex_expr)(const LatexExpr&) = nullptr;
  std::string (*plain_expr)(const PlainExpr&) = nullptr;
  std::string (*typed_pattern)(const TypedPattern&) = nullptr;
  // The type that typing recorded on a typed node.
  std::string (*typed_expr_type)(const TypedExpr&) = nullptr;
};

// Replaces the installed printers (each call with the interpreter lock held, or at load).
void install_term_printers(const TermPrinters& printers);

// Each through a fresh printing environment; spans of located values are not shown.
std::string type_text(const TypedType& type);
std::string type_text(const LatexType& type);
std::string expr_text(const TypedExpr& expr);
std::string expr_text(const LatexExpr& expr);
std::string expr_text(const PlainExpr& expr);
std::string pattern_text(const TypedPattern& pattern);
std::string recorded_type_text(const TypedExpr& expr);

// The same through shared references to located values (the inner value is printed).
std::string type_text(const LocatedTypeRef& type);
std::string type_text(const LocatedLatexTypeRef& type);
std::string type_text(const TypeRef& type);
std::string expr_text(const TypedExprRef& expr);
std::string expr_text(const LatexExprRef& expr);
std::string expr_text(const PlainExprRef& expr);
std::string pattern_text(const PatternRef& pattern);
std::string recorded_type_text(const TypedExprRef& expr);

}  // namespace bq::diag
