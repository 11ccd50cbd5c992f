/*
 * Turns the terms held by error values into message text by calling through one process-wide table
 * of function pointers. The overloads that take a shared reference check it, unwrap it and hand
 * the inner value to the overload for that term, which looks up its printer at the moment of the
 * call. A null printer and an empty reference both end in an internal error.
 */
#include "diagnostics/term_text.h"

#include "ast/expr.h"
#include "ast/type.h"
#include "support/internal_error.h"

namespace bq::diag {
namespace {

// The table starts with null pointers, so a lookup before the first install is caught by require
// instead of calling through an unset pointer.
TermPrinters& installed() {
  static TermPrinters printers;
  return printers;
}

template <class Printer>
Printer require(Printer printer, const char* what) {
  if (printer == nullptr) {
    support::throw_internal_error(std::string("no printer of ") + what +
                                  " is installed for error messages");
  }
  return printer;
}

// The result points into the object that the reference owns, so it must not outlive the last
// owner.
template <class Ref>
const auto& inner_of(const Ref& ref, const char* what) {
  if (!ref) support::throw_internal_error(std::string("empty ") + what + " in an error value");
  return ref->inner;
}

}  // namespace

// Overwrites the whole table: a field left null in the argument also drops the printer installed
// there before.
void install_term_printers(const TermPrinters& printers) { installed() = printers; }

std::string type_text(const TypedType& type) {
  return require(installed().typed_type, "typed-phase types")(type);
}
std::string type_text(const LatexType& type) {
  return require(installed().latex_type, "annotated-phase types")(type);
}
std::string expr_text(const TypedExpr& expr) {
  return require(installed().typed_expr, "typed-phase expressions")(expr);
}
std::string expr_text(const LatexExpr& expr) {
  return require(installed().latex_expr, "annotated-phase expressions")(expr);
}
std::string expr_text(const PlainExpr& expr) {
  return require(installed().plain_expr, "plain-phase expressions")(expr);
}
std::string pattern_text(const TypedPattern& pattern) {
  return require(installed().typed_pattern, "binder patterns")(pattern);
}

std::string recorded_type_text(const TypedExpr& expr) {
  return require(installed().typed_expr_type, "the types recorded on typed nodes")(expr);
}

std::string type_text(const LocatedTypeRef& type) { return type_text(inner_of(type, "type")); }
std::string type_text(const LocatedLatexTypeRef& type) { return type_text(inner_of(type, "type")); }
std::string type_text(const TypeRef& type) {
  // A TypeRef points straight at the type, with no located wrapper and so no inner value to take;
  // hence its own check.
  if (!type) support::throw_internal_error("empty type in an error value");
  return type_text(*type);
}
std::string expr_text(const TypedExprRef& expr) { return expr_text(inner_of(expr, "expression")); }
std::string expr_text(const LatexExprRef& expr) { return expr_text(inner_of(expr, "expression")); }
std::string expr_text(const PlainExprRef& expr) { return expr_text(inner_of(expr, "expression")); }
std::string pattern_text(const PatternRef& pattern) {
  return pattern_text(inner_of(pattern, "pattern"));
}

std::string recorded_type_text(const TypedExprRef& expr) {
  return recorded_type_text(inner_of(expr, "expression"));
}

}  // namespace bq::diag
