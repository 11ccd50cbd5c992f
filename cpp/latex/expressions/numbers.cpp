/*
 * Turns a double into a LaTeX number and tells whether a finished node starts with a minus sign.
 * NaN and the infinities are settled first; for the rest, the exponent of the shortest decimal
 * chooses between plain digits and a power of ten. The minus test looks at rendered nodes instead
 * of values, so it also catches compound operands such as -2x.
 */
#include "latex/expressions/numbers.h"

#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "latex/document/builders.h"
#include "support/float_text.h"

namespace bq::latex {
namespace {

// Exponents of the first digit from which a power of ten is written (as Python's repr does).
constexpr int kLargestPositionalExponent = 15;
// Both bounds are inclusive: 0.0001 has exponent -4 and stays positional, while 0.00002 has -5 and
// prints as 2 times a power of ten.
constexpr int kSmallestPositionalExponent = -4;

// ±d.ddd\cdot {10}^{e}, or ±{10}^{e} when the digits are a single 1.
LatexNode scientific(const support::ShortestDecimal& decimal) {
  LatexNode power = latex_superscript(latex_text_from_str("10"),
                                      latex_text_from_string(std::to_string(decimal.exponent)));
  const std::string sign = decimal.negative ? "-" : "";
  // A mantissa of 1 is dropped, so only its sign remains in front of the power.
  if (decimal.digits == "1") {
    if (!decimal.negative) return power;
    return latex_concat_node({latex_text_from_str("-"), std::move(power)});
  }
  std::string mantissa = sign + decimal.digits.substr(0, 1);
  // The point follows the first digit: digits 15 with exponent -7 give 1.5 and the power -7. A
  // single digit gets no point.
  if (decimal.digits.size() > 1) mantissa += "." + decimal.digits.substr(1);
  return latex_concat_node(
      {latex_text_from_string(std::move(mantissa)), latex_command("cdot"), std::move(power)});
}

}  // namespace

LatexNode render_latex_number(double value, unsigned level) {
  if (std::isnan(value)) return latex_command_with_text("mathrm", "NaN");
  if (std::isinf(value)) {
    if (value > 0) return latex_command("infty");
    return latex_parens_if(level >= 8,
                           latex_concat_node({latex_text_from_str("-"), latex_command("infty")}));
  }
  const support::ShortestDecimal decimal = support::shortest_decimal(value);
  // Zero is excluded, so it is written positionally whatever exponent its decimal form carries.
  const bool power_of_ten = value != 0 && (decimal.exponent > kLargestPositionalExponent ||
                                           decimal.exponent < kSmallestPositionalExponent);
  LatexNode number =
      power_of_ten ? scientific(decimal) : latex_text_from_string(support::plain_float_text(value));
  // signbit is also true for negative zero, which a comparison with 0 would miss.
  return latex_parens_if(level >= 8 && (power_of_ten || std::signbit(value)), std::move(number));
}

// Descends to the leftmost child in a loop, through groups and concatenations only. A node of
// another kind, such as a command or a fraction, counts as not starting with a minus.
bool latex_leads_with_minus(const LatexNode& node) {
  const LatexNode* first = &node;
  while (true) {
    if (const auto* text = std::get_if<LatexNode::Text>(&first->node))
      return text->text.starts_with('-');
    if (const auto* raw = std::get_if<LatexNode::Raw>(&first->node))
      return raw->text.starts_with('-');
    if (const auto* group = std::get_if<LatexNode::Group>(&first->node)) {
      first = &*group->node;
      continue;
    }
    const auto* concat = std::get_if<LatexNode::Concat>(&first->node);
    if (concat == nullptr) return false;
    const LatexNode* next = nullptr;
    for (const LatexRef& child : concat->nodes) {
      const auto* empty = std::get_if<LatexNode::Concat>(&child->node);
      // An empty concatenation prints nothing, so the search moves on to the next sibling.
      if (empty == nullptr || !empty->nodes.empty()) {
        next = &*child;
        break;
      }
    }
    if (next == nullptr) return false;
    first = next;
  }
}

}  // namespace bq::latex
