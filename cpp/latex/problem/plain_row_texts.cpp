/*
 * Renders constraint rows, reusing a text template for rows that share a shape. Each eligible row
 * is first reduced in `shape_` to a key, its literals and its hole values; `learn` and `fill` read
 * that state, so it must describe the current row before either runs. At best, the first row of a
 * shape only creates its entry, the second produces a cut, the third confirms it, and the fourth
 * is filled in without rendering. Every doubt along the way leads back to render_constraint_latex,
 * so a failed template costs time and not a different text.
 */
#include "latex/problem/plain_row_texts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "egraph/tree/to_bq_expr.h"
#include "latex/document/builders.h"
#include "latex/expressions/avoided_names.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/expressions/plain_term.h"
#include "latex/expressions/term_texts.h"
#include "latex/problem/constraint_latex.h"
#include "support/fast_roads.h"
#include "support/float_text.h"
#include "support/interrupt.h"
#include "support/text_budget.h"

namespace bq::latex {
namespace {

using RowTypedNode = ast::AstExpr<ast::TypedPhase>;
using RowShape = PlainRowTexts::Shape;
using RowConverted = egraph::LatexBQExpr;

// Each tag must fit in the low eight bits that `tagged` reserves for it.
enum RowTag : std::uint64_t {
  kRowSense = 1,
  kRowName,
  kRowElement,
  kRowBinary,
  kRowUnary,
  kRowIntegerHole,
  kRowFloatHole,
  kRowInteger,
  kRowFloat,
  kRowRightSide,
};

// The value sits above the low eight bits: an element with two subscripts gives 2 << 8 | 3 = 515.
// Values must stay below 2^56 or their top bits are lost.
std::uint64_t tagged(RowTag tag, std::uint64_t value) { return value << 8 | tag; }

// Sentinels are ten digits long, so none stands inside another's text.
constexpr std::size_t kMostHoles = 512;
// With 512 holes the largest sentinel is 7000000000 + 511 * 1000003 = 7511001533, still ten digits
// and exact in a double. Raising the hole limit or the step must keep both properties.
constexpr double kFirstSentinel = 7e9;
constexpr double kSentinelStep = 1000003;

double sentinel(std::size_t hole) {
  return kFirstSentinel + kSentinelStep * static_cast<double>(hole);
}

// A literal the renderer writes as its digits wherever it stands: not negative, no power of ten
// (render_latex_number).
bool hole_value(double d) { return !std::signbit(d) && (d == 0 || (d >= 1e-4 && d < 1e15)); }

// A hole adds only its tag to the key, so rows with 3 and 17 in the same place share a shape.
// Other literals add their exact bits, so -3 and -4 make two shapes, as do literals past the hole
// limit.
void add_literal(RowShape& shape, double value, bool integer, std::uint64_t exact) {
  if (hole_value(value) && shape.holes.size() < kMostHoles) {
    shape.key.push_back(integer ? kRowIntegerHole : kRowFloatHole);
    // The hole's index is the size of `holes` before the value is appended, so these two pushes
    // cannot be swapped.
    shape.literals.push_back({value, static_cast<int>(shape.holes.size())});
    shape.holes.push_back(value);
    return;
  }
  shape.key.push_back(integer ? kRowInteger : kRowFloat);
  // For an integer this is the 64-bit value, not its double, so large integers that round to the
  // same double still get different keys.
  shape.key.push_back(exact);
  shape.literals.push_back({value, -1});
}

// The key and literals of a plain side (latex_plain_side holds), in the conversion's order:
// operands left to right, an element's name before its indices.
bool side_shape(const RowTypedNode& node, RowShape& shape) {
  using V = ast::LiteralValue<ast::TypedPhase>;
  if (const auto* lit = node.get_if<RowTypedNode::Literal>()) {
    if (const auto* i = lit->literal.inner.get_if<V::Integer>()) {
      const std::int64_t v = i->value.inner;
      add_literal(shape, static_cast<double>(v), true, static_cast<std::uint64_t>(v));
      return true;
    }
    if (const auto* f = lit->literal.inner.get_if<V::Float>()) {
      const double d = f->value.inner;
      add_literal(shape, d, false, std::bit_cast<std::uint64_t>(d));
      return true;
    }
    // Other literal kinds have no shape. The key may be half built at this point, which is
    // harmless because the caller renders in full and clears it for the next row.
    return false;
  }
  if (const auto* name = node.get_if<RowTypedNode::FVar>()) {
    shape.key.push_back(tagged(kRowName, name->name.index()));
    return true;
  }
  if (const auto* sub = node.get_if<RowTypedNode::Subscript>()) {
    // The subscript count comes before the parts, which keeps x[i, j] and x[i][j] apart without
    // closing marks in the key.
    shape.key.push_back(tagged(kRowElement, sub->subscripts.inner.size()));
    if (!side_shape(sub->body->inner, shape)) return false;
    for (const ast::ExprRef<ast::TypedPhase>& index : sub->subscripts.inner)
      if (!side_shape(index->inner, shape)) return false;
    return true;
  }
  if (const auto* bin = node.get_if<RowTypedNode::OverloadedBinaryNumeric>()) {
    shape.key.push_back(tagged(kRowBinary, static_cast<std::uint64_t>(bin->operator_.inner)));
    return side_shape(bin->lhs->inner, shape) && side_shape(bin->rhs->inner, shape);
  }
  if (const auto* neg = node.get_if<RowTypedNode::OverloadedUnaryNumeric>()) {
    shape.key.push_back(tagged(kRowUnary, static_cast<std::uint64_t>(neg->operator_.inner)));
    return side_shape(neg->arg->inner, shape);
  }
  return false;
}

// Sets the holes of a converted side to their sentinels, its scalars met in the typed walk's
// order holding the typed literals' values; false for anything else.
bool set_sentinels(RowConverted& expr, const std::vector<PlainRowTexts::Literal>& literals,
                   std::size_t& next) {
  if (auto* scalar = std::get_if<RowConverted::Scalar>(&expr.node)) {
    // A scalar that is surplus or has another value means that the conversion added, folded or
    // reordered literals, so sentinels could land in the wrong holes.
    if (next >= literals.size() || scalar->value.value() != literals[next].value) return false;
    if (literals[next].hole >= 0)
      scalar->value =
          egraph::F64WithFinF64Ops(sentinel(static_cast<std::size_t>(literals[next].hole)));
    // Literals without a hole advance the position too, since they occupy a place in the same
    // list.
    ++next;
    return true;
  }
  if (std::holds_alternative<RowConverted::FVar>(expr.node)) return true;
  if (auto* sub = std::get_if<RowConverted::Subscript>(&expr.node)) {
    // Base before subscripts, matching the order in which `side_shape` recorded the literals.
    if (!set_sentinels(*sub->base, literals, next)) return false;
    for (RowConverted& index : sub->subscripts)
      if (!set_sentinels(index, literals, next)) return false;
    return true;
  }
  if (auto* bin = std::get_if<RowConverted::Bin>(&expr.node))
    return set_sentinels(*bin->lhs, literals, next) && set_sentinels(*bin->rhs, literals, next);
  if (auto* call = std::get_if<RowConverted::Call>(&expr.node)) {
    for (RowConverted& arg : call->args)
      if (!set_sentinels(arg, literals, next)) return false;
    return true;
  }
  return false;
}

// Gives back, when it ends, what the conversions of a probe charged against the text's budget.
class ProbeCharges {
 public:
  ProbeCharges() : left_(support::text_budget_left()) {}
  // Running in the destructor, the refund also covers early returns and exceptions.
  ~ProbeCharges() { support::refund_text(left_ - support::text_budget_left()); }
  // A copy would refund the same charges a second time.
  ProbeCharges(const ProbeCharges&) = delete;
  ProbeCharges& operator=(const ProbeCharges&) = delete;

