/*
 * Grows compact chains by a term given as shape, names and values, without spans or metadata,
 * instead of as expression cells. chain_with_plain_term peels the wraps off the left operand,
 * checks that a growable chain lies below, copies its node and lets grow_with_plain_term append a
 * record. The template for that record is found by comparing the term with the templates' written
 * terms, and `make_term` is handed on for when cells are needed. Records may be shared between
 * sums, so growing branches them first when another sum has already added to them.
 */
#include "ast/term_sum_reader.h"

#include <memory>
#include <utility>

#include "ast/term_sum_builder.h"

namespace bq::ast {

namespace {

using L = LatexExpr;
using LRef = ExprRef<LatexPhase>;
using Value = LiteralValue<LatexPhase>;

bool no_span(const SrcSpan& span) { return span.get_if() == nullptr; }
bool no_metadata(const LaTeXMetadata& ext) { return ext == LaTeXMetadata{}; }

// A literal of the kind given, as a plain term's: no spans, empty metadata.
bool plain_literal(const LRef& e, bool is_float) {
  // A literal has spans and metadata at several levels, and one set at any of them makes it differ
  // from a plain one. Its value is not compared, only its kind: 2 and 2.0 differ, 2 and 3 do not.
  const auto* literal = e->inner.get_if<L::Literal>();
  if (literal == nullptr || !no_span(e->src_span) || !no_span(literal->literal.src_span) ||
      !no_metadata(literal->ext))
    return false;
  const Value& value = literal->literal.inner;
  if (is_float) {
    const auto* f = value.get_if<Value::Float>();
    return f != nullptr && no_span(f->value.src_span) && no_metadata(f->ext);
  }
  const auto* i = value.get_if<Value::Integer>();
  return i != nullptr && no_span(i->value.src_span) && no_metadata(i->ext);
}

// The name and the number of indices must agree, but not the indices' values, which belong to the
// record: `x[1]` and `x[7]` can share a template.
bool plain_element(const LRef& e, support::Symbol name, std::size_t axes) {
  const auto* subscript = e->inner.get_if<L::Subscript>();
  if (subscript == nullptr || !no_span(e->src_span) || !no_metadata(subscript->ext) ||
      !no_span(subscript->body->src_span) || !no_span(subscript->subscripts.src_span) ||
      subscript->subscripts.inner.size() != axes)
    return false;
  const auto* fvar = subscript->body->inner.get_if<L::FVar>();
  if (fvar == nullptr || fvar->name != name || !no_metadata(fvar->ext)) return false;
  for (const LRef& index : subscript->subscripts.inner)
    if (!plain_literal(index, false)) return false;
  return true;
}

bool plain_product(const LRef& e) {
  const auto* product = e->inner.get_if<L::OverloadedBinaryNumeric>();
  return product != nullptr && no_span(e->src_span) && no_span(product->operator_.src_span) &&
         no_metadata(product->ext);
}

// Whether a template's term is written as `term` would be: what chain_with_term's comparison of
// two terms of one shape looks at, for a term without spans or metadata.
bool same_as_plain(const LRef& written, const PlainTerm& term) {
  const TermShape& shape = term.shape;
  const TermLayout& layout = term_layout(shape.form);
  // Two leaves hang on one product, three on two, the inner one on the side the layout gives: `a *
  // (b * c)` when nested on the right, `(a * b) * c` otherwise. Each product has to be plain.
  if (layout.count >= 2) {
    if (!plain_product(written)) return false;
    const auto& top = *written->inner.get_if<L::OverloadedBinaryNumeric>();
    if (layout.count == 3 && !plain_product(layout.right_nested ? top.rhs : top.lhs)) return false;
  }
  const auto leaves = term_leaf_nodes(written, layout);
  if (!leaves) return false;
  std::size_t element = 0;
  for (std::size_t k = 0; k < layout.count; ++k) {
    const LRef& leaf = *(*leaves)[k];
    switch (layout.leaves[k]) {
      case TermLeaf::Coefficient:
        if (!plain_literal(leaf, shape.float_coefficient)) return false;
        continue;
      case TermLeaf::Element:
        break;
      case TermLeaf::Difference:
        return false;  // no plain term squares a difference
    }
    // The first element takes `first_axes` indices and the second the rest: with 3 indices and
    // `first_axes` 1, `x[i]` has one and `y[j, k]` two. Coefficients skip the increment below, so
    // `element` stays in step with `term.names`.
    const std::size_t axes = element == 0 ? shape.first_axes : shape.index_count - shape.first_axes;
    if (!plain_element(leaf, term.names[element], axes)) return false;
    ++element;
  }
  return true;
}

}  // namespace

std::uint32_t plain_template_for(TermRecords& records, const PlainTerm& term,
                                 const Located<BinaryNumericOp>& op,
                                 const std::vector<TermWrap>& wraps,
                                 const std::function<LRef()>& make_term) {
  return template_written_as(
      records, term.shape, op, wraps, [&](const LRef& t) { return same_as_plain(t, term); },
      make_term);
}

// The chain's root becomes an inner addition once a term is added above it, so its metadata must
// be what its last record's template already holds. The sum must have at least one record.
bool grows_with_plain_term(const Located<BinaryNumericOp>& op, const TermSumNode<LatexPhase>& sum,
                           const LaTeXMetadata& ext) {
  return (op.inner == BinaryNumericOp::Add || op.inner == BinaryNumericOp::Sub) &&
         no_span(op.src_span) &&
         (sum.form == TermSumForm::Chain || sum.form == TermSumForm::WrappedChain) &&
         ext == sum.records->template_of_record(sum.count - 1).node_ext;
}

bool grows_right_with_plain_term(const Located<BinaryNumericOp>& op,
                                 const TermSumNode<LatexPhase>& sum, const LaTeXMetadata& ext) {
  // As chain_of_form grows a RightChain by a term read from its cells.
  return (op.inner == BinaryNumericOp::Add || op.inner == BinaryNumericOp::Sub) &&
         no_span(op.src_span) && sum.form == TermSumForm::RightChain &&
         ext == sum.records->template_of_record(sum.count - 1).node_ext;
}

// The caller checks first that the sum can grow. A right chain has to come with no wraps, since
// any wrap turns the form into a wrapped chain.
void grow_with_plain_term(TermSumNode<LatexPhase>& sum, const std::vector<TermWrap>& wraps,
                          const Located<BinaryNumericOp>& op, const PlainTerm& term,
                          const std::function<LRef()>& make_term) {
  // Appending is right only at the end of this sum's own records. If a chain of 16 was already
  // grown to 17 through the same records, adding another term to the 16 must branch, or it would
  // land after the other's term.
  if (sum.records->size() != sum.count)
    sum.records = sum.records->branch(sum.count, sum.index_count);
  if (!wraps.empty()) sum.form = TermSumForm::WrappedChain;
  TermValues values = term.values;
  // Looked up after the branch, as the id is only good for the records it is appended to.
  values.template_id = plain_template_for(*sum.records, term, op, wraps, make_term);
  sum.records->append(values);
  sum.count += 1;
  sum.index_count += term.shape.index_count;
  sum.top_op = op.inner;
}

std::optional<LatexExpr> chain_with_plain_term(const Located<BinaryNumericOp>& op, const LRef& lhs,
                                               const PlainTerm& term,
                                               const std::function<LRef()>& make_term) {
  // As chain_with_term: a chain grows in place, and wraps around one (or a chain with wraps
  // already) make a wrapped chain whose new record keeps them.
  std::vector<TermWrap> wraps;
  // For `-(chain) + t` this gives the chain and one negation, which the new record keeps. Anything
  // but a growable chain inside gives nothing, and `lhs` is left as it was.
  const LRef& below = peeled_wraps(lhs, wraps);
  const auto* chain = below->inner.get_if<L::TermSum>();
  if (chain == nullptr || !grows_with_plain_term(op, *chain->sum, chain->ext)) return std::nullopt;
  // The node is copied, so the sum that `lhs` holds keeps its count and form.
  auto sum = std::make_shared<TermSumNode<LatexPhase>>(*chain->sum);
  grow_with_plain_term(*sum, wraps, op, term, make_term);
  return LatexExpr(L::TermSum{std::move(sum), {}});
}

}  // namespace bq::ast
