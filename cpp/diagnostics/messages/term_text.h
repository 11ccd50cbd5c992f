// The texts of types, expressions and patterns inside error messages, through the display
// printers of the tree layer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostics/records/held_record.h"
#include "diagnostics/records/term_refs.h"

namespace bq::diagnostics {

// Each through a fresh printing environment; spans of located values are not shown. An
// expression whose text would pass the budget of a printed text is shown cut, with "…".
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

// The whole text when shorter than `min_length` bytes, else a prefix at least that long,
// printed at a cost bounded by about that length.
std::string expr_text_prefix(const TypedExprRef& expr, std::size_t min_length);
std::string expr_text_prefix(const LatexExprRef& expr, std::size_t min_length);

std::string expr_text_prefix(const PlainExprRef& expr, std::size_t min_length);

// A value in a call-stack line (an expression, a record's representation) shows at most this
// many characters (code points), the rest elided with "…": a failure deep in a large model is
// reported in a few short lines, however large the model.
inline constexpr std::size_t kItemValueChars = 10000;
// `text` whole up to kItemValueChars characters, else its first kItemValueChars and "…"; a
// multi-byte character is never split.
std::string cut_item_value(std::string text);
// The value's text in a call-stack line, cut as above and printed only as far as it is shown,
// so that a line costs the same for a model of ten terms and of a million.
std::string item_expr_text(const TypedExprRef& expr);
std::string item_expr_text(const LatexExprRef& expr);
std::string item_expr_text(const PlainExprRef& expr);
std::string item_held_text(const HeldRef& record);

// The types in their order, each from a fresh printing environment, separated by ", ";
// nothing for an empty list and no brackets.
void write_type_list(std::string& out, const std::vector<TypeRef>& types);
std::string type_list_text(const std::vector<TypeRef>& types);

}  // namespace bq::diagnostics