 private:
  std::uint64_t left_;
};

// The text of the comparison with its holes' sentinels, as render_constraint_latex lays a
// comparison of two plain sides out.
std::optional<std::string> sentinel_text(const model::SimpleComparison& comparison,
                                         const RowShape& shape,
                                         const egraph::LatexConversionEnv& env) {
  const ProbeCharges probe;
  std::string text;
  // Runs on across both sides, because `shape.literals` lists the left side's literals and then
  // the right side's.
  std::size_t next = 0;
  for (const typing::ExprRef* side : {&comparison.left(), &comparison.right()}) {
    const egraph::LatexConversionEnv own = env_avoiding_free_names(env, (*side)->inner);
    RowConverted converted = egraph::fresh_expression_to_bq_expr_4((*side)->inner, own);
    if (!set_sentinels(converted, shape.literals, next)) return std::nullopt;
    append_math_mode_text(text, render_latex_expr(converted, own, 0));
    if (side == &comparison.left())
      append_math_mode_text(text, latex_constraint_sense_sign(comparison.sense.inner));
  }
  // Literals left over mean that the conversion dropped some, so the probe cannot be matched to
  // the holes.
  if (next != shape.literals.size()) return std::nullopt;
  return text;
}

}  // namespace

std::variant<std::string, ast::LatexNode> PlainRowTexts::render(
    const model::Constraint& constraint, const egraph::LatexConversionEnv& env) {
  const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node);
  if (simple == nullptr ||
      !std::holds_alternative<model::ComparisonShape::Scalar>(simple->shape.node) ||
      support::general_road_only() || !latex_plain_side(simple->left()->inner) ||
      !latex_plain_side(simple->right()->inner))
    return render_constraint_latex(constraint, env);
  // Clearing keeps the vectors' capacity, so later rows can build their shapes without fresh
  // allocations.
  shape_.key.clear();
  shape_.literals.clear();
  shape_.holes.clear();
  // For x[i, 2] <= 5 the key becomes the sense, element with 2 subscripts, x, i, integer hole,
  // right side, integer hole, and the hole values are {2, 5}.
  shape_.key.push_back(tagged(kRowSense, static_cast<std::uint64_t>(simple->sense.inner)));
  if (!side_shape(simple->left()->inner, shape_)) return render_constraint_latex(constraint, env);
  shape_.key.push_back(kRowRightSide);
  if (!side_shape(simple->right()->inner, shape_)) return render_constraint_latex(constraint, env);
  auto found = entries_.find(shape_.key);
  if (found == entries_.end()) {
    // Once the map is full, new shapes are rendered without being recorded, while known shapes go
    // on being learned and filled.
    if (entries_.size() < kMostShapes) entries_.try_emplace(shape_.key);
    return render_constraint_latex(constraint, env);
  }
  Entry& entry = found->second;
  if (entry.ready) {
    support::poll_interrupt();
    support::count_fast_road(support::FastRoad::kLatexPlainTerms);
    // Charges what a full rendering of this shape was measured to cost, so the budget runs down
    // alike on both roads.
    support::charge_text(entry.cut.charge);
    return fill(entry.cut);
  }
  if (entry.tries >= kTries) return render_constraint_latex(constraint, env);
  return learn(entry, *simple, constraint, env);
}

