/*
 * Turns an untyped comparison into a SimpleComparison: its types are inferred, a broadcast shape
 * is read from the evidence that typing recorded, and the operator gives the sense. A step that
 * fails returns its ModelError and the later steps do not run. SingleComparisonMemo shortens the
 * last two steps for rows with the same evidence and operator: it looks among the results it kept
 * and derives afresh on a miss.
 */
#include "model/single_comparison.h"

#include <string>

#include "ast/debug/debug_forms.h"
#include "ast/dictionary.h"
#include "ast/printing/display.h"
#include "diagnostics/records/model_error.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "typing/inference/comparison.h"

namespace bq::model {

using ME = diagnostics::ModelErrorMessage;

namespace {

// A side both hold (a row typed again from the same cells shares its typed sides,
// same_row_typings.h) equals itself without a walk: a model's sides hold no NaN literal, the one
// value equal to nothing (refused where numbers enter a model).
bool same_side(const typing::ExprRef& a, const typing::ExprRef& b) {
  // With the fast road off, or for two different cells, the trees are compared by value, the span
  // of the root left out.
  return (a.same_cell(b) && support::fast_road(support::FastRoad::kRepeatedRows)) ||
         a->inner == b->inner;
}

}  // namespace

bool same_comparison(const SimpleComparison& a, const SimpleComparison& b) {
  // The sense goes first because a difference there settles the answer without reading a side.
  // Neither `shape` nor `typed_like` is compared.
  return a.sense.inner == b.sense.inner && same_side(a.left(), b.left()) &&
         same_side(a.right(), b.right());
}

std::optional<diagnostics::ModelError> check_constraint_is_comparison(
    const typing::LatexExprRef& expression) {
  if (expression->inner.is<ast::LatexExpr::OverloadedComparison>()) return std::nullopt;
  // The expression is put into text only here, past the early return, so a constraint that is a
  // comparison does not pay for it.
  return diagnostics::ModelError::wrap(
      ME{ME::ConstraintMustBeComparison{ast::display_expr_in_message(expression->inner)}});
}

std::expected<typing::ExprRef, diagnostics::ModelError> typed_comparison_node(
    typing::TypingEnv& env, const typing::LatexExprRef& comparison) {
  auto typed = typing::infer_type(env, comparison);
  if (auto* error = std::get_if<typing::TypingError>(&typed)) {
    return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
  }
  return std::move(std::get<typing::ExprRef>(typed));
}

std::expected<SimpleComparison, diagnostics::ModelError> typed_single_comparison(
    typing::TypingEnv& env, const typing::LatexExprRef& comparison) {
  auto typed = typed_comparison_node(env, comparison);
  if (!typed) return std::unexpected(std::move(typed.error()));
  return single_comparison_of_typed(*typed);
}

namespace {

// The reference points into the node's cell, so the caller has to keep `node` alive while using
// it.
const ast::Comparison<ast::TypedPhase>& typed_comparison_of(const typing::ExprRef& node) {
  const auto* cmp = node->inner.get_if<typing::Expr::OverloadedComparison>();
  if (cmp == nullptr) support::throw_internal_error("a typed comparison is no comparison node");
  return cmp->comparison;
}

const ast::DictionaryRef& comparison_evidence(const ast::Comparison<ast::TypedPhase>& comparison) {
  return std::get<ast::WithTypeAndDictionary>(comparison.ext).dictionary;
}

}  // namespace

std::expected<SimpleComparison, diagnostics::ModelError> single_comparison_of_typed(
    const typing::ExprRef& node) {
  const auto& comparison = typed_comparison_of(node);
  const auto* evidence =
      ast::dictionary_record<typing::ComparisonDict>(comparison_evidence(comparison));
  if (evidence == nullptr) support::throw_internal_error("a comparison without its evidence");

  // Evidence comes in a static or a dynamic form; the static one is converted, so that the shape
  // is derived from one kind of case.
  typing::DynamicComparisonCase dynamic_case = std::visit(
      [](const auto& dict) -> typing::DynamicComparisonCase {
        using D = std::decay_t<decltype(dict)>;
        if constexpr (std::is_same_v<D, typing::ComparisonDict::Static>) {
          return typing::from_static_comparison_case(dict.case_);
        } else {
          return dict.case_;
        }
      },
      evidence->node);
  auto shape = comparison_shape_of(dynamic_case);
  if (!shape) return std::unexpected(std::move(shape.error()));

  const auto& op = comparison.operator_;
  auto sense = constraint_sense_of(op.inner);
  if (!sense) {
    return std::unexpected(
        diagnostics::ModelError::wrap(ME{ME::ConversionError{std::move(sense.error())}}));
  }
  // The sides are copied as references to their cells: the result keeps both sides alive, but not
  // the comparison node they came from.
  return SimpleComparison(ast::located(*sense, op.src_span), comparison.lhs, comparison.rhs,
                          std::move(*shape));
}

std::expected<SimpleComparison, diagnostics::ModelError> SingleComparisonMemo::of(
    const typing::ExprRef& node) {
  const auto& comparison = typed_comparison_of(node);
  // The node serves both as the model of the typing and as the source of the sides; 0 says that it
  // belongs to no group of rows typed alike.
  return of_sides(node, comparison.lhs, comparison.rhs, 0);
}

// What is returned borrows from two places: the span from the node of `like`, the shape from
// `derived_`. It therefore ends with `like` too, not only when of_sides changes the list.
std::optional<SingleComparisonMemo::Known> SingleComparisonMemo::known(
    const typing::ExprRef& like) const {
  // Where only the general road may be taken, this makes of_sides derive each row anew; it still
  // adds to the list, which is then not read.
  if (support::general_road_only()) return std::nullopt;
  const auto& comparison = typed_comparison_of(like);
  const auto& op = comparison.operator_;
  const ast::DictionaryRef& evidence = comparison_evidence(comparison);
  // The shape follows from the evidence alone and the sense from the operator alone. Left in
  // its place: a loop writing rows of two kinds in turn finds either a step or two on,
  // where moving the one used to the end would swap two shapes a row.
  for (auto d = derived_.rbegin(); d != derived_.rend(); ++d)
    if (d->evidence == evidence && d->op == op.inner) return Known{d->sense, op.src_span, d->shape};
  return std::nullopt;
}

std::expected<SimpleComparison, diagnostics::ModelError> SingleComparisonMemo::of_sides(
    const typing::ExprRef& like, typing::ExprRef lhs, typing::ExprRef rhs,
    std::uint64_t typed_like) {
  // The in-place constructor takes `lhs` and `rhs` by non-const reference and moves out of them,
  // though no std::move shows here; they must not be read after this.
  if (std::optional<Known> found = known(like))
    return SimpleComparison(SimpleComparison::InPlace{}, found->sense, found->at, lhs, rhs,
                            found->shape, typed_like);
  const auto& comparison = typed_comparison_of(like);
  auto simple = single_comparison_of_typed(like);
  if (!simple) return simple;
  // Making room before the push keeps the list at eight or fewer: the first entry goes, the other
  // seven move down a place, and the new one comes last, where known() looks first.
  if (derived_.size() >= kKept) derived_.erase(derived_.begin());
  // The shape is copied here and moved out by the return below, so the two steps cannot change
  // places.
  derived_.push_back(Derived{comparison_evidence(comparison), comparison.operator_.inner,
                             simple->sense.inner, simple->shape});
  // Only the sense and shape come from `like`; its own sides, held by `simple`, give way to the
  // caller's.
  return SimpleComparison(simple->sense, std::move(lhs), std::move(rhs), std::move(simple->shape),
                          typed_like);
}

SimpleComparison::SimpleComparison(ast::Located<ConstraintSense> sense, typing::ExprRef left,
                                   typing::ExprRef right, ComparisonShape shape,
                                   std::uint64_t typed_like)
    : sense(std::move(sense)),
      shape(std::move(shape)),
      typed_like(typed_like),
      left_(std::move(left)),
      right_(std::move(right)) {}

SimpleComparison::SimpleComparison(InPlace, ConstraintSense sense, const ast::SrcSpan& at,
                                   typing::ExprRef& left, typing::ExprRef& right,
                                   const ComparisonShape& shape, std::uint64_t typed_like)
    : sense{sense, at},
      shape(shape),
      typed_like(typed_like),
      left_(std::move(left)),
      right_(std::move(right)) {}

// `typed_like` is left out, so rows that differ only in that hint print the same.
void debug_fmt(support::DebugWriter& w, const SimpleComparison& comparison) {
  w.record("SimpleComparison")
      .field("sense", comparison.sense)
      .field("left", comparison.left())
      .field("right", comparison.right())
      .field("shape", comparison.shape);
}

}  // namespace bq::model
