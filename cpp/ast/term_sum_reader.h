// Growing a compact chain (term_sum.h) by a term given as its values, for readers that meet
// the term's nodes in another form than cells (the problem decoder): the chain grows as
// `chain_with_term` would grow it by that term's cells, and the cells are made only when the
// term starts a new template.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "ast/expr.h"
#include "ast/term_sum.h"

namespace bq::ast {

// A term of `shape` whose nodes carry no spans and empty metadata, every one of them: the
// record's values and the free names its elements subscript, in the order written (the
// second unset when it has one element).
struct PlainTerm {
  TermShape shape;
  TermValues values;  // template_id is not read
  std::array<support::Symbol, 2> names{};
};

// `lhs op term` (an addition or a subtraction without span or metadata) as the compact chain
// `chain_with_term(op, lhs, <term's cells>, {})` makes when `lhs` is a compact chain on the left
// that grows in place, or wraps around one (the new record keeps them); nothing otherwise (the
// caller then makes the cells and asks `chain_with_term`). `make_term` gives the term's cells when
// its template is new.
std::optional<LatexExpr> chain_with_plain_term(
    const Located<BinaryNumericOp>& op, const ExprRef<LatexPhase>& lhs, const PlainTerm& term,
    const std::function<ExprRef<LatexPhase>()>& make_term);

// Whether `chain_with_plain_term` grows the chain `sum`, held by a TermSum node of metadata `ext`
// (with any wraps around it), by a term added with `op`.
bool grows_with_plain_term(const Located<BinaryNumericOp>& op, const TermSumNode<LatexPhase>& sum,
                           const LaTeXMetadata& ext);
// Whether `chain_with_term` grows the chain on the right `sum`, held by a TermSum node of metadata
// `ext`, by a term added on its left with `op`.
bool grows_right_with_plain_term(const Located<BinaryNumericOp>& op,
                                 const TermSumNode<LatexPhase>& sum, const LaTeXMetadata& ext);
// That growth made in `sum` itself, which nothing else may hold: the record appended (on a copy of
// the buffer when the sum is no longer its longest), keeping `wraps` (none on the right).
// Precondition: `grows_with_plain_term(op, sum, ext)`, or `grows_right_with_plain_term` and no
// wraps.
void grow_with_plain_term(TermSumNode<LatexPhase>& sum, const std::vector<TermWrap>& wraps,
                          const Located<BinaryNumericOp>& op, const PlainTerm& term,
                          const std::function<ExprRef<LatexPhase>()>& make_term);

// The id of the template that a term written as `term` and added by `op` (its span none) with
// `wraps` before it takes among the buffer's last ones, as chain_with_term finds it for the term's
// cells (template_written_as); a new one when none is, sharing the term of the latest written
// alike but for its wraps, or else its term made by `make_term`.
std::uint32_t plain_template_for(TermRecords& records, const PlainTerm& term,
                                 const Located<BinaryNumericOp>& op,
                                 const std::vector<TermWrap>& wraps,
                                 const std::function<ExprRef<LatexPhase>()>& make_term);

}  // namespace bq::ast
