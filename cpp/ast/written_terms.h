// What the builders of compact sums share about terms written in the user's code: reading a
// term's shape and values, and finding the template of a term among a buffer's last ones.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ast/expr.h"
#include "ast/term_sum.h"

namespace bq::ast::written {

// Whether `op` adds its operands' terms (an addition or a subtraction).
inline bool additive(BinaryNumericOp op) {
  return op == BinaryNumericOp::Add || op == BinaryNumericOp::Sub;
}

// Whether two spans are one cell: a call site is captured once per place in the user's code.
bool same_cell(const SrcSpan& a, const SrcSpan& b);

// The shape and values of a term, or nothing for an expression of another form.
std::optional<TermShape> read_term(const ExprRef<LatexPhase>& term, TermValues& out);
// Whether `term`'s root is of a kind a term's may be (an element, a literal or a product):
// read_term reads nothing else.
bool may_be_term(const ExprRef<LatexPhase>& term);

// Whether two terms of `shape` are written alike: everything but their literal values.
bool same_term(const ExprRef<LatexPhase>& a, const ExprRef<LatexPhase>& b, const TermShape& shape);
// Reads `term` into `out` when it is a term written as `model`, a term of `shape`: what read_term
// and same_term(model, term, shape) decide together, in one walk (`term` then has `shape`).
bool read_written_as(const ExprRef<LatexPhase>& term, const ExprRef<LatexPhase>& model,
                     const TermShape& shape, TermValues& out);

// The id of the template of `term` written so, among the buffer's last ones, or a new one.
std::uint32_t template_for(TermRecords& records, const ExprRef<LatexPhase>& term,
                           const TermShape& shape, const Located<BinaryNumericOp>& op,
                           const SrcSpan& node_span, const LaTeXMetadata& node_ext,
                           const std::vector<TermWrap>& wraps);

}  // namespace bq::ast::written
