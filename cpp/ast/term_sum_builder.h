// Building compact sums (term_sum.h) from the trees the Python API writes: a chain of additions
// and subtractions of terms (accumulated on the left or on the right) becomes one once it has
// kMinTermSumLength terms, and grows a term at a time from there; a sum over a list of that
// many terms, all of them terms, is one at once. Shorter sums, and sums with other operands,
// stay trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "ast/term_sum.h"

namespace bq::ast {

// How far back a chain looks for a term's template, built or read; past that a term gets a new
// one. The builder and the reader look alike, so that a chain read back is the chain written.
inline constexpr std::uint32_t kTemplatesSearched = 64;

inline constexpr std::size_t kMinTermSumLength = 16;

// The id of the template that a term of `shape` added by `op` (the operator, the node and its
// metadata without span or settings) with `wraps` before it takes among the buffer's last ones,
// as chain_with_term finds it: one written alike with the same wraps, else a new one, which
// shares the term cell of the latest written alike but for its wraps, or takes `make_term()`.
// `written_as(t)` tells whether a template's term `t` is written as the term: a reader that
// holds the term in another form than cells finds the templates the builder would.
std::uint32_t template_written_as(TermRecords& records, const TermShape& shape,
                                  const Located<BinaryNumericOp>& op,
                                  const std::vector<TermWrap>& wraps,
                                  const std::function<bool(const ExprRef<LatexPhase>&)>& written_as,
                                  const std::function<ExprRef<LatexPhase>()>& make_term);

// Whether long sums are made compact: always, unless the environment says BQ_COMPACT_SUMS=0,
// which tests use to build (and read back) the same sums as trees.
bool compact_sums_enabled();

// Whether squared differences of elements (`c * d * d`, d = `x[i] - y[j]`) are read as terms:
// always, unless the environment says BQ_SQUARED_DIFFERENCE_TERMS=0 or a test turned them off
// (FastRoadState::squared_difference_terms), to build the same sums with those terms as trees.
bool squared_differences_enabled();

// `lhs op rhs` (an addition or a subtraction written at `span`, with empty metadata) as a
// compact chain, when `rhs` is a term and `lhs` is a compact chain or ends in enough terms
// (a Chain), or a compact chain or a tree of enough terms with wraps among its additions'
// left operands (negations, or products or quotients with a numeric literal, one or several in a
// row; a WrappedChain), or else when `lhs` is a term and `rhs` is a compact RightChain or ends, on
// its right, in enough terms (a RightChain). Else a compact tree (tree_with_operands, which
// `counted` is given to).
std::optional<ExprRef<LatexPhase>> chain_with_term(const Located<BinaryNumericOp>& op,
                                                   const ExprRef<LatexPhase>& lhs,
                                                   const ExprRef<LatexPhase>& rhs,
                                                   const SrcSpan& span,
                                                   OperandCount* counted = nullptr);

// The wrap `e` is (a negation, or a product or quotient with an integer or float literal other
// than NaN, the literal on either side of a product), and the operand it wraps; nothing when it is
// no wrap.
std::optional<std::pair<TermWrap, const ExprRef<LatexPhase>*>> wrap_of(
    const ExprRef<LatexPhase>& e);
// The same wrap's parts, read in place (borrowed from `e`), and the operand it wraps; the wrap
// made of the parts, which wrap_of gives.
std::optional<std::pair<WrapParts, const ExprRef<LatexPhase>*>> wrap_parts_of(
    const ExprRef<LatexPhase>& e);
TermWrap wrap_made_of(const WrapParts& parts);
// The operand wrap_of finds below `e`, found without making the wrap (its spans and metadata);
// null when `e` is no wrap.
const ExprRef<LatexPhase>* wrapped_operand(const ExprRef<LatexPhase>& e);
// The wraps around `e`, innermost first (none when it is no wrap), and the operand inside them.
const ExprRef<LatexPhase>& peeled_wraps(const ExprRef<LatexPhase>& e, std::vector<TermWrap>& wraps);
// Two wraps written alike: their kind, spans (by their cells) and metadata, and their literals'
// values; two sequences of them, wrap for wrap.
bool same_wrap(const TermWrap& a, const TermWrap& b);
// same_wrap(a, wrap_made_of(b)), the wrap not made (but against a wrap holding another form of
// its literal: its node against the number alone).
bool same_wrap(const TermWrap& a, const WrapParts& b);
// The operand below the wraps written around `e` (wrap_of, outermost first), or `e` itself.
const ExprRef<LatexPhase>* below_wraps_of(const ExprRef<LatexPhase>& e);
bool same_wraps(const std::vector<TermWrap>& a, const std::vector<TermWrap>& b);

// `op(list)` (a fold without axes written at `span`, with empty metadata) as a compact list sum,
// when it is a sum and `list` is a list literal of enough elements, every one a term.
std::optional<ExprRef<LatexPhase>> list_term_sum(const Located<OverloadedFoldOp>& op,
                                                 const ExprRef<LatexPhase>& list,
                                                 const SrcSpan& span);

}  // namespace bq::ast