// Returns the fully rendered node on every path, so learning affects later rows only.
ast::LatexNode PlainRowTexts::learn(Entry& entry, const model::SimpleComparison& comparison,
                                    const model::Constraint& constraint,
                                    const egraph::LatexConversionEnv& env) {
  const std::uint64_t left = support::text_budget_left();
  ast::LatexNode node = render_constraint_latex(constraint, env);
  // Taken before the probe, so it covers this rendering alone.
  const std::uint64_t charge = left - support::text_budget_left();
  const std::string text = math_mode_text(node);
  // An earlier row's cut is tried with this row's hole values; only agreement in both charge and
  // text makes it ready.
  if (entry.cut_taken) {
    if (charge == entry.cut.charge && fill(entry.cut) == text) {
      entry.ready = true;
      return node;
    }
    // After a mismatch the same call goes on to cut anew from this row, so one call can use up two
    // tries. That is why the limit is compared with >=.
    entry.cut_taken = false;
    if (++entry.tries >= kTries) return node;
  }
  std::optional<std::string> probe = sentinel_text(comparison, shape_, env);
  if (!probe) {
    // Sets the count to its limit at once, since another row of this shape would repeat the
    // disagreement.
    entry.tries = kTries;  // a shape the walks do not agree on
    return node;
  }
  std::vector<std::string> sentinels;
  sentinels.reserve(shape_.holes.size());
  for (std::size_t hole = 0; hole < shape_.holes.size(); ++hole)
    sentinels.push_back(support::plain_float_text(sentinel(hole)));
  Cut cut;
  cut.charge = charge;
  if (cut_at_only_places(*probe, sentinels.data(), sentinels.size(), cut) != CutOutcome::Cut) {
    ++entry.tries;
    return node;
  }
  // Put back into the cut, this row's own values must reproduce its real text, or the sentinels
  // were laid out differently from the actual literals.
  if (fill(cut) != text) {
    ++entry.tries;
    return node;
  }
  entry.cut = std::move(cut);
  entry.cut_taken = true;
  return node;
}

namespace {

// The renderer's digits of a hole's value (plain_float_text). A whole number below 10^15 is
// its own shortest decimal (doubles there lie at most 1/8 apart, and any other decimal of as
// few digits is at least 1 away), written without a fraction: its integer's digits.
void append_hole_digits(std::string& out, double value) {
  // Holes are never negative, so below 10^15 the cast fits and the buffer has ample room: 17.0 is
  // written as 17, while 17.5 takes the general road below.
  if (std::floor(value) == value && value < 1e15) {
    char digits[24];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
    if (error == std::errc()) {
      out.append(digits, end);
      return;
    }
  }
  out += support::plain_float_text(value);
}

}  // namespace

// Needs one more piece than there are holes. `cut.holes` maps places in the text to hole indices:
// pieces a, b, c with holes {1, 0} and values {2, 5} give a5b2c.
std::string PlainRowTexts::fill(const Cut& cut) const {
  std::string out = cut.pieces.front();
  for (std::size_t k = 0; k < cut.holes.size(); ++k) {
    append_hole_digits(out, shape_.holes[cut.holes[k]]);
    out += cut.pieces[k + 1];
  }
  return out;
}

}  // namespace bq::latex
