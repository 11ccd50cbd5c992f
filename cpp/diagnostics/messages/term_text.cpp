/*
 * Turns the types, expressions and patterns held by error values into message text. The overloads
 * for shared references check that the reference is set, then pass the inner value to the
 * overloads that call the display printers. Expressions in call-stack lines take a second path:
 * the printer is asked for a prefix of limited size, which is then trimmed to whole characters. An
 * empty reference to a term is an internal error on both paths, so a caller with an optional term
 * must test it first.
 */
#include "diagnostics/messages/term_text.h"

#include "ast/build.h"
#include "ast/expr.h"
#include "ast/printing/display.h"
#include "ast/type.h"
#include "support/internal_error.h"

namespace bq::diagnostics {
namespace {

// Returns a reference into the shared value, valid only while something keeps that value alive;
// the callers use it within a single expression.
template <class Ref>
const auto& inner_of(const Ref& ref, const char* what) {
  if (!ref) support::throw_internal_error(std::string("empty ") + what + " in an error value");
  return ref->inner;
}

}  // namespace

std::string type_text(const TypedType& type) { return ast::display_type(type); }
std::string type_text(const LatexType& type) { return ast::display_type(type); }
std::string expr_text(const TypedExpr& expr) { return ast::display_expr_in_message(expr); }
std::string expr_text(const LatexExpr& expr) { return ast::display_expr_in_message(expr); }
std::string expr_text(const PlainExpr& expr) { return ast::display_expr_in_message(expr); }
std::string pattern_text(const TypedPattern& pattern) { return ast::display_pattern(pattern); }

std::string recorded_type_text(const TypedExpr& expr) {
  return ast::display_type(ast::typed_expr_type(expr));
}

std::string type_text(const LocatedTypeRef& type) { return type_text(inner_of(type, "type")); }
std::string type_text(const LocatedLatexTypeRef& type) { return type_text(inner_of(type, "type")); }
// A TypeRef points straight at the type, with no located wrapper and no inner member, so it makes
// its own check instead of using inner_of.
std::string type_text(const TypeRef& type) {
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

std::string expr_text_prefix(const TypedExprRef& expr, std::size_t min_length) {
  return ast::display_expr_prefix(inner_of(expr, "expression"), min_length);
}
std::string expr_text_prefix(const LatexExprRef& expr, std::size_t min_length) {
  return ast::display_expr_prefix(inner_of(expr, "expression"), min_length);
}

std::string expr_text_prefix(const PlainExprRef& expr, std::size_t min_length) {
  return ast::display_expr_prefix(inner_of(expr, "expression"), min_length);
}

namespace {
// Printing stops once the text surely holds more characters than are shown (a character takes
// at most 4 bytes).
constexpr std::size_t kItemValueBytes = 4 * (kItemValueChars + 1);

template <class Ref>
std::string item_expr_prefix(const Ref& expr) {
  // The prefix limit is 4 * 10001 = 40004 bytes. Even if each character took 4 bytes, that holds
  // 10001 characters, one more than is shown, so the cut can still tell that something was left
  // out.
  return cut_item_value(expr_text_prefix(expr, kItemValueBytes));
}
}  // namespace

std::string cut_item_value(std::string text) {
  // A character takes at least one byte, so a text of at most 10000 bytes cannot exceed the
  // character limit and needs no scan.
  if (text.size() <= kItemValueChars) return text;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For "é", 0xC3
    // masks to 0xC0 and starts a character, while 0xA9 masks to 0x80 and does not.
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // The count is compared before it is raised, so the test succeeds at the first byte of
    // character 10001. A text of exactly 10000 characters never gets there and stays whole, even
    // when it has more bytes.
    if (starts_char && chars++ == kItemValueChars) {
      text.replace(i, std::string::npos, "…");
      break;
    }
  }
  return text;
}

std::string item_expr_text(const TypedExprRef& expr) { return item_expr_prefix(expr); }
std::string item_expr_text(const LatexExprRef& expr) { return item_expr_prefix(expr); }
std::string item_expr_text(const PlainExprRef& expr) { return item_expr_prefix(expr); }

std::string item_held_text(const HeldRef& record) {
  std::string text;
  {
    // held_text takes no length, so the limit is set for the printing done while this scope object
    // lives. The inner block ends it before the text is cut.
    const ast::DisplayPrefixScope prefix(kItemValueBytes);
    text = held_text(record);
  }
  return cut_item_value(std::move(text));
}

// Appends to what the string already holds and does not clear it.
void write_type_list(std::string& out, const std::vector<TypeRef>& types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i != 0) out += ", ";
    out += type_text(types[i]);
  }
}

std::string type_list_text(const std::vector<TypeRef>& types) {
  std::string out;
  write_type_list(out, types);
  return out;
}

}  // namespace bq::diagnostics
