// A constraint defined by one comparison: the check that the user wrote a comparison at all
// (before anything is typed), and the typed comparison with its sense and broadcast shape.
#pragma once

#include <expected>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ast/dictionary.h"
#include "ast/located.h"
#include "diagnostics/records/declarations.h"
#include "model/comparison_shape.h"
#include "model/constraint_sense.h"
#include "typing/inference/typing.h"

namespace bq::model {

// The sides are reached through left() and right() alone, so that how a comparison holds them
// (a row of a Python loop shares most of its typed tree with the rows typed like it) is this
// class's own: a reader added elsewhere cannot depend on it.
class SimpleComparison {
 public:
  SimpleComparison(ast::Located<ConstraintSense> sense, typing::ExprRef left, typing::ExprRef right,
                   ComparisonShape shape, std::uint64_t typed_like = 0);
  // Its sides taken from `left` and `right`, its shape copied: made where it is kept, with no
  // sense, shape or sides moved in from a made one.
  struct InPlace {};
  SimpleComparison(InPlace, ConstraintSense sense, const ast::SrcSpan& at, typing::ExprRef& left,
                   typing::ExprRef& right, const ComparisonShape& shape, std::uint64_t typed_like);

  const typing::ExprRef& left() const { return left_; }
  const typing::ExprRef& right() const { return right_; }

  ast::Located<ConstraintSense> sense;  // at the span of the comparison's operator
  ComparisonShape shape;
  // Rows whose sides are one typed tree's sides but for the values of its literals, each of its
  // kind, share this number (typing/views/comparison_typing_memo.h: a row typed afresh and the
  // rows served from it); 0 for a comparison typed otherwise. Not part of its meaning: a hint
  // the compile's body memos take to set a row's literals without matching its tree.
  std::uint64_t typed_like = 0;

 private:
  typing::ExprRef left_;
  typing::ExprRef right_;
};

// The same sense and sides, spans aside: whether two definitions of one name are one row.
bool same_comparison(const SimpleComparison& a, const SimpleComparison& b);

// MD 7 ConstraintMustBeComparison, showing the expression, unless its root is a comparison.
std::optional<diagnostics::ModelError> check_constraint_is_comparison(
    const typing::LatexExprRef& expression);

// Types the comparison under `env` (a failure keeps its typing frames), derives its shape
// (from the dynamic form of a comparison without decision variables) and then its sense, so a
// comparison failing both reports the shape.
std::expected<SimpleComparison, diagnostics::ModelError> typed_single_comparison(
    typing::TypingEnv& env, const typing::LatexExprRef& comparison);
// Its two steps: the typing (a failure keeps its typing frames), then the shape and sense of
// the typed comparison `node`.
std::expected<typing::ExprRef, diagnostics::ModelError> typed_comparison_node(
    typing::TypingEnv& env, const typing::LatexExprRef& comparison);
std::expected<SimpleComparison, diagnostics::ModelError> single_comparison_of_typed(
    const typing::ExprRef& node);

// single_comparison_of_typed with the shapes and senses of the comparisons it derived last kept
// beside the evidence cell and operator they came from: a row typed from the row before
// (typing/views/comparison_typing_memo.h) shares its comparison's evidence cell, and takes
// them without deriving them again. A loop body defining a few rows in turn (a balance and a
// set-up row per period, or one row whose integers fall in two classes) finds each of theirs.
// A failure is not kept.
class SingleComparisonMemo {
 public:
  std::expected<SimpleComparison, diagnostics::ModelError> of(const typing::ExprRef& node);
  // The same for a comparison typed as `like` is (its operator and evidence) with the sides
  // `lhs` and `rhs`, whose node is not made, and the typing memo's number of the row it was
  // served from (SimpleComparison::typed_like).
  std::expected<SimpleComparison, diagnostics::ModelError> of_sides(const typing::ExprRef& like,
                                                                    typing::ExprRef lhs,
                                                                    typing::ExprRef rhs,
                                                                    std::uint64_t typed_like);

  // The sense and shape derived before for a comparison typed as `like` is, at its operator's
  // span, or nothing (of_sides derives them): a row's comparison is made from them in its
  // constraint's own cell (made_in_place), rather than made aside and moved there. Valid until
  // the memo is used again.
  struct Known {
    ConstraintSense sense;
    const ast::SrcSpan& at;
    const ComparisonShape& shape;
  };
  std::optional<Known> known(const typing::ExprRef& like) const;

 private:
  struct Derived {
    ast::DictionaryRef evidence;  // held, so that its cell is not another's meanwhile
    ast::ComparisonOp op{};
    ConstraintSense sense{};
    ComparisonShape shape;
  };
  // As many as the typing memo keeps rows.
  static constexpr std::size_t kKept = 8;
  std::vector<Derived> derived_;  // in the order derived; the first derived makes room
};

void debug_fmt(support::DebugWriter& w, const SimpleComparison& comparison);

}  // namespace bq::model
